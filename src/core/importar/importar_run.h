// One run of the Zarvelon-to-ITACA direction: the timetable that the host
// computed (SOLUC.DBF) is turned back into ITACA's keys, periods and clock
// times with the help of the working tables, and written as a new ITACA file,
// "ResultadoZarvelon" followed by the name of the ITACA file, beside it.
//
// The time slots are rebuilt first from the chosen template. Nothing is
// written until everything has been read and built: then the result file and
// DIASHORAST.DBF replace the old ones together (trabajo/transaccion.h: the
// old ones kept in a copy set of the working folder, a journal there, the
// renames). A run that fails leaves both as they were. The ITACA file and
// SOLUC.DBF are never written. A run holds the locks of the working folder and of the
// result's folder from start to end.
//
// The run begins with the check of the file (run/comprobacion.h) and refuses
// a hollow result before writing: no template chosen, a template without
// periods, or a SOLUC.DBF with rows none of which would be written. Forzar
// writes it anyway.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "run/ejecucion.h"
#include "run/errores.h"

namespace zi {

// One timetable element the run wrote, in the host's codes (Windows-1252), as
// the report shows it.
struct SesionEscrita {
  dbf::RecNo fila = 0;     // its row in SOLUC
  bool ocupacion = false;  // an occupation period: no group and no room
  long long dia = 0;       // 1 Monday .. 7 Sunday
  long long hora = 0;      // HORA of its time slot (1 for the template's first period)
  // GRUPOST, PROFT, AULAT and ASIGNOMT codes; empty when written without.
  std::string grupo, profesor, aula, asignatura;
};

class ImportarRun : public Ejecucion {
 public:
  // `preguntas`: how the user is asked whether to write a hollow result;
  // without, it is refused.
  explicit ImportarRun(std::filesystem::path directorio, Preguntas* preguntas = nullptr);

  std::string CursoDestino;  // the school year the new file declares

  // Tests for the ITACA file and SOLUC.DBF (ArchivoNoExiste with "No existe
  // archivo XML o Solución." when either is missing), then loads the document
  // (xml::XmlError or io::FileError when it cannot be read).
  void Preparar(const std::filesystem::path& archivo);
  // Tests, before anything is asked, for the tables the run reads: SOLUC.DBF
  // (ArchivoNoExiste as Preparar), and GRUPOST, PROFT, AULAT and ASIGNOMT
  // (RunError "Falta la tabla de trabajo …"), none a link nor held open by
  // another program.
  void ComprobarTablas() const;
  // The `curso` of the file's root, trimmed: where CursoDestino starts.
  std::string CursoDelArchivo() const;
  // The template recorded in the existing DIASHORAST.DBF (the one used when
  // the data went into Zarvelon), or the empty text.
  std::string PlantillaAnterior() const;

  // Ejecutar builds the new document and writes it with the rebuilt time
  // slots, under the locks of the working folder and of the result's for the
  // while (given a transaction, the result's folder's is taken when it is not
  // held yet). A hollow result is asked about where it is found, unless
  // Forzar: refused, it is ResultadoVacio, before either file is replaced.

  std::filesystem::path ArchivoResultado() const;
  // Every element written, classes first, in the order of SOLUC.
  const std::vector<SesionEscrita>& sesionesEscritas() const { return escritas_; }
  size_t horariosGrupo() const { return horariosGrupo_; }
  size_t horariosOcupacion() const { return horariosOcupacion_; }
  // The tables as this run read or rebuilt them (for the report).
  const dbf::Table* tabla(const std::string& nombre) const;

 private:
  // The run's parts, in the order Ejecutar takes them. The new document is
  // written as text, its root in place of the file's (DocXML stays as it was
  // read).
  void LeerTablas();        // the rebuilt DIASHORAST, SOLUC and the working tables it refers to
  xml::RootWriter NuevoCentro() const;  // the new root, with the school's fields and CursoDestino
  void EscribirHorariosGrupo(xml::RootWriter& centro);      // one element per class row of SOLUC
  void EscribirHorariosOcupacion(xml::RootWriter& centro);  // one element per task row
  void RechazarVacio();  // ResultadoVacio for a hollow result, unless Forzar or the user goes on
  void Guardar(trabajo::Transaccion& tx, const std::string& resultado);  // the result file and DIASHORAST.DBF, both or neither

  // What both walks over SOLUC share: whether a row is of the kind wanted and
  // has a day and an hour (reading its subject, task, day and hour into
  // `fila`); its fields for a notice; and a new element in `seccion` with the
  // template, day and clock times of the row's time slot (giving the slot's
  // HORA; its frame read into `fila`), or a notice and nothing when no slot
  // has its hour.
  struct Fila {
    // Views of the row (of `buffer` for a field that is not text, as
    // dbf::Table::readText gives them).
    std::string_view asig, tarea, grupo, prof, aula, marco;
    long long dia = 0;
    double hora = 0;
    std::string buffer[6];
  };
  bool exportable(dbf::RecNo r, bool deClase, Fila& fila);
  std::vector<std::pair<std::string, std::string>> datosFila(dbf::RecNo r) const;
  std::optional<long long> elementoEnTramo(xml::RootWriter& seccion, std::string_view nombre, dbf::RecNo r,
                                           bool deClase, Fila& fila);

  void ejecutar(trabajo::Transaccion& tx) override;
  void ComprobarAntes() const override;  // the ITACA file is not its own result
  std::optional<std::filesystem::path> CarpetaResultado() const override;
  // Reads a table of the working directory; a missing table, or one without
  // one of `campos`, is a RunError naming the file.
  dbf::Table leerTabla(const std::string& nombre, std::initializer_list<const char*> campos = {}) const;
  // The path of such a table, there and no link (RunError otherwise).
  std::filesystem::path tablaLegible(const std::string& nombre) const;
  // ArchivoNoExiste "No existe archivo XML o Solución." naming SOLUC.DBF when
  // it is not there.
  void ComprobarSoluc() const;

  // The time slot of a row's hour and frame (the hour's bits and MARCO's
  // first character) as an element begins with it: its three attributes
  // written once, and its HORA; nothing when no slot has them. Made as the
  // rows ask, for one run.
  struct TramoEscrito {
    std::string atributos;
    long long hora = 0;
  };
  std::unordered_map<std::string, std::optional<TramoEscrito>> tramos_;
  std::string claveTramo_;        // the key of the row at hand
  std::string plantillaEscrita_;  // the template's attribute, the same on every element
  std::string diasEscritos_[8];   // the day's attribute of days 1 to 7; [0] of any other
  // SOLUC as LeerTablas found it: the table and the places of its fields.
  struct CamposSoluc {
    const dbf::Table* tabla = nullptr;
    int asig = -1, tarea = -1, dia = -1, hora = -1, marco = -1, grupo = -1, prof = -1, aula = -1;
  } soluc_;
  std::vector<SesionEscrita> escritas_;
  size_t horariosGrupo_ = 0, horariosOcupacion_ = 0;
};

// The result file of the ITACA file `archivo`: "ResultadoZarvelon" and its
// name, beside it.
std::filesystem::path ResultadoDe(const std::filesystem::path& archivo);

// An ITACA file that is its own result (or a link to it), which the result
// would overwrite.
class MismoArchivoQueResultado : public RunError {
 public:
  using RunError::RunError;
};
// Throws MismoArchivoQueResultado when `archivo` is the same file as its
// result.
void ComprobarResultadoAparte(const std::filesystem::path& archivo);

}  // namespace zi
