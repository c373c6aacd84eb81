// One run of the ITACA-to-Zarvelon direction: the ITACA document is read and
// the seven working tables are rebuilt from it by ten steps, in a fixed order.
//
// The steps hand data to each other only through the working tables and the
// state below. Every table is built in memory; only when all ten steps have
// ended are the tables written over the old ones, all together (see
// trabajo/transaccion.h: the old ones kept in a copy set, a journal, the
// renames), so a run that fails, or is killed, changes no working table or
// all of them.
// A run holds the working folder's lock from start to end: a second run on
// the same folder is refused at once.
//
// The run begins with the check of the file (run/comprobacion.h) and, before
// writing, refuses a hollow result: lessons of the chosen template none of
// which finds its assignment, groups or teachers in the file and GRUPOST or
// PROFT empty, or a chosen template without periods. Forzar writes it anyway.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "run/ejecucion.h"

namespace zi {

class LecturaLecciones;

class ExportarRun : public Ejecucion {
 public:
  // `directorio`: where the working tables live. `preguntas`: how the user is
  // asked the two questions of the run.
  ExportarRun(std::filesystem::path directorio, Preguntas& preguntas);
  ~ExportarRun() override;

  // State the steps share beside the run's, under the names the windows give it.
  std::string TurnoSel;      // the chosen template's turn, as the template dialog shows it
  int SoloPlantillaSel = 0;  // 1: only the chosen template's timetables are taken

  // Loads the ITACA file. Throws ArchivoNoExiste when there is no such file,
  // xml::XmlError or io::FileError when it cannot be read as an ITACA document.
  void CargarDocumento(const std::filesystem::path& archivo);
  // The same with a document already parsed; `archivo` only names it.
  void UsarDocumento(xml::Document documento, const std::filesystem::path& archivo);
  bool tienePlantillas() const;
  // Takes back what the template choice gives: code, turn, period lines and
  // the language of the texts.
  void AplicarPlantilla(const EleccionPlantilla& eleccion, std::string_view idioma);

  // Ejecutar checks the file, runs the ten steps and writes the tables, under
  // the working folder's lock for the while. A hollow result is asked about
  // where it is found (Preguntas::continuarVacio), unless Forzar: refused,
  // it is ResultadoVacio, before a single table is written.

  // The ten steps, in the order Ejecutar runs them:
  //
  //   step                         builds                                   in exportar/
  //   ImportarDocentes             PROFT                                    pasos_catalogo.cpp
  //   ImportarCursosGrupos         CURSOST, GRUPOST                         pasos_catalogo.cpp
  //   ImportarContenidos           ASIGNOMT: the subjects                   pasos_catalogo.cpp
  //   ImportarOcupaciones          ASIGNOMT: the tasks                      pasos_catalogo.cpp
  //   ImportarAulas                AULAT                                    pasos_catalogo.cpp
  //   GenerarAsignaciones          ASIGT: the default assignments           pasos_asignaciones.cpp
  //   ImportarHorariosGrupo        ASIGT: hours, teachers and rooms of the  pasos_asignaciones.cpp
  //                                classes (lessons: lista_lecciones.cpp)
  //   ImportarHorariosOcupaciones  ASIGT: the tasks' rows, every lesson     pasos_asignaciones.cpp
  //                                pattern (SESIONES)
  //   QuitarSinClases              removes from GRUPOST and PROFT what has  pasos_asignaciones.cpp
  //                                no classes
  //   CrearTramos                  DIASHORAST (plantillas/tramos.cpp)       exportar_run.cpp
  void ImportarDocentes();
  void ImportarCursosGrupos();
  void ImportarContenidos();
  void ImportarOcupaciones();
  void ImportarAulas();
  void GenerarAsignaciones();
  void ImportarHorariosGrupo();
  void ImportarHorariosOcupaciones();
  void QuitarSinClases();
  void CrearTramos();

  // Writes every table built so far over the old ones, through `tx`.
  void GuardarTablas(trabajo::Transaccion& tx);

  // A table built by this run. Throws RunError when the step that builds it
  // has not run.
  dbf::Table& tabla(const std::string& nombre);
  const dbf::Table& tabla(const std::string& nombre) const;
  bool tieneTabla(const std::string& nombre) const { return tablas_.count(nombre) > 0; }
  // The lessons of the chosen template the group-timetable step read, and
  // what became of them.
  struct SesionesLeidas {
    std::size_t dePlantilla = 0;
    std::size_t asignadas = 0;      // found their assignment
    std::size_t sinAsignacion = 0;  // found none
    std::size_t soloForma = 0;      // of those, codes differing from one only in case or blanks
  };
  const SesionesLeidas& sesiones() const { return sesiones_; }

 private:
  // Throws ResultadoVacio when the tables built would leave the result
  // hollow (see above), unless Forzar or the user answers to go on.
  void RechazarVacio();

  void ejecutar(trabajo::Transaccion& tx) override;
  void crear(const std::string& nombre);

  // The lesson list, read from the document on a thread of its own from the
  // start of Ejecutar on, while the steps before the group timetables run.
  // A member of this class, after the document it reads: it goes first.
  std::unique_ptr<LecturaLecciones> lecturaLecciones_;
  SesionesLeidas sesiones_;
  // Run-wide lists of the subject and task steps (exact comparison).
  std::unordered_set<std::string> CodigosUsados;
  std::unordered_set<std::string> NombresUsados;
  std::unordered_set<std::string> ContenidosUsados;
};

// The lesson pattern for c weekly hours: one digit per lesson, from 1 to 9,
// adding up to c, at most 20 digits. Empty when c is 0 or less, or when c is
// more than 20 lessons of 9 hours can hold.
std::string PatronSesiones(long c);

// "Ninguna de las 40 sesiones de la plantilla X encuentra su asignación",
// without a final stop: the refusal of a hollow result and the report say it
// alike. `plantilla` as NombrePlantilla gives it.
std::string NingunaSesionAsignada(std::size_t sesiones, const std::string& plantilla);

}  // namespace zi
