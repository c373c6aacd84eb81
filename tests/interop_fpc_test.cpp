// The tables as another dBase engine sees them: a small Free Pascal program
// (interop/dbf_fpc.pas, built by CTest before these tests run) reads the seven
// working tables zarvelon-itaca writes, level 7 ones included, and writes the
// host's solution table at dBase III, level 7 and Visual FoxPro for
// zarvelon-itaca importar to read back.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "support/escuela.h"
#include "support/proceso.h"
#include "tables/dbf.h"
#include "tables/working_tables.h"

namespace zi {
namespace {

namespace fs = std::filesystem;
using test::W;

// One table as the other engine reports it.
struct Vista {
  struct Campo {
    std::string nombre;
    char tipo = 0;
    int ancho = 0, decimales = 0;
  };
  int nivel = 0, codigo = 0;
  long registros = -1;
  std::vector<Campo> campos;
  std::vector<std::vector<std::string>> filas;  // live rows, one value per field

  int campo(const std::string& nombre) const {
    for (std::size_t i = 0; i < campos.size(); ++i)
      if (campos[i].nombre == nombre) return static_cast<int>(i);
    ADD_FAILURE() << "no field " << nombre;
    return -1;
  }
  std::vector<std::string> columna(const std::string& nombre) const {
    std::vector<std::string> v;
    const int c = campo(nombre);
    if (c >= 0)
      for (const auto& f : filas) v.push_back(f.at(c));
    return v;
  }
  // `dar` of the first row whose fields hold the values of `donde`.
  std::string buscar(const std::map<std::string, std::string>& donde, const std::string& dar) const {
    for (const auto& f : filas) {
      bool igual = true;
      for (const auto& [k, v] : donde) igual = igual && campo(k) >= 0 && f.at(campo(k)) == v;
      if (igual && campo(dar) >= 0) return f.at(campo(dar));
    }
    ADD_FAILURE() << "no row for " << dar;
    return "";
  }
};

std::string Desescapar(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      r += s[i];
      continue;
    }
    const char c = s[++i];
    r += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return r;
}

std::vector<std::string> Partir(const std::string& s, char sep) {
  std::vector<std::string> v;
  std::size_t desde = 0;
  for (;;) {
    const std::size_t hasta = s.find(sep, desde);
    v.push_back(s.substr(desde, hasta - desde));
    if (hasta == std::string::npos) return v;
    desde = hasta + 1;
  }
}

// Runs the Free Pascal program; a failure to start it or a non-zero exit fails the test.
std::string Fpc(std::vector<std::string> args) {
  if (!fs::exists(ZI_FPC_PROGRAM)) {
    ADD_FAILURE() << ZI_FPC_PROGRAM << " is missing: ctest builds it first (test interop_fpc_compilar)";
    return "";
  }
  args.insert(args.begin(), ZI_FPC_PROGRAM);
  auto s = test::Ejecutar(args);
  std::string orden;
  for (const auto& a : args) orden += a + " ";
  EXPECT_EQ(s.codigo, 0) << orden << "\n" << s.texto;
  return s.texto;
}

Vista Leer(const fs::path& dir, const std::string& archivo) {
  Vista v;
  std::istringstream in(Fpc({"leer", dir.string(), archivo}));
  std::string linea;
  while (std::getline(in, linea)) {
    const auto sp = linea.find(' ');
    const std::string clave = linea.substr(0, sp), resto = sp == std::string::npos ? "" : linea.substr(sp + 1);
    if (clave == "nivel") {
      v.nivel = std::stoi(resto);
    } else if (clave == "codigo") {
      v.codigo = std::stoi(resto);
    } else if (clave == "registros") {
      v.registros = std::stol(resto);
    } else if (clave == "campo") {
      std::istringstream c(resto);
      Vista::Campo campo;
      c >> campo.nombre >> campo.tipo >> campo.ancho >> campo.decimales;
      v.campos.push_back(campo);
    } else if (clave == "fila") {
      std::vector<std::string> fila;
      for (const auto& x : Partir(resto, '\t')) fila.push_back(Desescapar(x));
      EXPECT_EQ(fila.size(), v.campos.size()) << linea;
      v.filas.push_back(fila);
    } else {
      ADD_FAILURE() << "unexpected line from dbf_fpc: " << linea;
    }
  }
  return v;
}

// The small school with an accented room and group name, exported in
// Castilian (day names with accents), groups and teachers without classes kept.
class FreePascal : public ::testing::Test {
 protected:
  void SetUp() override {
    auto escuela = test::EscuelaPequena();
    for (auto& l : escuela) {
      if (l.ruta == "aulas/aula") l.elementos = {{{"codigo", "A12"}, {"nombre", "Aula de M\xC3\xBAsica"}}};
      if (l.ruta == "grupos/grupo") l.elementos[0][1].second = "1\xC2\xBA ESO A";
    }
    test::Escribir(dir_ / "centro.xml", test::Centro(escuela));
    fs::create_directories(ztemp());
    auto s = test::Ejecutar({ZI_CLI, "exportar", (dir_ / "centro.xml").string(), "--dir", ztemp().string(),
                             "--plantilla", "MAT", "--idioma", "castellano", "--conservar-sin-clases"});
    ASSERT_EQ(s.codigo, 0) << s.texto;
    resumen_ = s.texto;
  }
  fs::path ztemp() const { return dir_ / "ZTEMP"; }

  test::DirTemporal dir_;
  std::string resumen_;  // what exportar printed
};

TEST_F(FreePascal, ReadsTheSevenTablesAsWritten) {
  // Rows per table, as exportar reports them.
  std::map<std::string, long> escritas;
  const std::regex linea(R"(^\s+([A-Z]+)\.DBF\s+(\d+)\s)");
  std::istringstream in(resumen_);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, linea)) escritas[m[1]] = std::stol(m[2]);
  }

  std::map<std::string, Vista> vistas;
  for (const auto& nombre : tables::builtTables()) {
    SCOPED_TRACE(nombre);
    const Vista v = Leer(ztemp(), nombre + ".DBF");
    const bool nivel7 = nombre == tables::ASIGNOMT || nombre == tables::AULAT || nombre == tables::DIASHORAST;
    if (nivel7) {
      EXPECT_EQ(v.nivel, 7);
    } else {
      // The engine calls every table of version byte 0x03 level 4.
      EXPECT_TRUE(v.nivel == 3 || v.nivel == 4) << v.nivel;
    }
    EXPECT_EQ(v.codigo, 1252);

    const auto& defs = tables::fieldsOf(nombre);
    ASSERT_EQ(v.campos.size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
      SCOPED_TRACE(defs[i].name);
      const char tipo = defs[i].type == dbf::FieldType::Text      ? 'C'
                        : defs[i].type == dbf::FieldType::Logical ? 'L'
                                                                  : 'N';
      EXPECT_EQ(v.campos[i].nombre, defs[i].name);
      EXPECT_EQ(v.campos[i].tipo, tipo);
      EXPECT_EQ(v.campos[i].ancho, defs[i].width);
      EXPECT_EQ(v.campos[i].decimales, defs[i].decimals);
    }

    ASSERT_TRUE(escritas.count(nombre)) << resumen_;
    EXPECT_EQ(v.registros, escritas[nombre]);
    EXPECT_EQ(static_cast<long>(v.filas.size()), escritas[nombre]);
    // Every value reads the same through both engines.
    const dbf::Table t = dbf::Table::readFile(ztemp() / (nombre + ".DBF"));
    ASSERT_EQ(v.filas.size(), t.liveCount());
    for (dbf::RecNo r = 1, n = 0; r <= t.recordCount(); ++r) {
      if (t.isDeleted(r)) continue;
      for (std::size_t c = 0; c < defs.size(); ++c)
        EXPECT_EQ(v.filas[n][c], t.getText(r, static_cast<int>(c))) << "row " << r << " " << defs[c].name;
      ++n;
    }
    vistas[nombre] = v;
  }

  // The accented values, in Windows-1252, one table of each level at least.
  auto tiene = [](const std::vector<std::string>& col, const std::string& utf8) {
    return std::find(col.begin(), col.end(), W(utf8)) != col.end();
  };
  EXPECT_TRUE(tiene(vistas[tables::PROFT].columna("NOMBRE"), "P\xC3\xA9rez G\xC3\xB3mez, Ana"));
  EXPECT_TRUE(tiene(vistas[tables::GRUPOST].columna("DESCRIP"), "1\xC2\xBA ESO A"));
  EXPECT_TRUE(tiene(vistas[tables::ASIGNOMT].columna("NOMBRE"), "F\xC3\xADsica y Qu\xC3\xADmica"));
  EXPECT_TRUE(tiene(vistas[tables::AULAT].columna("NOMBRE"), "Aula de M\xC3\xBAsica"));
  EXPECT_TRUE(tiene(vistas[tables::DIASHORAST].columna("TEXTODIA"), "Mi\xC3\xA9rcoles"));
  EXPECT_TRUE(tiene(vistas[tables::DIASHORAST].columna("TEXTODIA"), "S\xC3\xA1" "bado"));
}

// SOLUC written by the other engine at one of its table levels: 3 (dBase III),
// 7 (level 7) or 30 (Visual FoxPro).
class FreePascalSoluc : public FreePascal, public ::testing::WithParamInterface<int> {};

TEST_P(FreePascalSoluc, ImportarReadsTheSolutionTable) {
  const int nivel = GetParam();
  // The host's codes, as the other engine reads them from the working tables.
  const Vista nom = Leer(ztemp(), "ASIGNOMT.DBF"), grupos = Leer(ztemp(), "GRUPOST.DBF"),
              profes = Leer(ztemp(), "PROFT.DBF"), aulas = Leer(ztemp(), "AULAT.DBF");
  const std::string asig = nom.buscar({{"ABREV_ITACA", "2001"}, {"ESTAREA", "F"}}, "COD");
  const std::string tarea = nom.buscar({{"ABREV_ITACA", "100070"}, {"ESTAREA", "T"}}, "COD");
  const std::string grupo = grupos.buscar({{"CLAVE", "1A"}}, "ABREV");
  const std::string ana = profes.buscar({{"DNI", "111A"}}, "ABREV"), alberto = profes.buscar({{"DNI", "222B"}}, "ABREV");
  const std::string aula = aulas.buscar({{"ABREV_ITACA", "A12"}}, "ABREV");
  ASSERT_FALSE(HasFailure());

  // A lesson on Wednesday, hour 2, and a task on Friday, hour 1.
  test::Escribir(dir_ / "filas.txt", asig + "\t*479\t3\t2\t0\t" + grupo + "\t" + ana + "\t" + aula + "\n" + tarea +
                                         "\t" + tarea + "\t5\t1\t0\t\t" + alberto + "\t\n");
  Fpc({"soluc", ztemp().string(), std::to_string(nivel), (dir_ / "filas.txt").string()});
  ASSERT_FALSE(HasFailure());
  const Vista soluc = Leer(ztemp(), "SOLUC.DBF");
  EXPECT_EQ(soluc.nivel, nivel == 3 ? 4 : nivel);  // 0x03 files are level 4 to the engine
  EXPECT_EQ(soluc.filas.size(), 2u);
  const std::string bytes = test::Leer(ztemp() / "SOLUC.DBF");
  ASSERT_FALSE(bytes.empty());
  const unsigned char version = static_cast<unsigned char>(bytes[0]);
  EXPECT_EQ(version, nivel == 3 ? 0x03 : nivel == 7 ? 0x04 : 0x30);
  // Beyond dBase III the engine stores whole numbers as binary integers.
  ASSERT_EQ(soluc.campos.size(), 9u);
  EXPECT_EQ(soluc.campos[soluc.campo("DIA")].tipo, nivel == 3 ? 'N' : 'I');

  auto s = test::Ejecutar({ZI_CLI, "importar", (dir_ / "centro.xml").string(), "--dir", ztemp().string(), "--plantilla",
                           "MAT", "--curso", "2027"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((dir_ / "ResultadoZarveloncentro.xml").c_str()));
  auto atributos = [](const pugi::xml_node& n, const std::vector<std::string>& nombres) {
    std::string r;
    for (const auto& a : nombres) r += (r.empty() ? "" : " ") + a + "=" + n.attribute(a.c_str()).value();
    return r;
  };
  const auto centro = doc.child("centro");
  const auto clase = centro.child("horarios_grupo").first_child();
  EXPECT_EQ(atributos(clase, {"plantilla", "dia_semana", "sesion_orden", "hora_desde", "hora_hasta", "grupo", "curso",
                              "contenido", "docente", "aula"}),
            "plantilla=MAT dia_semana=X sesion_orden=2 hora_desde=08:55 hora_hasta=09:50 grupo=1A curso=11 "
            "contenido=2001 docente=111A aula=A12");
  EXPECT_FALSE(clase.next_sibling());
  const auto ocupacion = centro.child("horarios_ocupaciones").first_child();
  EXPECT_EQ(atributos(ocupacion, {"plantilla", "dia_semana", "sesion_orden", "hora_desde", "hora_hasta", "docente",
                                  "ocupacion"}),
            "plantilla=MAT dia_semana=V sesion_orden=1 hora_desde=08:00 hora_hasta=08:55 docente=222B ocupacion=100070");
  EXPECT_FALSE(ocupacion.next_sibling());
}

INSTANTIATE_TEST_SUITE_P(Niveles, FreePascalSoluc, ::testing::Values(3, 7, 30),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param == 3 ? std::string("DBase3") : i.param == 7 ? "Nivel7" : "VisualFoxPro";
                         });

}  // namespace
}  // namespace zi
