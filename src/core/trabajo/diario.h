// The journal of a commit, and the recovery that completes one a killed run
// left (trabajo/transaccion.h tells the commit's steps).
//
// The journal, "diario" in the tool's own folder, is a record file
// (trabajo/estado.h) of steps, each naming files by bare name in the working
// folder or the result's:
//   resultado  R           where the result's folder is, when a step is there
//   mover      LUGAR P N   the staged file P (N and a staged suffix) replaces N
//   borrar     tablas N    N goes (a stale index; an undo's new table)
//   copia      P N         the staged set P (N and a staged suffix) becomes the set N
// Read back, a journal is obeyed only when every record is one of these, every
// name is the tool's own for its folder, and every staged file it names is a
// file (or is gone: renamed already) and every staged set a folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/carpeta.h"
#include "trabajo/estado.h"

namespace zi::trabajo {

// Finishes in `carpeta`, whose lock the caller holds, what a run killed while
// it committed left: the journal is completed and removed; the staged files
// of ours that no journal names are removed (those a killed run was staging,
// and any "*.DBF.tmp-…" or "*.MDX.tmp-…" beside the tables), and so are
// staged sets. A journal, a list or a set that cannot be trusted is set aside
// instead. `bloqueadas` are the other folders the caller holds the lock of;
// any other folder of a result is locked for the while. Returns what it did,
// in sentences for the user (nothing when there was nothing to do). Throws
// FileError when a staged file cannot take its place (another program holds
// the target open, say): the journal stays for the next try.
std::vector<std::string> Recuperar(const std::filesystem::path& carpeta,
                                   const std::vector<std::filesystem::path>& bloqueadas = {});

// The same taking the folder's lock for the while, for a command or a window
// that starts. A folder without the tool's sub-folder has nothing to finish
// and is left untouched. Throws FileError as BloqueoCarpeta and Recuperar.
std::vector<std::string> RecuperarCarpeta(const std::filesystem::path& carpeta);

// What the commit and the recovery share. Not for use outside this layer.
namespace diario {

inline constexpr std::string_view kCabeceraDiario = "TransZarvelonItaca diario 2";
inline constexpr std::string_view kCabeceraPendiente = "TransZarvelonItaca pendiente 2";

// Whether `preparado` is `nombre` with a staged suffix.
bool EsPreparadoDe(std::string_view preparado, std::string_view nombre);

// The folders a commit or a recovery works in, open.
struct Carpetas {
  const io::Carpeta& trabajo;
  const io::Carpeta& propia;
  const io::Carpeta* resultado = nullptr;  // when the journal names it and it is there
  const io::Carpeta* copias = nullptr;
  const io::Carpeta* en(estado::Lugar l) const { return l == estado::Lugar::Tablas ? &trabajo : resultado; }
};

struct Paso {
  enum Tipo { Mover, Borrar, Copia } tipo;
  estado::Lugar lugar = estado::Lugar::Tablas;  // Mover, Borrar
  std::string desde, hasta;  // Mover: desde over hasta. Borrar: hasta goes. Copia: the set desde becomes hasta.
};

struct Diario {
  std::optional<std::string> resultado;  // how the result's folder is recorded
  std::vector<Paso> pasos;
};

std::vector<estado::Registro> RegistrosDe(const Diario& d);
// Why a record naming `n` cannot be trusted, in words.
std::string Nombra(const std::string& n);
// The steps of a journal read back into `d`, or why it cannot be trusted.
std::string Interpretar(const estado::Leido& l, Diario& d);
// Why the files a journal renames cannot be trusted (empty when they can).
std::string ComprobarArchivos(const Diario& d, const Carpetas& c);
// Takes one step. A staged file or set no longer there was renamed already,
// and so was one whose folder is gone. Throws FileError when a rename fails;
// a file that cannot be removed is among `notas`.
void Dar(const Paso& p, const Carpetas& c, std::vector<std::string>& notas);
// Every step in order, then the folders they touched flushed.
void Completar(const std::vector<Paso>& pasos, const Carpetas& c, std::vector<std::string>& notas);
// Opens the folder of sets of `propia`, made when `crear`; a closed Carpeta
// when there is none. Throws FileError when its name is taken by anything else.
io::Carpeta AbrirCopias(const io::Carpeta& propia, bool crear);

}  // namespace diario
}  // namespace zi::trabajo
