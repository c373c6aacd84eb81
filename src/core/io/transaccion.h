// The files of a run replaced all together, so that nothing is lost whatever
// happens: one run at a time in a folder, a copy of what is replaced, and a
// journal that completes a replacement even when the process was killed
// half-way through it.
//
// What the tool keeps for itself in a folder lives in a sub-folder of its
// own, kCarpetaPropia, so that the host program sees nothing new beside its
// tables:
//   bloqueo     the lock file. A run holds an OS lock on it (flock on Linux,
//               LockFileEx on Windows) for as long as it lasts; the system
//               drops the lock when the process ends, however it ends.
//   pendiente   the files a run is staging, while it stages them.
//   diario      the journal of a commit: which staged file replaces which
//               file, and which stale index goes.
//   copias/AAAA-MM-DD_HHMMSS/   the files a run replaced, listed in its file
//               "contenido"; the last kCopiasGuardadas runs are kept.
//
// A commit goes like this. The staged files are on disk (flushed). The files
// they replace get a second name in a new copy folder (a hard link, so it
// costs nothing where the file system has them; a copy elsewhere). The
// journal is written, flushed with its folder: that is the commit point. Then
// the renames, the stale indexes removed, the journal removed. A run killed
// before the journal leaves every file as it was; one killed after it is
// completed by the next run or command (Recuperar), which renames every staged
// file still there over its target. Either way the folder then holds every old
// file or every new one, and no staged file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/atomic_file.h"

namespace zi::io {

inline constexpr const char* kCarpetaPropia = ".transzarvelonitaca";
inline constexpr std::size_t kCopiasGuardadas = 10;

// The tool's own sub-folder of `carpeta`, and the folder of its copies.
std::filesystem::path CarpetaPropia(const std::filesystem::path& carpeta);
std::filesystem::path CarpetaCopias(const std::filesystem::path& carpeta);

// The error of a folder another run holds.
class CarpetaOcupada : public FileError {
 public:
  using FileError::FileError;
};

// The lock of one folder, held while the object lives. Throws CarpetaOcupada with
// "Otra conversión está usando la carpeta CARPETA: ..." when another run
// (another process, or another lock of this one) holds it, and naming the
// folder and the reason when it cannot be locked. The folder itself must
// exist.
//
// A working folder is locked through the lock file of its own sub-folder,
// made when missing. Any other folder (the one a result file is written to,
// among the user's documents) is locked without putting anything in it: on
// Linux a lock on the folder itself, on Windows a named mutex of the system
// for the folder's full path, which the system also releases when the
// process ends.
class BloqueoCarpeta {
 public:
  enum class Forma { Trabajo, Otra };
  explicit BloqueoCarpeta(const std::filesystem::path& carpeta, Forma forma = Forma::Trabajo);
  ~BloqueoCarpeta();
  BloqueoCarpeta(BloqueoCarpeta&&) noexcept;
  BloqueoCarpeta(const BloqueoCarpeta&) = delete;
  BloqueoCarpeta& operator=(const BloqueoCarpeta&) = delete;
  BloqueoCarpeta& operator=(BloqueoCarpeta&&) = delete;

 private:
  std::intptr_t manejador_;  // a file descriptor, or a Windows handle (file or mutex)
  bool mutex_ = false;
};

// Finishes in `carpeta`, whose lock the caller holds, what a run killed while
// it committed left: the journal is completed and removed, and the staged
// files of ours that no journal names are removed (those of the files a
// killed run was staging, and any "*.DBF.tmp-…" or "*.MDX.tmp-…" beside the
// tables), with a copy folder left incomplete. Returns what it did, in
// sentences for the user (nothing when there was nothing to do). Throws
// FileError when a staged file cannot take its place (another program holds
// the target open, say): the journal stays for the next try.
std::vector<std::string> Recuperar(const std::filesystem::path& carpeta);

// The same taking the folder's lock for the while, for a command or a window
// that starts. A folder without the tool's sub-folder has nothing to finish
// and is left untouched. Throws FileError as BloqueoCarpeta and Recuperar.
std::vector<std::string> RecuperarCarpeta(const std::filesystem::path& carpeta);

// One set of files kept by a run.
struct CopiaGuardada {
  std::string nombre;                 // its folder's name, "AAAA-MM-DD_HHMMSS"
  std::filesystem::path carpeta;      // the folder
  std::string orden;                  // "exportar", "importar" or "restaurar"
  std::string origen;                 // the ITACA file of the run, or the set put back
  std::string fecha;                  // "DD/MM/AAAA HH:MM:SS"
  // Each file: its name in the folder and the path it was replaced at.
  std::vector<std::pair<std::string, std::filesystem::path>> archivos;
};

// The sets kept in `carpeta`, the oldest first. Folders that are not complete
// sets are left out.
std::vector<CopiaGuardada> ListarCopias(const std::filesystem::path& carpeta);

// What a run's commit did beyond replacing its files.
struct Confirmado {
  std::filesystem::path copia;  // the set keeping the replaced files; empty when none was replaced
  std::vector<std::string> recuperado;  // what the transaction's recovery found to finish (see Recuperar)
  std::vector<std::string> notas;  // indexes that could not be removed, and the like
};

// One run's replacement of files, under the lock of the working folder (and
// of the other folders it writes to).
class Transaccion {
 public:
  // Takes the locks of `trabajo` and of each of `otras` that is not the same
  // folder, then finishes what a killed run left (Recuperar). Throws as
  // BloqueoCarpeta and Recuperar.
  explicit Transaccion(std::filesystem::path trabajo, const std::vector<std::filesystem::path>& otras = {});
  ~Transaccion();

  // What the recovery at the start did (see Recuperar).
  const std::vector<std::string>& recuperado() const { return recuperado_; }

  // Notes the files about to be staged, so that the staged files of a run
  // killed while writing them are removed by the next one.
  void Preparar(const std::vector<std::filesystem::path>& destinos);

  // Replaces every target of `archivos` by its staged file, and removes each
  // of `indices` (stale indexes of the tables replaced) that exists: all or
  // nothing. The files replaced, and the indexes removed, are kept first in
  // a new copy set described by `orden` and `origen`; the oldest sets beyond
  // kCopiasGuardadas go. A target another program holds open stops it before
  // anything changes. Throws FileError naming the file that could not be
  // replaced, every file then as it was. An index that cannot be removed is
  // no failure: it is among the notes.
  Confirmado Confirmar(std::vector<StagedFile>& archivos, const std::vector<std::filesystem::path>& indices,
                       const std::string& orden, const std::string& origen);

  const std::filesystem::path& trabajo() const { return trabajo_; }

 private:
  std::filesystem::path trabajo_;
  std::vector<BloqueoCarpeta> bloqueos_;
  std::vector<std::string> recuperado_;
};

// Puts the files of `copia` back where they were replaced, through `tx` (the
// current files kept in a set of their own, as any run's), and removes the
// index beside each table put back unless the set holds it. Throws FileError
// when a file of the set cannot be read or put back; every file is then as
// it was.
Confirmado Restaurar(Transaccion& tx, const CopiaGuardada& copia);

}  // namespace zi::io
