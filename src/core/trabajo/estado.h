// What the tool keeps of its own in a working folder, and the rules its names
// obey when they are read back.
//
// The tool's own sub-folder of a working folder, kCarpetaPropia, holds:
//   bloqueo      the lock file (trabajo/transaccion.h);
//   pendiente    the files a run is staging, while it stages them;
//   diario       the journal of a commit;
//   copias/N_AAAA-MM-DD_HHMMSS/   a set of the files a run replaced, N being
//                the set's number, one more than the newest set's, and the
//                date the one of the run, for people; its list is "contenido";
//   rechazado-AAAA-MM-DD_HHMMSS/  what was set aside as untrusted.
//
// Names, not paths. The working folder may be a shared folder where others can
// write, and may be copied or moved: what the tool writes in its state names
// every file by a bare name in one of two folders, told by a word:
//   "tablas"     the working folder itself;
//   "resultado"  the folder of importar's result (beside the ITACA file),
//                recorded once in the file that names it, as a path relative
//                to the working folder when both are on the same root (the
//                same drive or share, so that a share mounted under another
//                letter or path still leads to it), else as its full path.
// A name read back must be one of the tool's own for its folder (NombrePropio,
// NombrePreparado): anything else (a separator, "..", an absolute path, a
// drive letter, another name) makes the whole file that holds it untrusted,
// and nothing in it is obeyed.
//
// The small text files (pendiente, diario, contenido) are one record a line,
// its fields separated by tabs, each field as UTF-8 with '%', blanks, the
// control characters and DEL written "%XX"; the first line says what the file
// is and the last one is "fin".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zi::trabajo::estado {

inline constexpr const char* kBloqueo = "bloqueo";
inline constexpr const char* kPendiente = "pendiente";
inline constexpr const char* kDiario = "diario";
inline constexpr const char* kCopias = "copias";
inline constexpr const char* kContenido = "contenido";
inline constexpr std::string_view kRechazado = "rechazado-";
inline constexpr std::string_view kFin = "fin";

// The two folders a name of the state is in.
enum class Lugar { Tablas, Resultado };
const char* Palabra(Lugar lugar);                       // "tablas", "resultado"
std::optional<Lugar> LugarDe(std::string_view palabra);  // its reverse

// The name of importar's result begins with this; the ITACA file's name
// follows.
inline constexpr std::string_view kPrefijoResultado = "ResultadoZarvelon";

// Whether `nombre` is one the tool writes in `lugar`, a bare name (EsNombre,
// io/carpeta.h): in the working folder a working table, SOLUC.DBF and their
// indexes (".MDX"), whatever their case, and a result written there; in the
// result's folder a result, kPrefijoResultado and the ITACA file's name.
bool NombrePropio(std::string_view nombre, Lugar lugar);
// Whether `nombre` is such a name with a staged suffix (".tmp-" and eight
// hexadecimal digits).
bool NombrePreparado(std::string_view nombre, Lugar lugar);
// Whether the name is of a table or an index, with a staged suffix: what a
// killed run may have left in the working folder.
bool PreparadoDeTabla(std::string_view nombre);

// A set's name, "N_AAAA-MM-DD_HHMMSS", and its number N (nothing when the name
// is not one); a set being made has a staged suffix after it.
std::string NombreDeCopia(std::uint64_t numero, std::string_view fecha);
std::optional<std::uint64_t> NumeroDeCopia(std::string_view nombre);
bool CopiaPreparada(std::string_view nombre);

// The record files.
using Registro = std::vector<std::string>;
std::string Escribir(std::string_view cabecera, const std::vector<Registro>& registros);

struct Leido {
  std::vector<Registro> registros;
  std::vector<std::size_t> lineas;  // the line of each record, from 1
  bool completo = false;            // it ends in "fin"
  std::string fallo;                // why it is not such a file; empty when it is
};
// Reads a file written by Escribir. Line ends "\r\n", blanks at the end of a
// line and a last line without its line end are read as they were meant;
// a file that lost its last lines is read as far as it goes (a record cut
// in the middle left out), and says it is not complete. A first line that is not `cabecera`, or a line after "fin",
// is a failure.
Leido Leer(std::string_view texto, std::string_view cabecera);

// How the folder of the result is recorded, from the working folder (see
// above), and where it is once read back: nothing when the record is neither
// a relative path nor a full one.
std::string RegistroResultado(const std::filesystem::path& trabajo, const std::filesystem::path& resultado);
std::optional<std::filesystem::path> CarpetaResultado(const std::filesystem::path& trabajo, std::string_view registro);

// A full path, made of `p` and the current folder, with "." and ".." taken
// out as written (links are not looked at).
std::filesystem::path Absoluta(const std::filesystem::path& p);

}  // namespace zi::trabajo::estado
