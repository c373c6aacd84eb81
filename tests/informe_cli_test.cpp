// The report from the command line: the summary after "Proceso finalizado"
// and the page that --informe writes, in both directions.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <pugixml.hpp>

#include "support/escuela.h"
#include "support/proceso.h"
#include "tables/dbf.h"

namespace zi {
namespace {

namespace fs = std::filesystem;
using test::Centro;
using test::Utf8;
using Args = std::vector<std::string>;

// Tutor 999Z is not among the teachers, so exportar reports one missing tutor; 222B teaches
// nothing and is dropped, which gives the second notice in the expected summary.
std::string Escuela() {
  return Centro(
      {{"docentes/docente",
        {{{"apellido1", "P\xC3\xA9rez"}, {"apellido2", "G\xC3\xB3mez"}, {"nombre", "Ana"}, {"documento", "111A"}},
         {{"apellido1", "Pons"}, {"apellido2", "Garc\xC3\xAD" "a"}, {"nombre", "Alberto"}, {"documento", "222B"}}}},
       {"cursos/curso", {{{"codigo", "11"}, {"abreviatura", "1ESO"}, {"padre", " "}}}},
       {"cursos_grupo/curso_grupo", {{{"grupo", "1A"}, {"curso", "11"}}}},
       {"grupos/grupo", {{{"codigo", "1A"}, {"nombre", "1r ESO A"}, {"tutor_ppal", "999Z"}}}},
       {"contenidos/contenido", {{{"codigo", "2001"}, {"curso", "11"}, {"nombre_val", "F\xC3\xADsica"}}}},
       {"aulas/aula", {{{"codigo", "A12"}, {"nombre", "Aula 12"}}}},
       {"plantillas_horario/plantilla_horario", {{{"codigo", "MAT"}}}},
       {"sesiones_horario/sesion_horario",
        {{{"plantilla", "MAT"}, {"dia_semana", "L"}, {"sesion_orden", "1"}, {"hora_desde", "08:00"},
          {"hora_hasta", "08:55"}}}},
       {"horarios_grupo/horario_grupo",
        {{{"plantilla", "MAT"}, {"grupo", "1A"}, {"curso", "11"}, {"contenido", "2001"}, {"docente", "111A"},
          {"aula", "A12"}}}}});
}

class InformeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Escribir(dir_ / "centro.xml", Escuela());
    // The working folder must exist before the CLI is pointed at it with --dir.
    fs::create_directories(dir_ / "ZTEMP");
  }
  // zarvelon-itaca ORDEN centro.xml --dir ZTEMP [mas...]
  test::Salida cli(const std::string& orden, const Args& mas = {}) {
    // ZI_CLI is the program under test; the extra arguments go after the fixed ones.
    Args args = {ZI_CLI, orden, xml(), "--dir", Utf8(dir_ / "ZTEMP")};
    args.insert(args.end(), mas.begin(), mas.end());
    return test::Ejecutar(args);
  }
  std::string xml() const { return Utf8(dir_ / "centro.xml"); }
  // The solution: the one lesson on Tuesday, period 1.
  void solucion() {
    using dbf::FieldType;
    dbf::Table t("SOLUC", {{"ASIG", FieldType::Text, 10}, {"TAREA", FieldType::Text, 10}, {"DIA", FieldType::Integer, 2},
                           {"HORA", FieldType::Integer, 3}, {"MARCO", FieldType::Text, 1},
                           {"CODGRUPO", FieldType::Text, 10}, {"PROF", FieldType::Text, 10},
                           {"AULA", FieldType::Text, 10}});
    dbf::RecNo r = t.append();
    // The integer fields DIA and HORA are also set through setText, from their text form.
    for (auto [f, v] : std::map<std::string, std::string>{{"ASIG", "2001"}, {"TAREA", "*479"}, {"DIA", "2"},
                                                           {"HORA", "1"}, {"MARCO", "0"}, {"CODGRUPO", "1A"},
                                                           {"PROF", "PGA"}, {"AULA", "A12"}})
      t.setText(r, f, v);
    // The table goes into ZTEMP, where importar reads its solution.
    t.writeFile(dir_ / "ZTEMP" / "SOLUC.DBF");
  }
  test::DirTemporal dir_;
};

TEST_F(InformeCli, BothOrdersPrintTheSummaryAndWriteTheReportWhenAsked) {
  struct Caso {
    std::string orden;
    std::vector<std::string> resumen;  // lines of the summary, in order
    std::string encabezado, seccion;   // the page's title and a section it must have
  };
  const std::vector<Caso> casos = {
      {"exportar",
       {"De ITACA a Zarvelon, plantilla MAT.", "  PROFT.DBF ", "  ASIGT.DBF ", "Avisos: 2",
        "  Tutores no encontrados: 1", "    - grupo: 1A, tutor: 999Z. El tutor del grupo no est\xC3\xA1 entre los docentes",
        "  Profesores quitados por no tener clases: 1"},
       "De ITACA a Zarvelon", "asignaciones"},
      {"importar",
       {"De Zarvelon a ITACA, plantilla MAT.", "  Horarios de grupo ", "Sin choques", "Sin avisos."},
       "De Zarvelon a ITACA", "grupos"},
  };
  // The order of the cases matters: exportar runs first and writes the working tables into ZTEMP,
  // which importar then reads together with the solution written just before it.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.orden);
    if (c.orden == "importar") solucion();
    const fs::path informe = dir_ / ("informe " + c.orden + ".html");
    auto s = cli(c.orden, {"--informe", Utf8(informe)});
    ASSERT_EQ(s.codigo, 0) << s.texto;
    EXPECT_EQ(s.texto.rfind("Proceso finalizado\n", 0), 0u) << s.texto;
    size_t pos = 0;
    // The lines must appear in this order; pos moves to the start of each match, so the next line
    // is searched from there onward.
    for (const auto& linea : c.resumen) {
      const size_t p = s.texto.find(linea, pos);
      EXPECT_NE(p, std::string::npos) << linea << "\n" << s.texto;
      if (p != std::string::npos) pos = p;
    }
    // The report path is printed in its native form, on a line of its own.
    EXPECT_NE(s.texto.find("Informe completo: " + informe.string() + "\n"), std::string::npos) << s.texto;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(test::Leer(informe).c_str()));
    EXPECT_STREQ(doc.select_node("//h1").node().text().get(), c.encabezado.c_str());
    EXPECT_TRUE(doc.select_node(("//section[@id='" + c.seccion + "']").c_str()));
    // Without --informe: the same summary, no page; only the copy of what
    // each run replaced is a set of its own (the first run had nothing to keep).
    auto sinCopia = [](std::string t) {
      const size_t i = t.find(" anteriores se guardan en ");
      if (i != std::string::npos) t.erase(t.rfind('\n', i) + 1, t.find('\n', i) - t.rfind('\n', i));
      return t;
    };
    // This second run replaces the files of the first, so its output announces where the earlier
    // ones are kept.
    auto sin = cli(c.orden);
    ASSERT_EQ(sin.codigo, 0) << sin.texto;
    EXPECT_NE(sin.texto.find(" anteriores se guardan en "), std::string::npos) << sin.texto;
    // Apart from the backup line, the output must match the first run's text up to the line
    // "Informe completo: ".
    EXPECT_EQ(sinCopia(sin.texto), sinCopia(s.texto.substr(0, s.texto.find("Informe completo: "))));
  }
  // The grid of group 1A has the lesson on Tuesday.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(test::Leer(dir_ / "informe importar.html").c_str()));
  // A span of class clase must sit in the second cell of a body row in the grid of the grupos
  // section.
  EXPECT_TRUE(doc.select_node("//section[@id='grupos']/section//tbody/tr/td[2]/span[@class='clase']"));
}

TEST_F(InformeCli, TheReportNeverTakesThePlaceOfTheFilesOfTheRun) {
  // Both directions run first, so the result file exists and can be named as the report.
  ASSERT_EQ(cli("exportar").codigo, 0);
  solucion();
  ASSERT_EQ(cli("importar").codigo, 0);
  const auto antes = test::Contenido(dir_.path());
  const auto tablas = test::Contenido(dir_ / "ZTEMP");
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"exportar", xml()},
      {"importar", xml()},
      {"importar", Utf8(dir_ / "." / "ResultadoZarveloncentro.xml")},
  };
  for (const auto& [orden, informe] : casos) {
    SCOPED_TRACE(orden + " --informe " + informe);
    auto s = cli(orden, {"--informe", informe});
    // Exit code 2 marks a refused report; neither folder may change.
    EXPECT_EQ(s.codigo, 2) << s.texto;
    EXPECT_NE(s.texto.find("informe"), std::string::npos) << s.texto;
    EXPECT_EQ(test::Contenido(dir_.path()), antes);
    EXPECT_EQ(test::Contenido(dir_ / "ZTEMP"), tablas);
  }
}

// Under any other name too: a table or index name anywhere, the working
// folder, the ITACA file or its result reached through a link or in other case.
TEST_F(InformeCli, TheReportRefusesTablesTheWorkingFolderAndTheFilesOfTheRunUnderAnyName) {
  ASSERT_EQ(cli("exportar").codigo, 0);
  solucion();
  ASSERT_EQ(cli("importar").codigo, 0);
  struct Caso {
    std::string orden, informe, mensaje;
  };
  const std::string tabla = "nombre de una tabla", carpeta = "carpeta de las tablas de trabajo",
                    itaca = "archivo de ITACA", resultado = "ResultadoZarveloncentro.xml";
  std::vector<Caso> casos = {
      {"exportar", Utf8(dir_ / "ZTEMP" / "SOLUC.DBF"), tabla},
      {"importar", Utf8(dir_ / "ZTEMP" / "PROFT.dbf"), tabla},
      {"exportar", Utf8(dir_ / "otro.Mdx"), tabla},
      {"importar", "copia.DBF", tabla},
      {"exportar", Utf8(dir_ / "ZTEMP" / "informe.html"), carpeta},
      {"importar", Utf8(dir_ / "ZTEMP" / ".." / "ZTEMP" / "nuevo.html"), carpeta},
      {"exportar", Utf8(dir_ / "CENTRO.XML"), itaca},
      {"importar", Utf8(dir_ / "." / "Centro.xml"), itaca},
      {"importar", Utf8(dir_ / "RESULTADOZARVELONCENTRO.XML"), resultado},
  };
  // Links where the system makes them.
  std::error_code ec;
  fs::create_hard_link(dir_ / "centro.xml", dir_ / "duro.xml", ec);
  if (!ec) casos.push_back({"exportar", Utf8(dir_ / "duro.xml"), itaca});
  fs::create_hard_link(dir_ / "ResultadoZarveloncentro.xml", dir_ / "duro resultado.xml", ec);
  if (!ec) casos.push_back({"importar", Utf8(dir_ / "duro resultado.xml"), resultado});
  fs::create_symlink(dir_ / "centro.xml", dir_ / "enlace.xml", ec);
  if (!ec) casos.push_back({"importar", Utf8(dir_ / "enlace.xml"), itaca});
  fs::create_directory_symlink(dir_ / "ZTEMP", dir_ / "tablas", ec);
  if (!ec) casos.push_back({"exportar", Utf8(dir_ / "tablas" / "informe.html"), carpeta});

  const auto antes = test::Contenido(dir_.path());
  const auto tablas = test::Contenido(dir_ / "ZTEMP");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.orden + " --informe " + c.informe);
    auto s = cli(c.orden, {"--informe", c.informe});
    EXPECT_EQ(s.codigo, 2) << s.texto;
    EXPECT_NE(s.texto.find("el informe"), std::string::npos) << s.texto;
    EXPECT_NE(s.texto.find(c.mensaje), std::string::npos) << s.texto;
    EXPECT_EQ(test::Contenido(dir_.path()), antes);
    EXPECT_EQ(test::Contenido(dir_ / "ZTEMP"), tablas);
  }
  EXPECT_FALSE(fs::exists("copia.DBF"));
}

TEST_F(InformeCli, AReportThatCannotBeWrittenFailsAfterTheRunHasWritten) {
  // The folder "no" does not exist, so the report cannot be written.
  auto s = cli("exportar", {"--informe", Utf8(dir_ / "no" / "informe.html")});
  // Exit code 1 comes after the run has finished: its summary is printed and ASIGT.DBF is written,
  // but the missing folder is not created.
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_EQ(s.texto.rfind("Proceso finalizado\n", 0), 0u) << s.texto;
  EXPECT_NE(s.texto.find("el informe no se ha podido escribir"), std::string::npos) << s.texto;
  EXPECT_TRUE(fs::exists(dir_ / "ZTEMP" / "ASIGT.DBF"));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(InformeCli, HelpExplainsTheReport) {
  auto s = cli("--help");
  ASSERT_EQ(s.codigo, 0);
  // The help text must show the option in the usage line and a line that explains it.
  EXPECT_NE(s.texto.find("[--informe FICHERO.html]"), std::string::npos) << s.texto;
  EXPECT_NE(s.texto.find("--informe: escribe el informe completo"), std::string::npos) << s.texto;
}

}  // namespace
}  // namespace zi
