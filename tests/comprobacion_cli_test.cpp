// The command line on ITACA files shaped as real exports are (tests/data/itaca,
// written by hacer_fixtures.py): the check of the file heads the summary, a
// hollow result is refused with its cause and every file left as it was, and
// --forzar gives what the conversion gives without the check.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <pugixml.hpp>

#include "support/escuela.h"
#include "support/proceso.h"
#include "support/solucion.h"
#include "tables/dbf.h"

namespace zi {
namespace {

namespace fs = std::filesystem;
using test::Utf8;
using Args = std::vector<std::string>;

fs::path Fixture(const std::string& nombre) { return test::Ruta(std::string(ZI_TEST_DATA) + "/itaca/" + nombre); }

bool Contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// Each case starts from the working tables and result that a good exportar
// and importar of completo.xml left behind.
class ComprobacionCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(z());
    fs::copy_file(Fixture("completo.xml"), dir_ / "completo.xml");
    auto s = cli("exportar", dir_ / "completo.xml");
    ASSERT_EQ(s.codigo, 0) << s.texto;
    Soluc({{asig(), "*479", 1, 1, "0", grupo(), prof(), ""}});
    s = cli("importar", dir_ / "completo.xml");
    ASSERT_EQ(s.codigo, 0) << s.texto;
  }
  fs::path z() const { return dir_ / "ZTEMP"; }
  fs::path xml() const { return dir_ / "centro.xml"; }
  // `fixture` as the ITACA file centro.xml.
  void Usar(const std::string& fixture) { fs::copy_file(Fixture(fixture), xml(), fs::copy_options::overwrite_existing); }
  test::Salida cli(const std::string& orden, const fs::path& archivo, const Args& mas = {}) {
    Args args = {ZI_CLI, orden, Utf8(archivo), "--dir", Utf8(z())};
    args.insert(args.end(), mas.begin(), mas.end());
    return test::Ejecutar(args);
  }
  dbf::Table tabla(const std::string& nombre) const { return dbf::Table::readFile(z() / (nombre + ".DBF")); }
  void Soluc(const std::vector<test::FilaSoluc>& filas) { test::TablaSoluc(filas).writeFile(z() / "SOLUC.DBF"); }
  // Codes of the working tables of completo.xml: group 101, its subject and
  // its teacher.
  std::string grupo() const { return tabla("GRUPOST").getText(1, "ABREV"); }
  std::string asig() const {
    dbf::Table t = tabla("ASIGNOMT");
    return t.getText(*t.locate("ABREV_ITACA", "2001"), "COD");
  }
  std::string prof() const { return tabla("PROFT").getText(1, "ABREV"); }

  // Runs and expects the refusal: exit 1, each of `mensaje` in what it says,
  // nothing written; then the same with --forzar, which must finish.
  test::Salida Rechazada(const std::string& orden, const std::vector<std::string>& mensaje, const Args& mas = {}) {
    const auto antes = test::Contenido(dir_.path(), true);
    auto s = cli(orden, xml(), mas);
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_FALSE(Contiene(s.texto, "Proceso finalizado")) << s.texto;
    EXPECT_TRUE(Contiene(s.texto, "No se ha cambiado nada: el resultado quedar\xC3\xAD" "a vac\xC3\xAD" "o."))
        << s.texto;
    EXPECT_TRUE(Contiene(s.texto, "use --forzar")) << s.texto;
    for (const auto& m : mensaje) EXPECT_TRUE(Contiene(s.texto, m)) << "\"" << m << "\" in:\n" << s.texto;
    EXPECT_TRUE(test::Contenido(dir_.path(), true) == antes) << "a refused run changed a file";
    Args forzado = mas;
    forzado.push_back("--forzar");
    s = cli(orden, xml(), forzado);
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_EQ(s.texto.rfind("Proceso finalizado\n", 0), 0u) << s.texto;
    return s;
  }

  test::DirTemporal dir_;
};

// Every shape of a real export that empties exportar's result: the refusal
// names the cause, the check above it says what the file lacks, and
// --forzar writes what the ten steps give.
TEST_F(ComprobacionCli, ExportarRefusesAHollowResultAndForzarWritesIt) {
  struct Caso {
    std::string fixture;
    std::vector<std::string> mensaje;  // in the refusal and the check printed with it
    size_t grupos, profesores, tramos;  // rows written with --forzar
  };
  const std::vector<Caso> casos = {
      {"sesiones_sin_curso.xml",
       {"Ninguna de las 8 sesiones de la plantilla 30 encuentra su asignaci\xC3\xB3n: ninguna lleva curso (atributo "
        "curso de horario_grupo).",
        "El fichero tiene 2 grupos, pero GRUPOST quedar\xC3\xAD" "a vac\xC3\xAD" "a: todos se quitar\xC3\xAD" "an por no "
        "tener clases en la plantilla 30.",
        "Comprobaci\xC3\xB3n del fichero:\n  - Ninguna de las 8 sesiones de la plantilla 30 lleva curso"},
       0, 2, 21},
      {"sin_cursos_grupo.xml",
       {"encuentra su asignaci\xC3\xB3n: el fichero no contiene la lista de cursos de los grupos (cursos_grupo).",
        "  - El fichero no contiene la lista de cursos de los grupos (cursos_grupo): sin ella ninguna clase puede "
        "asignarse a su grupo."},
       0, 2, 21},
      {"primera_importacion.xml",
       {"El fichero tiene 2 grupos, pero GRUPOST quedar\xC3\xAD" "a vac\xC3\xAD" "a",
        "El fichero tiene 2 docentes, pero PROFT quedar\xC3\xAD" "a vac\xC3\xAD" "a",
        "ninguna sesi\xC3\xB3n del fichero es de ella (8 son de la plantilla 30)",
        "  - El fichero no contiene la lista de plantillas horarias (plantillas_horario)",
        "  - El fichero no contiene la lista de aulas (aulas)"},
       0, 0, 0},
      {"plantilla_sin_periodos.xml",
       {"La plantilla 30 no tiene periodos del lunes en el fichero (sesiones_horario): DIASHORAST quedar\xC3\xAD" "a "
        "vac\xC3\xAD" "a.",
        "De ITACA a Zarvelon, plantilla 30. Sesiones de la plantilla: 8; periodos por d\xC3\xAD" "a: 0.\n"},
       2, 2, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fixture);
    Usar(c.fixture);
    Rechazada("exportar", c.mensaje);
    EXPECT_EQ(tabla("GRUPOST").liveCount(), c.grupos);
    EXPECT_EQ(tabla("PROFT").liveCount(), c.profesores);
    EXPECT_EQ(tabla("DIASHORAST").liveCount(), c.tramos);
    // What is left of the assignments are the teachers' tasks.
    dbf::Table asig = tabla("ASIGT");
    for (dbf::RecNo r = 1; c.grupos == 0 && r <= asig.recordCount(); ++r)
      EXPECT_EQ(asig.getText(r, "CGRUP"), "") << r;
    // Put back the good tables for the next case.
    ASSERT_EQ(cli("exportar", dir_ / "completo.xml").codigo, 0);
  }
}

// A file shaped as the conversion expects has nothing to report and runs as
// ever; one without any lesson is a school starting from scratch: the
// default assignments are written and the check only notes it.
TEST_F(ComprobacionCli, AWholeFileAndOneWithoutLessonsRun) {
  auto s = cli("exportar", dir_ / "completo.xml");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Proceso finalizado\nDe ITACA a Zarvelon, plantilla 30. Sesiones de la plantilla: 8; "
                                "periodos por d\xC3\xAD" "a: 3.\nComprobaci\xC3\xB3n del fichero: nada que "
                                "se\xC3\xB1" "alar.\nFilas escritas en "))
      << s.texto;

  std::string sinLecciones = test::Leer(Fixture("completo.xml"));
  const size_t desde = sinLecciones.find("<horarios_grupo>"), hasta = sinLecciones.find("</horarios_grupo>");
  ASSERT_NE(hasta, std::string::npos);
  sinLecciones.erase(desde, hasta + std::string("</horarios_grupo>").size() - desde);
  test::Escribir(xml(), sinLecciones);
  s = cli("exportar", xml());
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "  - El fichero no contiene la lista de horarios de grupo (horarios_grupo): se escriben "
                                "las asignaciones por omisi\xC3\xB3n"))
      << s.texto;
  EXPECT_EQ(tabla("GRUPOST").liveCount(), 2u);
  dbf::Table asig = tabla("ASIGT");
  ASSERT_TRUE(asig.locate("CGRUP", grupo()));
  EXPECT_EQ(asig.getText(*asig.locate("CGRUP", grupo()), "SESIONES"), "1111");
}

// Two templates: without --plantilla the first is taken, and the first line
// says where the lessons are and how to choose them. The file is in
// Windows-1252 bytes without a declaration, as ITACA may write it.
TEST_F(ComprobacionCli, TheFirstLineNamesTheTemplateUsedAndTheOthers) {
  Usar("dos_plantillas.xml");
  auto s = cli("exportar", xml());
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Proceso finalizado\nDe ITACA a Zarvelon, plantilla 10. Sesiones de la plantilla: 1; "
                                "periodos por d\xC3\xAD" "a: 3. Tambi\xC3\xA9n en el fichero: 30 (7 sesiones); use "
                                "--plantilla 30.\n"))
      << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "  - 7 de las 8 sesiones del fichero son de la plantilla 30, no de la elegida (1)"))
      << s.texto;
  EXPECT_EQ(tabla("GRUPOST").liveCount(), 1u);

  s = cli("exportar", xml(), {"--plantilla", "30"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "plantilla 30. Sesiones de la plantilla: 7; periodos por d\xC3\xAD" "a: 3. "
                                "Tambi\xC3\xA9n en el fichero: 10 (1 sesi\xC3\xB3n).\n"))
      << s.texto;
  EXPECT_EQ(tabla("GRUPOST").liveCount(), 2u);
}

// The demo's solution maker reads an ITACA file in Windows-1252 bytes as the
// tool does: the lessons of the template it puts back come back from
// importar.
TEST_F(ComprobacionCli, TheSolutionMakerReadsAWindows1252File) {
#ifdef _WIN32
  GTEST_SKIP() << "the tools run with the Python of Linux only";
#endif
  Usar("dos_plantillas.xml");
  ASSERT_EQ(cli("exportar", xml(), {"--plantilla", "30"}).codigo, 0);
  auto s = test::Ejecutar({ZI_PYTHON, std::string(ZI_SAMPLES) + "/../tools/hacer_soluc.py", Utf8(xml()), Utf8(z()), "30"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "9 rows for template 30 (7 lessons, 2 occupation periods)")) << s.texto;
  s = cli("importar", xml(), {"--plantilla", "30"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  pugi::xml_document d;
  ASSERT_TRUE(d.load_file((dir_ / "ResultadoZarveloncentro.xml").c_str()));
  EXPECT_EQ(d.select_nodes("/centro/horarios_grupo/horario_grupo").size(), 7u);
  EXPECT_EQ(d.select_nodes("/centro/horarios_ocupaciones/horario_ocupacion").size(), 2u);
}

// Some lessons of the template find no assignment: the first lines say how
// many and the likely cause, before the notices.
TEST_F(ComprobacionCli, APartialLossIsStatedWithItsLikelyCause) {
  struct Caso {
    std::string de, a;  // the change in completo.xml
    std::string causa;
  };
  const std::vector<Caso> casos = {
      {R"(grupo="201" curso="1002" aula="A2"/><horario_grupo dia_semana="M")",
       R"(grupo="201" aula="A2"/><horario_grupo dia_semana="M")", "1 no llevan curso (atributo curso de horario_grupo)"},
      {R"(contenido="2002" grupo="201")", R"(contenido="2002" grupo=" 2 01")",
       "4 tienen c\xC3\xB3" "digos de grupo, curso o contenido que solo difieren en may\xC3\xBAsculas o blancos de los de una asignaci\xC3\xB3n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.a);
    std::string texto = test::Leer(Fixture("completo.xml"));
    size_t n = 0;
    for (size_t p = texto.find(c.de); p != std::string::npos; p = texto.find(c.de, p + c.a.size()), ++n)
      texto.replace(p, c.de.size(), c.a);
    ASSERT_GT(n, 0u);
    test::Escribir(xml(), texto);
    auto s = cli("exportar", xml());
    ASSERT_EQ(s.codigo, 0) << s.texto;
    const std::string linea = std::to_string(n) + " de las 8 sesiones de la plantilla 30 no encuentran su asignaci\xC3\xB3n "
                              "y no cuentan. Causa probable: " + c.causa + ".";
    const size_t p = s.texto.find("Comprobaci\xC3\xB3n del fichero:\n  - " + linea);
    EXPECT_NE(p, std::string::npos) << linea << "\n" << s.texto;
    EXPECT_LT(p, s.texto.find("Filas escritas en ")) << s.texto;
  }
}

// Characters Windows-1252 lacks: one notice per element and attribute, with
// the original text and what was stored, counted in the summary and listed
// in the report.
TEST_F(ComprobacionCli, CharactersLostInConversionAreNoticedOneByOne) {
  Usar("fuera_de_1252.xml");
  const fs::path informe = dir_ / "informe.html";
  auto s = cli("exportar", xml(), {"--informe", Utf8(informe)});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  // The teacher's name, the group's name, the room's code in the rooms and
  // in each of the four lessons given that room.
  EXPECT_TRUE(Contiene(s.texto, "  - 7 valores tienen caracteres que Windows-1252 no tiene")) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "  Caracteres que Windows-1252 no tiene: 7\n")) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "    - elemento: docente 2, atributo: nombre, original: \xC5\x81ukasz, guardado: "
                                "?ukasz."))
      << s.texto;
  dbf::Table aulas = tabla("AULAT");
  EXPECT_EQ(aulas.getText(1, "ABREV_ITACA"), "?1");

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(test::Leer(informe).c_str()));
  std::set<std::string> originales;
  for (auto td : doc.select_nodes("//section[@id='avisos']//td"))
    originales.insert(td.node().text().get());
  EXPECT_TRUE(originales.count("\xE6\xBC\xA2\xE5\xAD\x97 ESO")) << "漢字 ESO";
  EXPECT_TRUE(originales.count("?? ESO"));
  EXPECT_TRUE(originales.count("grupo 1"));
}

// The report begins with the check: the template line, the findings, the
// lists the file holds, the lessons' attributes and the templates.
TEST_F(ComprobacionCli, TheReportBeginsWithTheCheck) {
  Usar("sin_cursos_grupo.xml");
  const fs::path informe = dir_ / "informe.html";
  auto s = cli("exportar", xml(), {"--forzar", "--informe", Utf8(informe)});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(test::Leer(informe).c_str()));
  auto primera = doc.select_node("//section[1]").node();
  EXPECT_STREQ(primera.attribute("id").value(), "comprobacion");
  std::vector<std::string> hallazgos;
  for (auto li : primera.select_nodes("ul/li")) hallazgos.push_back(li.node().text().get());
  ASSERT_GE(hallazgos.size(), 2u);
  EXPECT_TRUE(Contiene(hallazgos[0], "Ninguna de las 8 sesiones de la plantilla 30 encuentra su asignaci\xC3\xB3n"))
      << hallazgos[0];
  EXPECT_TRUE(Contiene(hallazgos[1], "sin ella ninguna clase puede asignarse a su grupo")) << hallazgos[1];
  // Lists: present with their count, or absent.
  std::map<std::string, std::string> listas;
  for (auto tr : primera.select_nodes("table[1]/tbody/tr"))
    listas[tr.node().select_node("td[1]").node().child_value("span")] =
        pugi::xml_node(tr.node().select_node("td[3]").node()).text().get();
  EXPECT_EQ(listas["grupos"], "2");
  EXPECT_EQ(listas["cursos_grupo"], "");
  EXPECT_TRUE(primera.select_node("table[1]/tbody/tr[td/span='cursos_grupo']/td[3]/span[.='no est\xC3\xA1']"));
  // Every lesson of the template carries every attribute.
  EXPECT_TRUE(primera.select_node("table[2]/tbody/tr[td/span='curso']/td[2][.='8']"));
  EXPECT_TRUE(primera.select_node("table[4]/tbody/tr[td/span='30']/td[2][.='8']"));
}

// importar refuses a run without template, with a template without periods,
// or whose solution has rows none of which would be written; --forzar
// writes what the conversion gives: both sections, empty.
TEST_F(ComprobacionCli, ImportarRefusesAHollowResultAndForzarWritesIt) {
  struct Caso {
    std::string fixture;
    std::vector<test::FilaSoluc> soluc;  // empty: the good one of SetUp
    std::vector<std::string> mensaje;
    size_t tramos;  // DIASHORAST rows with --forzar
  };
  const std::vector<Caso> casos = {
      {"primera_importacion.xml", {}, {"No se ha elegido plantilla horaria: DIASHORAST quedar\xC3\xAD" "a vac\xC3\xAD" "a"}, 0},
      {"plantilla_sin_periodos.xml",
       {},
       {"La plantilla 30 no tiene periodos del lunes en el fichero (sesiones_horario)",
        "SOLUC.DBF tiene 1 fila y no se escribir\xC3\xAD" "a: Filas de la soluci\xC3\xB3n sin tramo horario, 1."},
       0},
      {"completo.xml",
       {{"2001", "*479", 1, 1, "0", "9Z", "", ""}, {"*9", "*9", 2, 1, "0", "", "", ""}},
       {"SOLUC.DBF tiene 2 filas y no se escribir\xC3\xAD" "a ninguna: Clases de la soluci\xC3\xB3n sin grupo, 1; Filas "
        "de la soluci\xC3\xB3n sin asignatura ni tarea, 1."},
       21},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fixture);
    Usar(c.fixture);
    if (!c.soluc.empty()) Soluc(c.soluc);
    fs::remove(dir_ / "ResultadoZarveloncentro.xml");
    Rechazada("importar", c.mensaje);
    EXPECT_EQ(tabla("DIASHORAST").liveCount(), c.tramos);
    pugi::xml_document d;
    ASSERT_TRUE(d.load_file((dir_ / "ResultadoZarveloncentro.xml").c_str()));
    EXPECT_TRUE(d.document_element().child("horarios_grupo"));
    EXPECT_FALSE(d.document_element().child("horarios_grupo").first_child());
    EXPECT_FALSE(d.document_element().child("horarios_ocupaciones").first_child());
  }
  // The good solution still goes through without --forzar.
  Usar("completo.xml");
  Soluc({{asig(), "*479", 1, 1, "0", grupo(), prof(), ""}});
  auto s = cli("importar", xml());
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Contiene(s.texto, "Comprobaci\xC3\xB3n del fichero: nada que se\xC3\xB1" "alar.\nDe Zarvelon a ITACA, "
                                "plantilla 30. Escrito "))
      << s.texto;
}

}  // namespace
}  // namespace zi
