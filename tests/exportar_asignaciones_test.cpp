// Steps six to ten: default assignments, group and occupation timetables,
// removal of groups and teachers without classes, time slots.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "exportar/exportar_run.h"
#include "run/errores.h"
#include "support/escuela.h"
#include "support/tablas.h"

namespace zi {
namespace {

namespace fs = std::filesystem;
using test::Centro;
using test::W;
using Attrs = std::vector<std::pair<std::string, std::string>>;

// Answers the questions from a script and records them.
class Guion : public Preguntas {
 public:
  // Answers scripted for the two kinds of question: todas answers TodasPlantillas, quitar answers
  // every other question. By default the run keeps to the chosen template only and accepts
  // removal.
  Respuesta todas = Respuesta::No, quitar = Respuesta::Si;
  // Every question asked, in order, so a test can check both which questions came and that no
  // others did.
  std::vector<Pregunta> hechas;
  Respuesta preguntar(Pregunta pregunta) override {
    hechas.push_back(pregunta);
    // Any question other than TodasPlantillas, QuitarSinClases among them, gets the quitar answer.
    return pregunta == Pregunta::TodasPlantillas ? todas : quitar;
  }
};

// Second surname X and name Y are shared by all three teachers, so the tests expect their
// abbreviations as XXY, YXY and ZXY, one per first surname.
Attrs Docente(const std::string& ap, const std::string& doc) {
  return {{"apellido1", ap}, {"apellido2", "X"}, {"nombre", "Y"}, {"tipo_docente", "D"}, {"documento", doc}};
}
// The defaults (room R1, template P1, course 11) match the school and the template the fixture
// chooses, so a lesson counts unless a case overrides one of them.
Attrs Leccion(const std::string& grupo, const std::string& contenido, const std::string& docente,
              const std::string& aula = "R1", const std::string& plantilla = "P1", const std::string& curso = "11") {
  return {{"plantilla", plantilla}, {"grupo", grupo}, {"curso", curso}, {"contenido", contenido},
          {"docente", docente}, {"aula", aula}};
}
// An occupation period of a teacher, in template P1 unless given.
Attrs Periodo(const std::string& ocupacion, const std::string& docente, const std::string& plantilla = "P1") {
  return {{"ocupacion", ocupacion}, {"docente", docente}, {"plantilla", plantilla}};
}

// A school of one course (11) with groups 101, 102 and 103, two contents of
// that course, teachers X, Y and Z, rooms R1 and R2.
std::vector<test::Lista> Escuela(std::vector<Attrs> lecciones, std::vector<Attrs> periodos = {}) {
  std::vector<test::Lista> l = {
      {"docentes/docente", {Docente("Xarc", "DX"), Docente("Yago", "DY"), Docente("Zulo", "DZ")}},
      {"cursos/curso", {{{"codigo", "11"}, {"abreviatura", "1ESO"}, {"padre", " "}, {"ensenanza", "E"}}}},
      {"cursos_grupo/curso_grupo",
       {{{"grupo", "101"}, {"curso", "11"}}, {{"grupo", "102"}, {"curso", "11"}}, {{"grupo", "103"}, {"curso", "11"}}}},
      {"grupos/grupo",
       {{{"codigo", "101"}, {"turno", "M"}}, {{"codigo", "102"}, {"turno", "M"}}, {{"codigo", "103"}, {"turno", "M"}}}},
      {"contenidos/contenido",
       {{{"codigo", "2001"}, {"curso", "11"}, {"nombre_val", "Matem\xC3\xA0tiques"}, {"nombre_cas", "Mates"}},
        {{"codigo", "2002"}, {"curso", "11"}, {"nombre_val", "Hist\xC3\xB2ria"}, {"nombre_cas", "Historia"}}}},
      {"ocupaciones/ocupacion", {{{"codigo", "70"}, {"nombre_val", "Gu\xC3\xA0rdia"}, {"nombre_cas", "Guardia"}}}},
      {"aulas/aula", {{{"codigo", "R1"}, {"nombre", "Aula 1"}}, {{"codigo", "R2"}, {"nombre", "Aula 2"}}}},
  };
  // The lesson and period lists are added only when given, so Escuela({}) has no horarios_grupo
  // list at all.
  if (!lecciones.empty()) l.push_back({"horarios_grupo/horario_grupo", std::move(lecciones)});
  if (!periodos.empty()) l.push_back({"horarios_ocupaciones/horario_ocupacion", std::move(periodos)});
  return l;
}

// Each call of correr writes the document into a temporary folder and builds a fresh run on it,
// answering questions from guion_.
class Asignaciones : public ::testing::Test {
 protected:
  // Runs the first `pasos` steps (of ten) on the school.
  void correr(const std::vector<test::Lista>& listas, int pasos = 9) {
    // The run is replaced on each call, so the loop of cases at 443 starts every case from a new
    // run over its own document.
    test::Escribir(dir_ / "centro.xml", Centro(listas));
    run_ = std::make_unique<ExportarRun>(dir_.path(), guion_);
    run_->CargarDocumento(dir_ / "centro.xml");
    run_->PlantillaSel = "P1";
    // The ten steps in their required order; pasos takes a prefix of them and must not exceed ten.
    // With 9 the run stops before CrearTramos, with 8 before QuitarSinClases, with 6 right after
    // GenerarAsignaciones, and with 0 the document is only loaded.
    void (ExportarRun::*orden[])() = {&ExportarRun::ImportarDocentes, &ExportarRun::ImportarCursosGrupos,
                                      &ExportarRun::ImportarContenidos, &ExportarRun::ImportarOcupaciones,
                                      &ExportarRun::ImportarAulas, &ExportarRun::GenerarAsignaciones,
                                      &ExportarRun::ImportarHorariosGrupo, &ExportarRun::ImportarHorariosOcupaciones,
                                      &ExportarRun::QuitarSinClases, &ExportarRun::CrearTramos};
    // Calls each step through its member pointer on the current run.
    for (int i = 0; i < pasos; ++i) (run_.get()->*orden[i])();
  }
  // One line per live row of ASIGT: "CASIG CGRUP CPROF CAULA HORAS SESIONES".
  std::vector<std::string> asig() {
    std::vector<std::string> v;
    dbf::Table& t = run_->tabla("ASIGT");
    // Record numbers start at 1; rows marked deleted are skipped, so rows a step removed without
    // packing do not appear.
    for (dbf::RecNo r = 1; r <= t.recordCount(); ++r) {
      if (t.isDeleted(r)) continue;
      std::string s;
      for (const char* f : {"CASIG", "CGRUP", "CPROF", "CAULA", "HORAS", "SESIONES"})
        s += (s.empty() ? "" : " ") + (t.getText(r, f).empty() ? std::string("-") : t.getText(r, f));
      v.push_back(s);
    }
    return v;
  }
  std::vector<std::string> columna(const std::string& tabla, const std::string& campo) {
    return test::Columna(run_->tabla(tabla), campo);
  }

  test::DirTemporal dir_;
  Guion guion_;
  std::unique_ptr<ExportarRun> run_;
};

// Without lessons, two contents times three groups give six default rows, each with no teacher or
// room, 4 hours and the pattern PatronSesiones gives for 4, "1111".
TEST_F(Asignaciones, EverySubjectGetsADefaultAssignmentPerGroupOfItsCourse) {
  correr(Escuela({}), 6);
  EXPECT_EQ(asig(), (std::vector<std::string>{"2001 101 - - 4 1111", "2001 102 - - 4 1111", "2001 103 - - 4 1111",
                                              "2002 101 - - 4 1111", "2002 102 - - 4 1111", "2002 103 - - 4 1111"}));
  EXPECT_EQ(columna("ASIGT", "CTAREA")[0], "*479");
  EXPECT_EQ(columna("ASIGT", "CLAVECURSO")[0], "11");
}

// Yes to all templates leaves the six defaults as they are even though lessons exist, and since
// every group then keeps a row, no removal question follows in the nine steps.
TEST_F(Asignaciones, AnsweringYesKeepsEveryDefaultAndAsksNothingMore) {
  guion_.todas = Respuesta::Si;
  correr(Escuela({Leccion("101", "2001", "DX"), Leccion("101", "2001", "DX")}));
  EXPECT_EQ(asig().size(), 6u);
  EXPECT_EQ(asig()[0], "2001 101 - - 4 1111");
  EXPECT_EQ(guion_.hechas, (std::vector<Pregunta>{Pregunta::TodasPlantillas}));
  EXPECT_EQ(run_->SoloPlantillaSel, 0);
}

TEST_F(Asignaciones, LessonsOfTheChosenTemplateBecomeHoursTeachersAndRooms) {
  struct Caso {
    const char* nombre;
    std::vector<Attrs> lecciones;
    std::vector<std::string> esperado;
  };
  // Worked cases: in "X X Y Y" the default row takes the first lesson's teacher X and room R1 with
  // 2 hours ("11"), while Y's lessons make a new row with room R2 from Y's first lesson. Templates
  // are compared after trimming but with case kept: " P1 " counts, "p1" and "P 1" do not, so group
  // 102 gets 2 hours. Rows without lessons are absent from the result.
  const std::vector<Caso> casos = {
      {"three lessons of one teacher",
       {Leccion("101", "2001", "DX"), Leccion("101", "2001", "DX"), Leccion("101", "2001", "DX")},
       {"2001 101 XXY R1 3 111"}},
      {"X X Y Y: the default carries X, a new row Y",
       {Leccion("101", "2001", "DX"), Leccion("101", "2001", "DX"), Leccion("101", "2001", "DY", "R2"),
        Leccion("101", "2001", "DY")},
       {"2001 101 XXY R1 2 11", "2001 101 YXY R2 2 11"}},
      {"Y X X Y: the first lesson decides",
       {Leccion("101", "2001", "DY"), Leccion("101", "2001", "DX"), Leccion("101", "2001", "DX"),
        Leccion("101", "2001", "DY")},
       {"2001 101 YXY R1 2 11", "2001 101 XXY R1 2 11"}},
      {"an unknown first room is filled by a later lesson",
       {Leccion("101", "2001", "DX", "NOPE"), Leccion("101", "2001", "DX", "R2")},
       {"2001 101 XXY R2 2 11"}},
      {"other templates, other courses and unknown contents are dropped",
       {Leccion("101", "2001", "DX", "R1", "P2"), Leccion("101", "2001", "DX", "R1", "p1"),
        Leccion("101", "2001", "DX", "R1", "P 1"), Leccion("101", "2001", "DX", "R1", "P1", "12"),
        Leccion("101", "9999", "DX"), Leccion("102", "2002", "DZ"), Leccion("102", "2002", "DZ", "R1", " P1 ")},
       {"2002 102 ZXY R1 2 11"}},
      {"an unknown teacher leaves the default without one",
       {Leccion("103", "2002", "NOBODY"), Leccion("103", "2002", "DX"), Leccion("103", "2002", "NOBODY")},
       {"2002 103 - R1 2 11", "2002 103 XXY R1 1 1"}},
      {"a single lesson counts", {Leccion("101", "2002", "DY")}, {"2002 101 YXY R1 1 1"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    guion_.todas = Respuesta::No;
    // Stops before QuitarSinClases so no removal question disturbs the rows checked.
    correr(Escuela(c.lecciones), 8);
    EXPECT_EQ(asig(), c.esperado);
    EXPECT_EQ(run_->SoloPlantillaSel, 1);
  }
}

// A closed question gives the same rows as answering No.
TEST_F(Asignaciones, ClosingTheTemplateQuestionCountsAsNo) {
  guion_.todas = Respuesta::Cerrada;
  correr(Escuela({Leccion("101", "2001", "DX")}), 8);
  EXPECT_EQ(asig(), (std::vector<std::string>{"2001 101 XXY R1 1 1"}));
}

// Occupation 70 of X three times gives one task row of 3 hours ("111"); Z's P2 period is dropped;
// the unknown occupation 71 gives a row with no task code but ASIG_ITACA 71; the unknown teacher
// gives a row with no teacher. The rows here follow the order each teacher-occupation pair first
// appears.
TEST_F(Asignaciones, OccupationPeriodsBecomeTaskRowsCountedPerTeacher) {
  correr(Escuela({Leccion("101", "2001", "DX")},
                 {Periodo("70", "DX"), Periodo("70", "DX"), Periodo("70", "DY"), Periodo("70", "DX"),
                  Periodo("70", "DZ", "P2"), Periodo("71", "DZ"), Periodo("70", "NOBODY")}),
         8);
  EXPECT_EQ(asig(), (std::vector<std::string>{"2001 101 XXY R1 1 1", "*70 - XXY - 3 111", "*70 - YXY - 1 1",
                                              "- - ZXY - 1 1", "*70 - - - 1 1"}));
  EXPECT_EQ(columna("ASIGT", "CTAREA")[1], "*70");
  EXPECT_EQ(columna("ASIGT", "ASIG_ITACA")[3], "71");
}

// With all templates, Z's P2 period counts too: 2 hours, pattern "11"; the first row is still an
// untouched default.
TEST_F(Asignaciones, WithAllTemplatesEveryOccupationPeriodCounts) {
  guion_.todas = Respuesta::Si;
  correr(Escuela({Leccion("101", "2001", "DX")}, {Periodo("70", "DZ", "P1"), Periodo("70", "DZ", "P2")}), 8);
  EXPECT_EQ(asig().back(), "*70 - ZXY - 2 11");
  EXPECT_EQ(asig().front(), "2001 101 - - 4 1111");
}

TEST(PatronSesiones, DigitsFromOneToNineAddingUpToTheHours) {
  struct Caso { long horas; const char* patron; };
  // Up to fourteen digits the extra hours go to the first digits, up to 9 each: 15 is "2" then
  // thirteen 1s, 41 is 9+8+12×2. 55 is spread evenly instead (13×4+3). Above 126 (14×9) the
  // pattern grows: 127 is 7×9+8×8 over fifteen digits. 180 is twenty 9s, the most; 181 and 0 give
  // an empty pattern.
  const Caso casos[] = {
      {0, ""}, {1, "1"}, {4, "1111"}, {6, "111111"}, {14, "11111111111111"}, {15, "21111111111111"},
      {22, "91111111111111"}, {23, "92111111111111"}, {24, "93111111111111"}, {28, "22222222222222"},
      {30, "42222222222222"}, {41, "98222222222222"}, {54, "99333333333333"},
      {55, "44444444444443"},            // past the fourteen-digit rule: spread evenly
      {126, "99999999999999"}, {127, "999999988888888"}, {180, "99999999999999999999"}, {181, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.horas);
    const std::string p = PatronSesiones(c.horas);
    EXPECT_EQ(p, c.patron);
    long suma = 0;
    for (char d : p) {
      EXPECT_GE(d, '1');
      EXPECT_LE(d, '9');
      suma += d - '0';
    }
    // The sum is checked only for a pattern, since 0 and 181 both give an empty one.
    if (!p.empty()) {
      EXPECT_EQ(suma, c.horas);
    }
    EXPECT_LE(p.size(), 20u);
  }
  // Every count from 1 to 180 must give digits adding up to it.
  for (long h = 1; h <= 180; ++h) {
    const std::string p = PatronSesiones(h);
    long suma = 0;
    for (char d : p) suma += d - '0';
    EXPECT_EQ(suma, h) << h;
  }
}

// Groups 102 and 103 have no class and teacher Y neither teaches nor has a task, so groups and
// teacher are removed after a single QuitarSinClases question; Z stays for the task alone.
TEST_F(Asignaciones, GroupsAndTeachersWithoutClassesGoAfterOneQuestion) {
  // Group 101 has a class, 102 and 103 none; X teaches, Z only has a task.
  correr(Escuela({Leccion("101", "2001", "DX")}, {Periodo("70", "DZ")}));
  EXPECT_EQ(guion_.hechas, (std::vector<Pregunta>{Pregunta::TodasPlantillas, Pregunta::QuitarSinClases}));
  EXPECT_EQ(columna("GRUPOST", "ABREV"), (std::vector<std::string>{"101"}));
  EXPECT_EQ(columna("PROFT", "ABREV"), (std::vector<std::string>{"XXY", "ZXY"}));
  // One record left means the removed rows were packed away, not only marked deleted.
  EXPECT_EQ(run_->tabla("GRUPOST").recordCount(), 1u);  // packed
}

TEST_F(Asignaciones, AnsweringNoToRemovalKeepsEveryone) {
  guion_.quitar = Respuesta::No;
  correr(Escuela({Leccion("101", "2001", "DX")}));
  EXPECT_EQ(columna("GRUPOST", "ABREV").size(), 3u);
  EXPECT_EQ(columna("PROFT", "ABREV").size(), 3u);
}

// Every group has a class, so only teacher Z lacks one, and that alone is removed with no question
// asked.
TEST_F(Asignaciones, TeachersWithoutClassesAloneAreRemovedWithoutAQuestion) {
  correr(Escuela({Leccion("101", "2001", "DX"), Leccion("102", "2001", "DX"), Leccion("103", "2001", "DY")}));
  EXPECT_EQ(guion_.hechas, (std::vector<Pregunta>{Pregunta::TodasPlantillas}));
  EXPECT_EQ(columna("GRUPOST", "ABREV").size(), 3u);
  EXPECT_EQ(columna("PROFT", "ABREV"), (std::vector<std::string>{"XXY", "YXY"}));
}

TEST_F(Asignaciones, TimeSlotsRepeatEachPeriodForSevenDays) {
  // Only loads the document; CrearTramos is then driven directly by the period lines set below.
  correr(Escuela({}), 0);
  run_->PlantillaSel = "P1";
  run_->ListBoxPlanti = {" 2 de 08:00 a 08:55", " 5 de 13:30 a 14:20", " 7 de 14:20 a 15:15"};
  run_->ComboBoxValCast = std::string(kCastellano);
  run_->CrearTramos();
  dbf::Table& t = run_->tabla("DIASHORAST");
  // Three periods times seven days give 21 rows; DIHO is day then period, rows run through the
  // seven days of one period before the next: row 2 is "21", row 21 is "73".
  ASSERT_EQ(t.recordCount(), 21u);
  EXPECT_EQ(t.getText(1, "DIHO"), "11");
  EXPECT_EQ(t.getText(2, "DIHO"), "21");
  EXPECT_EQ(t.getText(21, "DIHO"), "73");
  EXPECT_EQ(t.getText(3, "TEXTODIA"), W("Mi\xC3\xA9rcoles"));
  // HORA is the line's position in the list (2 for the second line), SESION_ORDEN is the number
  // written in the line (5).
  EXPECT_EQ(t.getText(8, "HORA"), "2");
  EXPECT_EQ(t.getText(8, "SESION_ORDEN"), "5");
  EXPECT_EQ(t.getText(8, "TEXTOHOR"), "5-13:30-14:20");
  // MINUTOS is the span of the line: 08:00 to 08:55 gives 55, 13:30 to 14:20 gives 50.
  EXPECT_EQ(t.getText(1, "MINUTOS"), "55");
  EXPECT_EQ(t.getText(8, "MINUTOS"), "50");
  EXPECT_EQ(t.getText(1, "MARCO"), "0");
  EXPECT_EQ(t.getText(1, "CODDIHO"), "");
  EXPECT_EQ(t.getText(1, "MARCOXML"), "P1");
  // With no Castilian choice the day names come out in Valencian, so day 7 reads "Diumenge".
  run_->ComboBoxValCast = "";
  run_->CrearTramos();
  EXPECT_EQ(run_->tabla("DIASHORAST").getText(7, "TEXTODIA"), "Diumenge");
}

TEST_F(Asignaciones, APeriodLineThatCannotBeReadStopsTheRunNamingIt) {
  correr(Escuela({}), 0);
  // Rejected lines: a three-digit number, no number, a one-digit hour and a cut time. The first
  // line is valid, so the failure comes from the second and the error must name it.
  for (const char* linea : {"100 de 08:00 a 08:55", "de 08:00 a 08:55", " 1 de 8:00 a 8:55", " 1 de 08:00 a 08"}) {
    SCOPED_TRACE(linea);
    run_->ListBoxPlanti = {" 1 de 08:00 a 08:55", linea};
    try {
      run_->CrearTramos();
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_NE(std::string(e.what()).find(linea), std::string::npos) << e.what();
    }
  }
}

// A whole run reads the lessons on a second thread, a block of 2048 at a time,
// while the first steps run; the steps run one by one read them themselves.
// Both must count every lesson once, in document order, across the blocks.
TEST_F(Asignaciones, LessonsReadWhileTheFirstStepsRunCountAsReadInTheStep) {
  std::vector<Attrs> lecciones;
  // 4101 lessons cycling through five kinds: kind 1 switches teacher from Y to Z at lesson 2048,
  // on a block boundary, and kind 3 has X only at lesson 4098, in the last, short block.
  for (int i = 0; i < 2 * 2048 + 5; ++i) {
    switch (i % 5) {
      case 0: lecciones.push_back(Leccion("101", "2001", "DX")); break;
      case 1: lecciones.push_back(Leccion("102", "2002", i < 2048 ? "DY" : "DZ", "R2")); break;
      case 2: lecciones.push_back(Leccion("103", "2001", "DZ", "R1", "P2")); break;
      case 3: lecciones.push_back(Leccion("103", "2002", i == 2048 * 2 + 2 ? "DX" : "DY")); break;
      default: lecciones.push_back(Leccion("101", "9999", "DX")); break;
    }
  }
  // Steps run one by one, each reading the lessons itself; the result is then compared with a
  // whole run over the same file.
  correr(Escuela(lecciones), 9);
  const std::vector<std::string> pasoAPaso = asig();
  // 4101 lessons: 821 of 2001/101, 820 of 2002/102 (410 with Y, then Z), 820
  // of another template, 820 of 2002/103 (the last but one with X) and 820
  // unknown. So many hours have no lesson pattern.
  EXPECT_EQ(pasoAPaso, (std::vector<std::string>{"2001 101 XXY R1 821 -", "2002 102 YXY R2 410 -",
                                                 "2002 103 YXY R1 819 -", "2002 102 ZXY R2 410 -",
                                                 "2002 103 XXY R1 1 1"}));

  // A fresh run with Ejecutar must produce the same rows and warn once for each of the 820 lessons
  // of template P2.
  run_ = std::make_unique<ExportarRun>(dir_.path(), guion_);
  run_->CargarDocumento(dir_ / "centro.xml");
  run_->PlantillaSel = "P1";
  run_->Ejecutar();
  EXPECT_EQ(asig(), pasoAPaso);
  EXPECT_EQ(run_->avisos().cuantos(TipoAviso::LeccionOtraPlantilla), 820u);
}

// A failure outside the core's errors in the middle of a run (no memory left,
// a fault of the program) stops it as a run error about the ITACA file, in
// Spanish, and writes nothing.
TEST_F(Asignaciones, AFailureOfAnotherKindStopsTheRunNamingTheFile) {
  struct Caso {
    std::function<void()> fallar;
    std::string motivo;
  };
  // The failures are thrown from inside the first question, partway through the run; the message
  // is the file name, a colon, the reason and a final period, whatever non-ASCII characters the
  // name holds.
  const std::vector<Caso> casos = {
      {[] { throw std::bad_alloc(); }, "no hay memoria suficiente para terminar el trabajo"},
      {[] { throw std::out_of_range("vector::_M_range_check"); }, "error interno del programa"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.motivo);
    class Falla : public Preguntas {
     public:
      explicit Falla(std::function<void()> f) : f_(std::move(f)) {}
      Respuesta preguntar(Pregunta) override {
        f_();
        return Respuesta::No;
      }

     private:
      std::function<void()> f_;
    } falla(c.fallar);
    test::Escribir(dir_ / "Año 2ºB.xml", Centro(Escuela({Leccion("101", "2001", "DX")})));
    ExportarRun run(dir_.path(), falla);
    run.CargarDocumento(dir_ / "Año 2ºB.xml");
    run.PlantillaSel = "P1";
    try {
      run.Ejecutar();
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()), io::nombreArchivo(dir_ / "Año 2ºB.xml") + ": " + c.motivo + ".");
    }
    // Nothing was written, so no ASIGT table is left in the folder.
    EXPECT_FALSE(fs::exists(dir_ / "ASIGT.DBF"));
  }
}

// A run that stops while the lessons are still being read (here the user's
// answer cannot be had) stops the reading too, and writes nothing.
TEST_F(Asignaciones, ARunThatFailsWhileTheLessonsAreReadWritesNothing) {
  class Falla : public Preguntas {
   public:
    // Fails at the first question while the 6144 lessons, three blocks, are still being read.
    Respuesta preguntar(Pregunta) override { throw RunError("sin respuesta"); }
  } falla;
  std::vector<Attrs> lecciones(3 * 2048, Leccion("101", "2001", "DX"));
  test::Escribir(dir_ / "centro.xml", Centro(Escuela(lecciones)));
  ExportarRun run(dir_.path(), falla);
  run.CargarDocumento(dir_ / "centro.xml");
  run.PlantillaSel = "P1";
  EXPECT_THROW(run.Ejecutar(), RunError);
  EXPECT_FALSE(fs::exists(dir_ / "ASIGT.DBF"));
  // A second Ejecutar starts over and fails at the same question.
  EXPECT_THROW(run.Ejecutar(), RunError);  // and again, from the start
}

// The host's index beside a table the run replaces would no longer match it:
// it goes, whatever the case of its name; the index of a table the run does
// not write stays.
TEST_F(Asignaciones, TheIndexOfAReplacedTableGoesWhateverTheCaseOfItsName) {
  test::Escribir(dir_ / "centro.xml", Centro(Escuela({Leccion("101", "2001", "DX")})));
  // The lower-case index beside the PROFT table the run writes must be removed; SOLUC.MDX belongs
  // to a table this run does not write and must keep its content.
  test::Escribir(dir_ / "proft.mdx", "index");
  test::Escribir(dir_ / "SOLUC.MDX", "other index");
  ExportarRun run(dir_.path(), guion_);
  run.CargarDocumento(dir_ / "centro.xml");
  run.PlantillaSel = "P1";
  run.Ejecutar();
  EXPECT_TRUE(fs::exists(dir_ / "PROFT.DBF"));
  EXPECT_FALSE(fs::exists(dir_ / "proft.mdx"));
  EXPECT_FALSE(fs::exists(dir_ / "PROFT.MDX"));
  EXPECT_EQ(test::Leer(dir_ / "SOLUC.MDX"), "other index");
}

}  // namespace
}  // namespace zi
