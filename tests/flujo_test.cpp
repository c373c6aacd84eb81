// The flow both front ends drive, with scripted answers and no display:
// what needs no answer is checked before the first dialog, a hollow result is
// asked about once and the run goes on from there, and the restore lists,
// asks and puts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flujo/flujo.h"
#include "support/abierto.h"
#include "support/archivos.h"
#include "support/escuela.h"
#include "support/solucion.h"
#include "trabajo/transaccion.h"

namespace zi {
namespace {

namespace fs = std::filesystem;

// A front end that answers from a script and writes down, in order, what it
// was asked and told.
class Guion : public flujo::Interfaz, public flujo::InterfazRestaurar {
 public:
  std::vector<std::string> hecho;  // "Archivo", "Plantilla MAT", "Error: ...", ...
  fs::path archivo;
  std::string plantilla = "MAT";
  Respuesta vacio = Respuesta::No;
  Respuesta quitar = Respuesta::Si;
  std::optional<std::size_t> copia;
  Respuesta confirmar = Respuesta::Si;
  std::vector<trabajo::CopiaGuardada> copiasVistas;

  Respuesta preguntar(Pregunta p) override {
    hecho.push_back(p == Pregunta::TodasPlantillas ? "Todas" : "Quitar");
    return p == Pregunta::TodasPlantillas ? Respuesta::No : quitar;
  }
  Respuesta continuarVacio(const std::string&) override {
    hecho.push_back("Vacio");
    return vacio;
  }
  bool FaltaDirectorio(const fs::path&) override {
    hecho.push_back("FaltaDirectorio");
    return false;
  }
  void Recuperado(const std::vector<std::string>& frases) override {
    if (!frases.empty()) hecho.push_back("Recuperado");
  }
  void Avisar(const std::string&) override { hecho.push_back("Aviso"); }
  fs::path ElegirArchivo() override {
    hecho.push_back("Archivo");
    return archivo;
  }
  std::optional<flujo::Plantilla> ElegirPlantilla(flujo::Direccion, const CatalogoPlantillas& cat, const std::string&,
                                                  const std::string& idioma) override {
    hecho.push_back("Plantilla");
    return flujo::Plantilla{Elegir(cat, plantilla), idioma};
  }
  std::string ElegirCurso(const std::string& propuesto) override {
    hecho.push_back("Curso");
    return propuesto;
  }
  void Trabajando(bool siONo) override {
    if (siONo) hecho.push_back("Run");
  }
  void FaltaArchivo(const std::string& mensaje, const std::string& ruta) override {
    hecho.push_back("Falta: " + mensaje + " " + ruta);
  }
  void Rechazado(const ResultadoVacio&, const Comprobacion&) override { hecho.push_back("Rechazado"); }
  void Error(const zi::Error& e) override { hecho.push_back(std::string("Error: ") + e.what()); }
  std::optional<std::size_t> ElegirCopia(const std::vector<trabajo::CopiaGuardada>& copias) override {
    hecho.push_back("Copia");
    copiasVistas = copias;
    return copia;
  }
  Respuesta Confirmar(const std::string&) override {
    hecho.push_back("Confirmar");
    return confirmar;
  }

  // The first entry that starts with `que`, or "" when none does.
  std::string Primero(const std::string& que) const {
    for (const auto& h : hecho)
      if (h.rfind(que, 0) == 0) return h;
    return {};
  }
};

class Flujo : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(w_);
    test::Escribir(dir_ / "centro.xml", test::Centro(test::EscuelaPequena()));
  }

  flujo::Opciones Opciones() const {
    flujo::Opciones o;
    o.trabajo = w_;
    return o;
  }
  flujo::Fin Exportar(Guion& g) {
    g.archivo = dir_ / "centro.xml";
    return flujo::Exportar(g, Opciones());
  }
  flujo::Fin Importar(Guion& g) {
    g.archivo = dir_ / "centro.xml";
    return flujo::Importar(g, Opciones());
  }
  // The working tables of a run into Zarvelon, and its solution.
  void Tablas() {
    Guion g;
    ASSERT_EQ(Exportar(g).transformado, 1) << testing::PrintToString(g.hecho);
    test::TablaSoluc({{"2001", "*479", 1, 1, "0", "1A", "PGA", "A12"}}).writeFile(w_ / "SOLUC.DBF");
  }

  test::DirTemporal dir_;
  fs::path w_ = dir_ / "ZTEMP";
};

// Everything that needs no answer is told before the first dialog: nothing
// is asked, and nothing changes.
TEST_F(Flujo, WhatNeedsNoAnswerStopsItBeforeAnyDialog) {
  Tablas();
  struct Caso {
    const char* nombre;
    flujo::Direccion direccion;
    std::function<void()> preparar;
    std::string dicho;  // the start of what the front end is told
    int transformado = 0;
  };
  const std::string otra = "Error: Otra conversi\xC3\xB3n est\xC3\xA1 usando la carpeta ";
  std::optional<trabajo::BloqueoCarpeta> otraRun;
  std::optional<test::Abierto> abierto;
  const std::vector<Caso> casos = {
      {"exportar, another run at work", flujo::Direccion::Exportar, [&] { otraRun.emplace(w_); }, otra},
      {"importar, another run at work", flujo::Direccion::Importar, [&] { otraRun.emplace(w_); }, otra},
      {"exportar, a table held open", flujo::Direccion::Exportar,
       [&] { abierto.emplace(w_ / "ASIGT.DBF", test::Retenciones().front()); }, "Error: Otro programa tiene abierto"},
      {"importar, a table it reads held open", flujo::Direccion::Importar,
       [&] { abierto.emplace(w_ / "PROFT.DBF", test::Retenciones().front()); }, "Error: Otro programa tiene abierto"},
      {"importar, the table it replaces held open", flujo::Direccion::Importar,
       [&] { abierto.emplace(w_ / "DIASHORAST.DBF", test::Retenciones().front()); },
       "Error: Otro programa tiene abierto"},
      {"importar, no solution", flujo::Direccion::Importar, [&] { fs::remove(w_ / "SOLUC.DBF"); },
       "Falta: No existe archivo XML o Soluci\xC3\xB3n.", -1},
      {"importar, a table it reads missing", flujo::Direccion::Importar, [&] { fs::remove(w_ / "AULAT.DBF"); },
       "Error: Falta la tabla de trabajo"},
      {"no working folder", flujo::Direccion::Exportar, [&] { fs::rename(w_, dir_ / "otra"); }, "FaltaDirectorio"},
  };
  const auto base = test::DirTemporal();
  test::CopiarArbol(dir_.path(), base.path());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    test::CopiarArbol(base.path(), dir_.path());
    // Windows lets no one read a file held open without sharing: its bytes
    // are taken before.
    const auto inicial = test::Contenido(dir_.path(), true);
    c.preparar();
    const auto antes = abierto ? inicial : test::Contenido(dir_.path(), true);
    Guion g;
    const flujo::Fin fin = c.direccion == flujo::Direccion::Exportar ? Exportar(g) : Importar(g);
    ASSERT_EQ(g.hecho.size(), 1u) << ::testing::PrintToString(g.hecho);
    EXPECT_EQ(g.hecho[0].rfind(c.dicho, 0), 0u) << g.hecho[0];
    EXPECT_EQ(fin.transformado, c.transformado);
    EXPECT_FALSE(fin.informe);
    otraRun.reset();
    abierto.reset();
    EXPECT_TRUE(test::Contenido(dir_.path(), true) == antes);
  }
}

// The dialogs in their order, and one run: a hollow result is asked about
// where the run finds it, and "&Si" goes on from there; "&No" changes
// nothing. importar's result folder is another run's: told once the file
// is known, before the template.
TEST_F(Flujo, TheDialogsInTheirOrderAndAHollowResultAskedOnce) {
  Guion g;
  flujo::Fin fin = Exportar(g);
  EXPECT_EQ(g.hecho, (std::vector<std::string>{"Archivo", "Plantilla", "Run", "Todas", "Quitar"}));
  EXPECT_EQ(fin.transformado, 1);
  ASSERT_TRUE(fin.informe);
  Tablas();

  g = Guion();
  fin = Importar(g);
  EXPECT_EQ(g.hecho, (std::vector<std::string>{"Aviso", "Archivo", "Plantilla", "Curso", "Run"}));
  EXPECT_EQ(fin.transformado, 1);

  // VES holds no lesson: every group and teacher would go.
  const auto antes = test::Contenido(dir_.path(), true);
  for (const Respuesta r : {Respuesta::No, Respuesta::Si}) {
    SCOPED_TRACE(r == Respuesta::Si ? "Si" : "No");
    g = Guion();
    g.plantilla = "VES";
    g.vacio = r;
    fin = Exportar(g);
    std::vector<std::string> esperado = {"Archivo", "Plantilla", "Run", "Todas", "Quitar", "Vacio"};
    if (r == Respuesta::No) esperado.push_back("Rechazado");
    EXPECT_EQ(g.hecho, esperado);
    EXPECT_EQ(fin.transformado, r == Respuesta::Si ? 1 : 0);
    if (r == Respuesta::No) {
      EXPECT_TRUE(test::Contenido(dir_.path(), true) == antes);
    }
  }

  trabajo::BloqueoCarpeta otra(dir_.path(), trabajo::BloqueoCarpeta::Forma::Otra);
  g = Guion();
  fin = Importar(g);
  ASSERT_EQ(g.hecho.size(), 3u) << testing::PrintToString(g.hecho);
  EXPECT_EQ(g.hecho[2].rfind("Error: Otra conversi\xC3\xB3n", 0), 0u) << g.hecho[2];
}

// The restore: the sets listed, one chosen, asked about, put back; "&No" or
// no choice changes nothing.
TEST_F(Flujo, TheRestoreListsAsksAndPutsBack) {
  Guion g;
  ASSERT_EQ(Exportar(g).transformado, 1);
  g = Guion();
  g.quitar = Respuesta::No;
  ASSERT_EQ(Exportar(g).transformado, 1);
  const auto tablas = test::Contenido(w_);
  for (const auto& [elegida, confirmar] : std::vector<std::pair<std::optional<std::size_t>, Respuesta>>{
           {std::nullopt, Respuesta::Si}, {0, Respuesta::No}}) {
    g = Guion();
    g.copia = elegida;
    g.confirmar = confirmar;
    EXPECT_FALSE(flujo::Restaurar(g, w_));
    EXPECT_EQ(test::Contenido(w_), tablas);
  }
  g = Guion();
  g.copia = 0;
  const auto hecho = flujo::Restaurar(g, w_);
  ASSERT_TRUE(hecho);
  EXPECT_EQ(g.hecho, (std::vector<std::string>{"Copia", "Confirmar"}));
  ASSERT_EQ(g.copiasVistas.size(), 1u);
  EXPECT_EQ(hecho->copia.nombre, g.copiasVistas[0].nombre);
  EXPECT_NE(test::Contenido(w_), tablas);
  const auto texto = flujo::TextoRestaurado(*hecho);
  ASSERT_GE(texto.size(), 3u);
  EXPECT_EQ(texto[0].rfind("Restaurada la copia 1_", 0), 0u) << texto[0];
  EXPECT_EQ(texto[2].rfind("Lo que hab\xC3\xAD" "a se guarda en la copia 2 ", 0), 0u) << texto[2];
  EXPECT_EQ(trabajo::ListarCopias(w_).size(), 2u);
}

}  // namespace
}  // namespace zi
