// The help's sources and the compiled help ITACA.chm, read back with
// extract_chmLib: every page, image and the style sheet inside it byte for
// byte, the contents naming every page, the context map giving each help
// context number its page, and no link of a page leading nowhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/archivos.h"
#include "support/proceso.h"

namespace zi {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lista(const std::string& texto) {
  std::vector<std::string> l;
  std::stringstream in(texto);
  for (std::string e; std::getline(in, e, ',');)
    if (!e.empty()) l.push_back(e);
  return l;
}

const std::vector<std::string> kPaginas = Lista(ZI_AYUDA_PAGINAS);
const std::vector<std::string> kArchivos = Lista(ZI_AYUDA_ARCHIVOS);
const fs::path kFuentes = ZI_AYUDA_DIR;

// "1:va/inicio.html" ... as number → page.
std::map<uint32_t, std::string> ContextosEsperados() {
  std::map<uint32_t, std::string> m;
  for (const std::string& c : Lista(ZI_AYUDA_CONTEXTOS)) {
    const size_t dos = c.find(':');
    m[static_cast<uint32_t>(std::stoul(c.substr(0, dos)))] = c.substr(dos + 1);
  }
  return m;
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + static_cast<size_t>(i)));
  return v;
}

class Chm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::is_regular_file(ZI_AYUDA_CHM))
        << ZI_AYUDA_CHM << " no se ha compilado (hacen falta fpc y fp-units-misc: scripts/setup.sh)";
    ASSERT_STRNE(ZI_EXTRACT_CHMLIB, "") << "falta extract_chmLib (paquete libchm-bin: scripts/setup.sh)";
    dir_ = new test::DirTemporal;
    const test::Salida s = test::Ejecutar({ZI_EXTRACT_CHMLIB, ZI_AYUDA_CHM, test::Utf8(dir_->path() / "chm")});
    ASSERT_EQ(s.codigo, 0) << s.texto;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Dentro(const std::string& nombre) { return dir_->path() / "chm" / nombre; }

  static inline test::DirTemporal* dir_ = nullptr;
};

TEST_F(Chm, LlevaCadaArchivoDeLaAyudaTalCual) {
  ASSERT_FALSE(kArchivos.empty());
  for (const std::string& a : kArchivos) {
    SCOPED_TRACE(a);
    ASSERT_TRUE(fs::is_regular_file(Dentro(a))) << "falta en ITACA.chm";
    EXPECT_EQ(test::Leer(Dentro(a)), test::Leer(kFuentes / a));
  }
}

TEST_F(Chm, ElContenidoNombraCadaPagina) {
  const std::string hhc = test::Leer(Dentro("ITACA.hhc"));
  ASSERT_FALSE(hhc.empty()) << "ITACA.chm no lleva su contenido";
  for (const std::string& p : kPaginas)
    EXPECT_NE(hhc.find("value=\"" + p + "\""), std::string::npos) << p << " no sale en el contenido";
}

TEST_F(Chm, CadaContextoLlevaASuPagina) {
  // #IVB: its length, then (context number, offset of the topic's name in #STRINGS) pairs.
  const std::string ivb = test::Leer(Dentro("#IVB"));
  const std::string strings = test::Leer(Dentro("#STRINGS"));
  ASSERT_GE(ivb.size(), 4u) << "ITACA.chm no lleva el mapa de contextos";
  ASSERT_EQ(Le32(ivb, 0), ivb.size() - 4);
  std::map<uint32_t, std::string> mapa;
  for (size_t at = 4; at + 8 <= ivb.size(); at += 8) {
    const uint32_t offset = Le32(ivb, at + 4);
    ASSERT_LT(offset, strings.size());
    mapa[Le32(ivb, at)] = std::string(strings.c_str() + offset);
  }
  const auto esperado = ContextosEsperados();
  EXPECT_EQ(mapa, esperado);
  // The viewer opens the topic by that name inside the file.
  for (const auto& [numero, pagina] : mapa) EXPECT_TRUE(fs::is_regular_file(Dentro(pagina))) << numero << " " << pagina;
  // The contexts the windows give their controls, in both languages.
  for (uint32_t n : {1u, 3u, 12u, 13u, 101u, 103u, 112u, 113u}) EXPECT_TRUE(mapa.count(n)) << n;
}

TEST(AyudaFuentes, CadaEnlaceLlevaAUnArchivoDeLaAyuda) {
  const std::set<std::string> archivos(kArchivos.begin(), kArchivos.end());
  const std::regex enlace(R"re((?:href|src)="([^"]*)")re");
  for (const std::string& p : kPaginas) {
    SCOPED_TRACE(p);
    const std::string html = test::Leer(kFuentes / p);
    ASSERT_FALSE(html.empty());
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    int enlaces = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), enlace), fin; it != fin; ++it) {
      std::string destino = (*it)[1];
      if (destino.rfind("http", 0) == 0 || destino.rfind("mailto:", 0) == 0) continue;
      destino = destino.substr(0, destino.find('#'));
      if (destino.empty()) continue;
      const std::string resuelto = test::Utf8((fs::path(p).parent_path() / destino).lexically_normal());
      EXPECT_TRUE(archivos.count(resuelto)) << destino << " no es ninguna p\xC3\xA1gina de la ayuda";
      ++enlaces;
    }
    EXPECT_GT(enlaces, 0) << "una p\xC3\xA1gina sin salida";
  }
}

}  // namespace
}  // namespace zi
