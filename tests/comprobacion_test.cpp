// The check of an ITACA file (run/comprobacion.h) on small documents: what it
// counts, and the template line it gives.
#include <gtest/gtest.h>

#include "run/comprobacion.h"
#include "support/escuela.h"
#include "xml/xml_document.h"

namespace zi {
namespace {

using test::Centro;
using test::Lista;

xml::Document Doc(const std::vector<Lista>& listas) { return xml::Document::parse(Centro(listas), "centro.xml"); }

// Lessons of templates A (listed) and Z (named by lessons only), some of
// their values written as a single blank, as ITACA writes an empty value.
std::vector<Lista> Escuela() {
  return {{"grupos/grupo", {{{"codigo", "1A"}}, {{"codigo", "1B"}}}},
          {"cursos_grupo/curso_grupo", {}},
          {"plantillas_horario/plantilla_horario", {{{"codigo", " A "}}, {{"codigo", "B"}}, {{"codigo", "A"}}}},
          {"sesiones_horario/sesion_horario",
           {{{"plantilla", "A"}, {"dia_semana", "L"}, {"sesion_orden", "1"}},
            {{"plantilla", "A"}, {"dia_semana", "M"}, {"sesion_orden", "1"}}}},
          {"horarios_grupo/horario_grupo",
           {{{"plantilla", "A"}, {"grupo", "1A"}, {"curso", " "}, {"contenido", "2001"}, {"docente", "1"}},
            {{"plantilla", "A"}, {"grupo", "1A"}, {"curso", "11"}, {"contenido", "2001"}, {"aula", " "}},
            {{"plantilla", "Z"}, {"grupo", "1B"}},
            {{"plantilla", "Z"}},
            {{"plantilla", "Z"}},
            {{"grupo", "1B"}}}},
          {"horarios_ocupaciones/horario_ocupacion",
           {{{"plantilla", "A"}, {"docente", "1"}}, {{"plantilla", "B"}, {"ocupacion", "7"}}}}};
}

TEST(Comprobacion, CountsListsTemplatesAndTheAttributesOfTheChosenTemplatesLessons) {
  const Comprobacion c = ComprobarExportar(Doc(Escuela()), "A");
  EXPECT_EQ(c.elementos("grupos"), 2u);
  ASSERT_TRUE(c.lista("cursos_grupo"));
  EXPECT_TRUE(c.lista("cursos_grupo")->presente);  // there, but empty
  EXPECT_EQ(c.elementos("cursos_grupo"), 0u);
  ASSERT_TRUE(c.lista("docentes"));
  EXPECT_FALSE(c.lista("docentes")->presente);

  // Each code once, trimmed, in the list's order; then what only lessons name.
  ASSERT_EQ(c.plantillas.size(), 3u);
  EXPECT_EQ(c.plantillas[0].codigo, "A");
  EXPECT_EQ(c.plantillas[0].sesiones, 2u);
  EXPECT_EQ(c.plantillas[1].codigo, "B");
  EXPECT_EQ(c.plantillas[1].sesiones, 0u);
  EXPECT_EQ(c.plantillas[2].codigo, "Z");
  EXPECT_EQ(c.plantillas[2].sesiones, 3u);
  EXPECT_FALSE(c.plantillas[2].enLista);
  EXPECT_EQ(c.periodos, 1u);  // day "L" only

  EXPECT_EQ(c.sesiones, 2u);
  EXPECT_EQ(c.sesionesTotal, 6u);
  EXPECT_EQ(c.conAtributo("grupo"), 2u);
  EXPECT_EQ(c.conAtributo("curso"), 1u);  // a single blank is no value
  EXPECT_EQ(c.conAtributo("docente"), 1u);
  EXPECT_EQ(c.conAtributo("aula"), 0u);
  EXPECT_EQ(c.conAtributo("plantilla"), 5u);  // over every lesson
  EXPECT_EQ(c.periodosOcupacion, 1u);
  EXPECT_EQ(c.atributosOcupacion[0].con, 1u);  // docente
  EXPECT_EQ(c.atributosOcupacion[1].con, 0u);  // ocupacion

  auto dice = [&](const std::string& parte) {
    for (const auto& h : c.hallazgos)
      if (h.find(parte) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(dice("La lista de cursos de los grupos (cursos_grupo) est\xC3\xA1 vac\xC3\xAD" "a: sin ella ninguna clase "
                   "puede asignarse a su grupo."));
  EXPECT_TRUE(dice("1 de las 2 sesiones de la plantilla A no llevan curso"));
  EXPECT_TRUE(dice("3 de las 6 sesiones del fichero son de la plantilla Z, no de la elegida (2)"));
  EXPECT_TRUE(dice("1 de las 6 sesiones del fichero no llevan plantilla"));
  EXPECT_FALSE(dice("grupo (atributo"));
}

// The line suggests the option only for a listed template with more lessons
// than the chosen one.
TEST(Comprobacion, TheTemplateLineSuggestsTheTemplateWithMoreLessons) {
  const xml::Document doc = Doc(Escuela());
  struct Caso {
    std::string plantilla, opcion, linea;
  };
  const std::vector<Caso> casos = {
      {"A", "--plantilla",
       "Sesiones de la plantilla: 2; periodos por d\xC3\xAD" "a: 1. Tambi\xC3\xA9n en el fichero: B (0 sesiones), Z (3 "
       "sesiones)"},
      {"B", "--plantilla",
       "Sesiones de la plantilla: 0; periodos por d\xC3\xAD" "a: 0. Tambi\xC3\xA9n en el fichero: A (2 sesiones), Z (3 "
       "sesiones); use --plantilla A"},
      {"B", "", "Sesiones de la plantilla: 0; periodos por d\xC3\xAD" "a: 0. Tambi\xC3\xA9n en el fichero: A (2 sesiones), "
                "Z (3 sesiones)"},
      {"", "--plantilla", "Sin plantilla horaria. En el fichero: A (2 sesiones), B (0 sesiones), Z (3 sesiones); use "
                          "--plantilla A"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.plantilla);
    EXPECT_EQ(LineaPlantillas(ComprobarExportar(doc, c.plantilla), c.opcion), c.linea);
  }
}

// Only characters Windows-1252 lacks count as lost: "€", "Œ" and "ñ" are in
// it although Latin-1 lacks the first two.
TEST(Comprobacion, ValuesThatLoseCharactersAreFoundWithWhatIsStored) {
  const xml::Document doc = Doc({{"docentes/docente",
                                  {{{"nombre", "Mu\xC3\xB1oz \xE2\x82\xAC \xC5\x92"}, {"documento", "1"}},
                                   {{"nombre", " \xC5\x81ukasz "}, {"apellido1", "\xE6\xBC\xA2"}, {"otro", "\xE6\xBC\xA2"}}}},
                                 {"aulas/aula", {{{"codigo", "\xC5\x81" "1"}}}}});
  const Comprobacion c = ComprobarExportar(doc, "");
  ASSERT_EQ(c.perdidos.size(), 3u);
  EXPECT_EQ(c.perdidos[0].elemento, "docente 2");
  EXPECT_EQ(c.perdidos[0].atributo, "apellido1");
  EXPECT_EQ(c.perdidos[0].original, "\xE6\xBC\xA2");
  EXPECT_EQ(c.perdidos[0].guardado, "?");
  EXPECT_EQ(c.perdidos[1].atributo, "nombre");
  EXPECT_EQ(c.perdidos[1].original, " \xC5\x81ukasz ");
  EXPECT_EQ(c.perdidos[1].guardado, "?ukasz");
  EXPECT_EQ(c.perdidos[2].elemento, "aula 1");
  EXPECT_EQ(c.perdidos[2].guardado, "?1");

  Avisos avisos;
  AvisarPerdidos(avisos, c);
  ASSERT_EQ(avisos.cuantos(TipoAviso::CaracteresPerdidos), 3u);
  EXPECT_EQ(avisos.lista()[2].datos,
            (std::vector<std::pair<std::string, std::string>>{
                {"elemento", "aula 1"}, {"atributo", "codigo"}, {"original", "\xC5\x81" "1"}, {"guardado", "?1"}}));
}

}  // namespace
}  // namespace zi
