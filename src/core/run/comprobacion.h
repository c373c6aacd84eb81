// The check of an ITACA file before a run: what of it the run will find.
//
// A real export is not always shaped as the runs expect: ITACA exports only
// the lists the user ticks, lessons may lack an attribute the run matches on,
// a file may hold several templates. Such a file does not stop a run; it
// quietly empties its result. The check says beforehand, in words a head of
// studies understands, what the file holds and lacks, so that both front ends
// can show it before anything changes (the windows in a box, the command line
// at the top of its summary) and the report can begin with it.
//
// The check only reads the document; it never changes it. Every text is
// UTF-8; codes taken from the document are converted from Windows-1252 once,
// here.
//
// The same walk finds the values that Windows-1252 cannot hold (a "Ł" or a
// "漢" becomes "?" when read): for each, the element, the attribute, the
// original text and what the run stores.
//
// A run that would end hollow (no lesson assigned, a table the file has data
// for written empty, no template or no period) is refused with a
// ResultadoVacio naming the causes, unless the run is forced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/avisos.h"
#include "run/errores.h"
#include "xml/xml_document.h"

namespace zi {

// One list that a run reads, as the file holds it.
struct ListaComprobada {
  std::string nombre;       // the ITACA list, "cursos_grupo"
  std::string descripcion;  // "la lista de cursos de los grupos"
  bool presente = false;    // whether the file has the list's element at all
  std::size_t elementos = 0;
};

// How many of some elements carry an attribute with a value (not blank).
struct AtributoContado {
  std::string nombre;
  std::size_t con = 0;
};

// A template of the file and how many lessons (horario_grupo) name it.
struct PlantillaContada {
  std::string codigo;
  std::size_t sesiones = 0;
  bool enLista = true;  // false: named by lessons only, not in plantillas_horario
};

// A value with characters that Windows-1252 lacks.
struct ValorPerdido {
  std::string elemento;  // "docente 3": the element and its place in its list, from 1
  std::string atributo;
  std::string original;  // as the file gives it
  std::string guardado;  // as the run stores it
};

struct Comprobacion {
  bool exportar = true;   // which direction the file was checked for
  std::string plantilla;  // the chosen template's code (empty: none)
  std::vector<ListaComprobada> listas;
  // Templates in the order of plantillas_horario (each code once), then the
  // codes that only lessons name.
  std::vector<PlantillaContada> plantillas;
  std::size_t periodos = 0;  // period lines of the chosen template (day "L")
  // Lessons of the chosen template, and how many carry each attribute the
  // group-timetable step matches on (plantilla counted over all lessons).
  std::size_t sesiones = 0, sesionesTotal = 0;
  std::vector<AtributoContado> atributosSesion;
  // Occupation periods of the chosen template, and their attributes.
  std::size_t periodosOcupacion = 0;
  std::vector<AtributoContado> atributosOcupacion;
  std::vector<ValorPerdido> perdidos;
  // What the head of studies should know, most serious first, each a
  // sentence: "El fichero no contiene la lista de cursos de los grupos
  // (cursos_grupo): sin ella ninguna clase puede asignarse a su grupo."
  std::vector<std::string> hallazgos;

  const ListaComprobada* lista(std::string_view nombre) const;
  // Elements of the list (0 when absent).
  std::size_t elementos(std::string_view nombre) const;
  std::size_t conAtributo(std::string_view nombre) const;  // among atributosSesion
  // The other template with most lessons (the first of equals), or nullptr
  // when no other has any; with `deLaLista`, only among those of
  // plantillas_horario.
  const PlantillaContada* mejorOtra(bool deLaLista = false) const;
};

// The check for each direction, with the template the run will take (its
// code as chosen, compared with the trimmed codes of the file). Reads every
// list that the direction reads; throws only what reading the document
// throws (no memory left).
Comprobacion ComprobarExportar(const xml::Document& doc, std::string_view plantilla);
Comprobacion ComprobarImportar(const xml::Document& doc, std::string_view plantilla);

// "Sesiones de la plantilla: 60; periodos por día: 6. También en el fichero:
// 30 (365 sesiones)", followed by "; use <opcion> 30" when `opcion` is not
// empty and another template of the list has more lessons than the chosen
// one (the one with most). "Sin plantilla horaria" first when none is chosen.
std::string LineaPlantillas(const Comprobacion& c, std::string_view opcion = {});

// A template's code as messages name it: "(ninguna)" for the empty code.
std::string NombrePlantilla(std::string_view codigoUtf8);

// The cause both runs give for a chosen template without periods, without
// its final stop: "La plantilla X no tiene periodos del lunes en el fichero
// (sesiones_horario): DIASHORAST quedaría vacía". `plantilla` as
// NombrePlantilla gives it.
std::string SinPeriodos(const std::string& plantilla);

// One notice per value in c.perdidos (CaracteresPerdidos), with the original
// text and what was stored.
void AvisarPerdidos(Avisos& avisos, const Comprobacion& c);

// Why lessons of the chosen template found no assignment, as far as the check
// and the run tell: a list missing, an attribute missing on most of them, or
// codes that differ from an assignment's only in case or blanks (`soloForma`
// of the `sinAsignacion` lessons). A phrase without a full stop.
std::string CausaProbable(const Comprobacion& c, std::size_t sinAsignacion, std::size_t soloForma);

// A run that would leave its result hollow, refused before anything changed.
// The message begins with a line that says nothing was changed and lists the
// causes, one a line; causas() gives them alone.
class ResultadoVacio : public RunError {
 public:
  explicit ResultadoVacio(std::vector<std::string> causas);
  const std::vector<std::string>& causas() const { return causas_; }

 private:
  std::vector<std::string> causas_;
};

}  // namespace zi
