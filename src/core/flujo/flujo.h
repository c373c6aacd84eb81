// What happens between "the user asks for a conversion" and "the final box",
// once for every front end: the command line and the windows drive both
// directions, and the restore, through these functions, and supply only
// their dialogs and boxes (Interfaz).
//
// The order of a direction, and where it stops:
//   1. The working folder: missing, the front end may make it (FaltaDirectorio).
//   2. Its lock, taken for the whole run before anything is asked: another
//      run at work there is refused at once. What a killed run left is
//      finished or set aside then (Recuperado).
//   3. The checks that need no answer: importar's tables present (SOLUC.DBF
//      missing is "No existe archivo XML o Solución.", the flag -1), and no
//      table the run reads or replaces held open by another program.
//   4. The dialogs: importar's notice, the ITACA file (missing: the flag -1),
//      the template (the file's first for exportar; for importar the one of
//      DIASHORAST.DBF when the file has it, else its first), importar's
//      school year. Once importar knows its result file: the result's folder
//      locked, the file checked not to be its own result nor held open.
//   5. The run, with the hourglass. Its questions (the two of exportar, and
//      whether to write a hollow result, asked where the run finds it so
//      that "&Si" goes on with no second run) go to the front end, as
//      Preguntas.
//   6. The report, and the flag: 1 done, -1 an input file missing, 0
//      nothing done.
// Whatever stops it is handed to the front end once (FaltaArchivo, Rechazado
// or Error) and nothing has changed on disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "informe/informe.h"
#include "plantillas/plantillas.h"
#include "run/comprobacion.h"
#include "run/preguntas.h"
#include "trabajo/copias.h"
#include "trabajo/transaccion.h"

namespace zi::flujo {

enum class Direccion { Exportar, Importar };

// What the template dialog hands back.
struct Plantilla {
  EleccionPlantilla eleccion;
  std::string idioma;  // the language of the texts (Windows-1252: "VALENCIÁ" or "CASTELLANO")
};

// What a front end supplies. Every text is UTF-8, ready to show.
class Interfaz : public Preguntas {
 public:
  // The working folder is not a folder: the front end says so, and may
  // make it; true when it is there now.
  virtual bool FaltaDirectorio(const std::filesystem::path& dir) = 0;
  // What the start of the run finished or set aside (see trabajo::Recuperar).
  virtual void Recuperado(const std::vector<std::string>& frases) = 0;
  // A notice that only needs reading: importar's, before its file dialog.
  virtual void Avisar(const std::string& texto) = 0;
  // The ITACA file; empty when none was chosen.
  virtual std::filesystem::path ElegirArchivo() = 0;
  // The template, among those of `catalogo` (possibly none), `propuesta`
  // first, with `idioma` the current language. Nothing when none was
  // chosen: exportar then keeps the template it had, importar stops.
  virtual std::optional<Plantilla> ElegirPlantilla(Direccion direccion, const CatalogoPlantillas& catalogo,
                                                   const std::string& propuesta, const std::string& idioma) = 0;
  // The school year the result declares, `propuesto` (the file's) first.
  virtual std::string ElegirCurso(const std::string& propuesto) = 0;
  // The run is under way (true), or over (false).
  virtual void Trabajando(bool siONo) = 0;
  // An input file is missing: the tool's message and the file looked for.
  virtual void FaltaArchivo(const std::string& mensaje, const std::string& ruta) = 0;
  // A hollow result was refused: the check of the file, and the refusal.
  virtual void Rechazado(const ResultadoVacio& vacio, const Comprobacion& comprobacion) = 0;
  // Anything else that stops it.
  virtual void Error(const zi::Error& error) = 0;
};

// Where a direction starts from.
struct Opciones {
  std::filesystem::path trabajo;  // the working folder
  std::string idioma{kValencia};  // the language of the texts, as the front end holds it
  // exportar, a file without templates: the template kept from before.
  EleccionPlantilla anterior;
  bool forzar = false;           // write a hollow result without asking
  bool informeCompleto = true;   // exportar: the report with each group's assignments
};

// How a direction ended.
struct Fin {
  int transformado = 0;            // the host's flag: 1 done, -1 an input file missing, 0 nothing done
  std::optional<Informe> informe;  // the run's report, when it ended
  std::filesystem::path archivo;   // the ITACA file chosen
  std::optional<Plantilla> plantilla;  // the template chosen, when the dialog was shown and gave one
  std::string curso;               // importar: the school year declared
};

Fin Exportar(Interfaz& ui, const Opciones& opciones);
Fin Importar(Interfaz& ui, const Opciones& opciones);

// The restore: the sets kept in a working folder, one chosen, put back.
class InterfazRestaurar {
 public:
  virtual ~InterfazRestaurar() = default;
  virtual void Recuperado(const std::vector<std::string>& frases) = 0;
  // The set to put back among `copias` (the oldest first), or nothing.
  virtual std::optional<std::size_t> ElegirCopia(const std::vector<trabajo::CopiaGuardada>& copias) = 0;
  // Whether to go on with what is about to be replaced (Si to go on).
  virtual Respuesta Confirmar(const std::string& texto) = 0;
  virtual void Error(const zi::Error& error) = 0;
};

struct Restaurado {
  trabajo::CopiaGuardada copia;  // the set put back
  trabajo::Confirmado hecho;     // where what it replaced is kept
};

// Takes the working folder's lock, finishes what a killed run left, lists
// the sets and puts back the one chosen, once confirmed. Nothing when none
// was (or an error, handed to the front end, stopped it).
std::optional<Restaurado> Restaurar(InterfazRestaurar& ui, const std::filesystem::path& trabajo);

// The sets of a working folder, under its lock, after what a killed run left
// is finished (those sentences in `frases`). Throws zi::Error.
std::vector<trabajo::CopiaGuardada> Copias(const std::filesystem::path& trabajo, std::vector<std::string>& frases);

// The set the user named, by its number or its whole name; the newest made
// by exportar or importar when `nombre` is empty. Nothing when there is none.
std::optional<std::size_t> Buscar(const std::vector<trabajo::CopiaGuardada>& copias, const std::string& nombre);

// What the front ends say of a set: "N_FECHA  DD/MM/AAAA HH:MM:SS  antes de
// exportar centro.xml", its files on one line (a table by name, a result by
// its path), and after a restore, the lines that say what was done.
std::string Describir(const trabajo::CopiaGuardada& copia);
std::string QueGuarda(const trabajo::CopiaGuardada& copia);  // "antes de exportar centro.xml"
std::string Archivos(const trabajo::CopiaGuardada& copia);
std::vector<std::string> TextoRestaurado(const Restaurado& r);
// The question before a restore.
std::string PreguntaRestaurar(const trabajo::CopiaGuardada& copia);

}  // namespace zi::flujo
