// The Zarvelon-to-ITACA direction: the solution table turned back into
// ITACA's group and occupation timetables.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "exportar/exportar_run.h"
#include "importar/importar_run.h"
#include "io/error.h"
#include "run/errores.h"
#include "support/escuela.h"
#include "support/proceso.h"
#include "support/solucion.h"
#include "tables/working_tables.h"

namespace zi {
namespace {

using test::Centro;
using Attrs = std::vector<std::pair<std::string, std::string>>;

using Fila = test::FilaSoluc;

// The ITACA file the working tables were built from: one group 1A (course 11,
// branch ESO), subject MAT (content 2001), teachers PGA and one more, room
// A12, the occupation 70 (task *70), template P with periods 2, 4 and 6.
std::string CentroItaca() {
  // The session rows of template P are listed in the order 6, 2, 4, so the expected periods below
  // show that they are put in order before solution hours are mapped onto them; the extra row of
  // day M belongs to template P too, and template Q has no sessions at all.
  return Centro(
      {{"docentes/docente",
        {{{"apellido1", "P\xC3\xA9rez"}, {"apellido2", "G\xC3\xB3mez"}, {"nombre", "Ana"}, {"documento", "111A"},
          {"ensenanza", "ESO"}},
         {{"apellido1", "Roig"}, {"apellido2", "Sanz"}, {"nombre", "Marta"}, {"documento", "222B"},
          {"ensenanza", "BAC"}}}},
       {"cursos_grupo/curso_grupo", {{{"grupo", "1A"}, {"curso", "11"}}}},
       {"grupos/grupo", {{{"codigo", "1A"}, {"ensenanza", "ESO"}, {"turno", "M"}}}},
       {"contenidos/contenido", {{{"codigo", "2001"}, {"curso", "11"}, {"nombre_val", "MAT"}}}},
       {"ocupaciones/ocupacion", {{{"codigo", "70"}, {"nombre_val", "Gu\xC3\xA0rdia"}}}},
       {"aulas/aula", {{{"codigo", "A12"}, {"nombre", "Aula 12"}}}},
       {"plantillas_horario/plantilla_horario",
        {{{"codigo", "P"}, {"descripcion_val", "Mat\xC3\xAD"}, {"turno", "M"}}, {{"codigo", "Q"}}}},
       {"sesiones_horario/sesion_horario",
        {{{"plantilla", "P"}, {"dia_semana", "L"}, {"sesion_orden", "6"}, {"hora_desde", "10:45"}, {"hora_hasta", "11:40"}},
         {{"plantilla", "P"}, {"dia_semana", "L"}, {"sesion_orden", "2"}, {"hora_desde", "08:55"}, {"hora_hasta", "09:50"}},
         {{"plantilla", "P"}, {"dia_semana", "L"}, {"sesion_orden", "4"}, {"hora_desde", "09:50"}, {"hora_hasta", "10:45"}},
         {{"plantilla", "P"}, {"dia_semana", "M"}, {"sesion_orden", "9"}, {"hora_desde", "19:00"}, {"hora_hasta", "20:00"}}}}},
      R"(codigo="46000001" denominacion="IES L&apos;Horta" curso="2012" version="3.1")");
}

// Each test gets a fresh temporary folder holding the ITACA file and the working tables built from
// it, and then writes its own SOLUC.DBF there before running the direction.
class Importar : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Escribir(dir_ / "centro.xml", CentroItaca());
    // Building the working tables with template P first gives the teacher codes PGA and RSM that
    // the solution rows use; the expectations below resolve them to documents 111A and 222B.
    test::TablasDeTrabajo(dir_.path(), dir_ / "centro.xml", "P");
  }
  // Each row gives subject, task, day, hour, frame, group, teacher and room, in the order that the
  // row comments of the second test name them.
  void solucion(const std::vector<Fila>& filas) { test::TablaSoluc(filas).writeFile(dir_ / "SOLUC.DBF"); }
  // Runs the direction and parses the result.
  // `forzar`: also a result the run would refuse as hollow.
  pugi::xml_document correr(const std::string& plantilla = "P", const std::string& curso = "2013",
                            bool forzar = false) {
    // The calls go in this order: Preparar loads the ITACA file, and only then is there a document
    // to build the template catalogue from; the template and target course must be set before
    // Ejecutar.
    ImportarRun run(dir_.path());
    run.Forzar = forzar;
    run.Preparar(dir_ / "centro.xml");
    CatalogoPlantillas cat(run.documento());
    run.AplicarPlantilla(Elegir(cat, plantilla), kValencia);
    run.CursoDestino = curso;
    run.Ejecutar();
    // The notices are copied out because the run object is gone when the test inspects them.
    avisos_ = run.avisos().lista();
    pugi::xml_document doc;
    // The result is written beside the ITACA file as ResultadoZarvelon plus its name; EXPECT_TRUE
    // does not stop the test, so a missing file gives an empty document and later checks fail.
    EXPECT_TRUE(doc.load_file((dir_ / "ResultadoZarveloncentro.xml").c_str()));
    return doc;
  }
  // Pairs are joined with single spaces in document order, so comparing the string also checks the
  // order of the attributes; values come back unescaped, as &apos; reads as '.
  static std::string atributos(const pugi::xml_node& n) {
    std::string s;
    for (auto a : n.attributes()) s += std::string(s.empty() ? "" : " ") + a.name() + "=" + a.value();
    return s;
  }

  test::DirTemporal dir_;
  std::vector<Aviso> avisos_;
};

TEST_F(Importar, ClassAndOccupationRowsBecomeTimetableElements) {
  // The third row has day 9 and a teacher and room that do not exist.
  solucion({{"2001", "*479", 3, 2, "0", "1A", "PGA", "A12"},
            {"*70", "*70", 1, 1, "0", "", "RSM", ""},
            {"2001", "*479", 9, 3, "0", "1A", "NOPE", "NOPE"}});
  auto doc = correr();
  auto centro = doc.child("centro");
  // The target course replaces 2012 with 2013; the first 57 characters stop at the name fecha, so
  // its value, which changes from run to run, is never compared.
  EXPECT_EQ(atributos(centro).substr(0, 57), "codigo=46000001 denominacion=IES L'Horta curso=2013 fecha");
  // The fecha attribute is added before version, which stays last.
  EXPECT_STREQ(centro.last_attribute().name(), "version");
  std::vector<std::string> hijos;
  for (auto h : centro.children()) hijos.push_back(h.name());
  // Only the two timetable sections are written; the catalogue elements of the ITACA file, such as
  // docentes, are not copied.
  EXPECT_EQ(hijos, (std::vector<std::string>{"horarios_grupo", "horarios_ocupaciones"}));

  auto g = centro.child("horarios_grupo").first_child();
  // Traced: day 3 gives X, and hour 2 is the second of the sorted periods 2, 4, 6, so period 4
  // with its times; ensenanza and curso come from group 1A and the teacher PGA from document 111A.
  EXPECT_EQ(atributos(g),
            "plantilla=P dia_semana=X sesion_orden=4 hora_desde=09:50 hora_hasta=10:45 grupo=1A ensenanza=ESO "
            "curso=11 contenido=2001 docente=111A aula=A12 idioma=");
  // Day 9 has no letter, so dia_semana stays empty but the row is still written; hour 3 is period
  // 6, and the unknown teacher and room leave docente and aula empty.
  EXPECT_EQ(atributos(g.next_sibling()),
            "plantilla=P dia_semana= sesion_orden=6 hora_desde=10:45 hora_hasta=11:40 grupo=1A ensenanza=ESO "
            "curso=11 contenido=2001 docente= aula= idioma=");
  auto o = centro.child("horarios_ocupaciones").first_child();
  // Day 1 and hour 1 give L and period 2; RSM resolves to 222B, ensenanza is taken from that
  // teacher (BAC), and task *70 gives occupation 70.
  EXPECT_EQ(atributos(o),
            "plantilla=P dia_semana=L sesion_orden=2 hora_desde=08:55 hora_hasta=09:50 docente=222B ensenanza=BAC "
            "ocupacion=70");
  // The single occupation row yields exactly one element.
  EXPECT_FALSE(o.next_sibling());
  // The file read stays as it was.
  EXPECT_EQ(test::Leer(dir_ / "centro.xml"), CentroItaca());
}

TEST_F(Importar, RowsThatCannotBePlacedAreLeftOutWithANotice) {
  solucion({{"2001", "*479", 1, 1, "1", "1A", "PGA", "A12"},   // another frame
            {"2001", "*479", 1, 1, "", "1A", "PGA", "A12"},    // no frame
            {"2001", "*479", 0, 1, "0", "1A", "PGA", "A12"},   // no day
            {"2001", "*479", 1, 0, "0", "1A", "PGA", "A12"},   // no hour
            {"2001", "*479", 1, 4, "0", "1A", "PGA", "A12"},   // beyond the template's periods
            {"2001", "*479", 1, 1.5, "0", "1A", "PGA", "A12"},  // no such hour
            {"2001", "*479", 1, 1, "0", "9Z", "PGA", "A12"},   // unknown group
            {"XXX", "*479", 1, 1, "0", "1A", "PGA", "A12"},    // unknown subject
            {"*70", "*70", 1, 1, "0", "", "NOPE", ""},         // occupation of an unknown teacher
            {"*99", "*99", 1, 1, "0", "", "PGA", ""}});        // unknown task
  // Forced, because with nothing placed the run would otherwise refuse the result as hollow.
  auto doc = correr("P", "2013", true);
  EXPECT_FALSE(doc.child("centro").child("horarios_grupo").first_child());
  EXPECT_FALSE(doc.child("centro").child("horarios_ocupaciones").first_child());
  // The counts add up to ten, one notice for each of the ten rows, and no row reaches either
  // section.
  std::map<TipoAviso, int> n;
  for (const auto& a : avisos_) ++n[a.tipo];
  EXPECT_EQ(n[TipoAviso::FilaSinTramo], 4);
  EXPECT_EQ(n[TipoAviso::FilaSinDiaHora], 2);
  EXPECT_EQ(n[TipoAviso::FilaSinGrupo], 1);
  EXPECT_EQ(n[TipoAviso::FilaSinAsignatura], 2);
  EXPECT_EQ(n[TipoAviso::FilaOcupacionSinDocente], 1);
}

TEST_F(Importar, AnEmptySolutionStillWritesBothSections) {
  solucion({});
  // An empty template and empty target course are accepted when forced; both sections are still
  // written, and the course is left empty.
  auto doc = correr("", "", true);
  auto centro = doc.child("centro");
  EXPECT_TRUE(centro.child("horarios_grupo"));
  EXPECT_TRUE(centro.child("horarios_ocupaciones"));
  EXPECT_STREQ(centro.attribute("curso").value(), "");
  EXPECT_FALSE(centro.child("docentes"));
}

TEST_F(Importar, TheSlotsAreRebuiltFromTheChosenTemplate) {
  solucion({{"2001", "*479", 1, 1, "0", "1A", "PGA", "A12"}});
  // With template Q the slots table is rewritten with no records at all, so not even the valid row
  // finds a slot.
  correr("Q", "2013", true);  // a template without periods: no slot, nothing placed
  auto t = dbf::Table::readFile(dir_ / "DIASHORAST.DBF");
  EXPECT_EQ(t.recordCount(), 0u);
  // The same folder run again with P replaces DIASHORAST.DBF, which now has 21 records, and the
  // row is placed.
  auto doc = correr("P");
  EXPECT_TRUE(doc.child("centro").child("horarios_grupo").first_child());
  EXPECT_EQ(dbf::Table::readFile(dir_ / "DIASHORAST.DBF").recordCount(), 21u);
}

// A hollow result is refused before anything is written; the same run, given
// a template with periods (as the windows do after the refusal), starts again
// from the file and writes it whole.
TEST_F(Importar, ARefusedRunChangesNothingAndCanBeRunAgain) {
  solucion({{"2001", "*479", 3, 2, "0", "1A", "PGA", "A12"}});
  // This takes a snapshot of every file in the folder, so the test can show that the refusal wrote
  // nothing at all.
  const auto antes = test::Contenido(dir_.path());
  ImportarRun run(dir_.path());
  run.Preparar(dir_ / "centro.xml");
  CatalogoPlantillas cat(run.documento());
  run.AplicarPlantilla(Elegir(cat, "Q"), kValencia);
  run.CursoDestino = "2013";
  try {
    run.Ejecutar();
    ADD_FAILURE() << "a template without periods was not refused";
  } catch (const ResultadoVacio& e) {
    // The refusal gives two causes in order: the template has no periods, and the solution has a
    // row all the same.
    ASSERT_EQ(e.causas().size(), 2u);
    EXPECT_NE(e.causas()[0].find("La plantilla Q no tiene periodos"), std::string::npos) << e.causas()[0];
    EXPECT_NE(e.causas()[1].find("SOLUC.DBF tiene 1 fila"), std::string::npos) << e.causas()[1];
  }
  EXPECT_TRUE(test::Contenido(dir_.path()) == antes);

  // The same object is run again without a second Preparar; it must read the file afresh, and the
  // two plantilla_horario elements checked next match P and Q of the ITACA file.
  run.AplicarPlantilla(Elegir(cat, "P"), kValencia);
  run.Ejecutar();
  EXPECT_EQ(run.comprobacion().elementos("plantillas_horario"), 2u);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((dir_ / "ResultadoZarveloncentro.xml").c_str()));
  // The school name comes through whole, with the apostrophe unescaped.
  EXPECT_STREQ(doc.child("centro").attribute("denominacion").value(), "IES L'Horta");
  EXPECT_EQ(atributos(doc.child("centro").child("horarios_grupo").first_child()),
            "plantilla=P dia_semana=X sesion_orden=4 hora_desde=09:50 hora_hasta=10:45 grupo=1A ensenanza=ESO "
            "curso=11 contenido=2001 docente=111A aula=A12 idioma=");
}

TEST_F(Importar, AFailedRunChangesNothing) {
  solucion({{"2001", "*479", 1, 1, "0", "1A", "PGA", "A12"}});
  // The first, successful run leaves a result and a slots table to compare against after the
  // failure.
  correr();
  const std::string resultado = test::Leer(dir_ / "ResultadoZarveloncentro.xml");
  const std::string tramos = test::Leer(dir_ / "DIASHORAST.DBF");
  // A solution table without the field HORA.
  dbf::Table mala("SOLUC", {{"ASIG", dbf::FieldType::Text, 10}});
  mala.writeFile(dir_ / "SOLUC.DBF");
  try {
    // The broken table must raise an error that names the table SOLUC and the missing field TAREA.
    correr("Q");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("TAREA"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("SOLUC"), std::string::npos) << e.what();
  }
  // Both files stay byte for byte as the earlier run left them, so the failed run wrote neither
  // the result nor the slots.
  EXPECT_EQ(test::Leer(dir_ / "ResultadoZarveloncentro.xml"), resultado);
  EXPECT_EQ(test::Leer(dir_ / "DIASHORAST.DBF"), tramos);
}

TEST_F(Importar, AMissingFileIsReportedBeforeAnything) {
  ImportarRun run(dir_.path());
  EXPECT_THROW(run.Preparar(dir_ / "nada.xml"), ArchivoNoExiste);
  // Preparar also checks for SOLUC.DBF in the working folder and throws the same exception type
  // when it is missing, even though the XML file exists.
  EXPECT_THROW(run.Preparar(dir_ / "centro.xml"), ArchivoNoExiste);  // no SOLUC.DBF yet
}

// The result sits beside the ITACA file and takes its name after
// "ResultadoZarvelon", whatever the alphabet of the names; the file named by
// UTF-8 text (as the command line hands it on) is the same file.
TEST(ArchivoResultado, IsResultadoZarvelonAndTheNameBesideTheFile) {
  struct Caso {
    std::u8string xml, resultado;
  };
  const Caso casos[] = {
      {u8"centro.xml", u8"ResultadoZarveloncentro.xml"},
      {u8"horari València 2026/centre València.xml", u8"horari València 2026/ResultadoZarveloncentre València.xml"},
      {u8"AÑO/Ñandú.xml", u8"AÑO/ResultadoZarvelonÑandú.xml"},
      {u8"時間割 2026/時間割 Ñ.xml", u8"時間割 2026/ResultadoZarvelon時間割 Ñ.xml"},
  };
  for (const auto& c : casos) {
    // The UTF-8 bytes are copied unchanged into plain strings, as the command line would pass
    // them.
    const std::string texto(c.xml.begin(), c.xml.end()), esperado(c.resultado.begin(), c.resultado.end());
    SCOPED_TRACE(texto);
    // The path built from the UTF-8 text must equal the one built from the char8_t text, and its
    // file name must read back as the same UTF-8.
    EXPECT_EQ(io::rutaDeUtf8(texto), std::filesystem::path(c.xml));
    EXPECT_EQ(io::nombreArchivo(io::rutaDeUtf8(texto)), texto);
    // The working folder ZTEMP is never created here: without Preparar, the result path depends
    // only on ArchivoXML.
    ImportarRun run{std::filesystem::path(u8"ZTEMP")};
    run.ArchivoXML = io::rutaDeUtf8(texto);
    EXPECT_EQ(run.ArchivoResultado(), std::filesystem::path(c.resultado));
    // The name is compared after test::Barras, against the expected text with forward slashes.
    EXPECT_EQ(test::Barras(io::nombreArchivo(run.ArchivoResultado())), esperado);
  }
}

}  // namespace
}  // namespace zi
