// The files of a run replaced all together, so that nothing is lost whatever
// happens: one run at a time in a folder, a copy of what is replaced, and a
// journal that completes a replacement even when the process was killed
// half-way through it. What the tool keeps for this in a working folder, and
// the rules it is read back by, are in io/estado.h; the copies, io/copias.h.
//
// A commit (Transaccion::Confirmar), step by step:
//   1. The staged files are on disk, flushed, beside their targets.
//   2. The files about to be replaced, and the stale indexes about to go, get
//      a second name (or a copy) in a new set under a staged name, and the
//      set's list is written and flushed.
//   3. The journal, "diario", is written through a staged file and a rename
//      and flushed with its folder. This is the commit point. It names, by
//      bare name in the working folder or the result's folder, which staged
//      file replaces which file, the result's last; which index goes; and the
//      set's final name.
//   4. The renames, in that order; the indexes removed; the set renamed.
//   5. The journal removed; the oldest sets beyond the number kept removed.
// A run killed before 3 changed nothing: the next command removes its staged
// files and its staged set. One killed after 3 is completed by the next
// command (Recuperar): every staged file still there replaces its target (one
// that is gone was renamed already), and so on. A rename that fails in 4 is
// undone, through a journal of its own, from the set; the result's rename is
// the last, so that no failure after it has anything to undo there. Either
// way the folders then hold every old file or every new one, nothing staged,
// and a set exactly when the run committed.
//
// Everything read back is checked before anything is done (io/estado.h): a
// journal, a list or a set that names anything but the tool's own files in
// its two folders, holds a link or cannot be read is set aside and said so,
// and nothing it names is touched. Nothing is opened through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/atomic_file.h"
#include "io/carpeta.h"
#include "io/copias.h"
#include "io/propia.h"

namespace zi::io {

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
// both made when missing; a link or a file where the sub-folder should be, or
// a link or a folder where the lock file should be, is set aside first (see
// apartado()). Any other folder (the one a result file is written to, among
// the user's documents) is locked without putting anything in it: on Linux a
// lock on the folder itself, on Windows a named mutex of the system for the
// folder's full path, which the system also releases when the process ends.
class BloqueoCarpeta {
 public:
  enum class Forma { Trabajo, Otra };
  explicit BloqueoCarpeta(const std::filesystem::path& carpeta, Forma forma = Forma::Trabajo);
  ~BloqueoCarpeta();
  BloqueoCarpeta(BloqueoCarpeta&&) noexcept;
  BloqueoCarpeta(const BloqueoCarpeta&) = delete;
  BloqueoCarpeta& operator=(const BloqueoCarpeta&) = delete;
  BloqueoCarpeta& operator=(BloqueoCarpeta&&) = delete;

  // What was set aside to take the lock, in sentences for the user.
  const std::vector<std::string>& apartado() const { return apartado_; }

 private:
  std::intptr_t manejador_ = -1;  // a file descriptor, or a Windows handle (file or mutex)
  bool mutex_ = false;
  std::vector<std::string> apartado_;
};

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

// What a run's commit did beyond replacing its files.
struct Confirmado {
  std::filesystem::path copia;  // the set keeping the replaced files; empty when none was replaced
  std::vector<std::string> recuperado;  // what the transaction's recovery found to finish (see Recuperar)
  std::vector<std::string> notas;  // indexes that could not be removed, and the like
};

// One run's replacement of files, under the lock of the working folder (and
// of the folder of its result, when it writes one elsewhere).
class Transaccion {
 public:
  // Takes the locks of `trabajo` and of `resultado` when it is another
  // folder, then finishes what a killed run left (Recuperar). Throws as
  // BloqueoCarpeta and Recuperar.
  explicit Transaccion(std::filesystem::path trabajo, std::optional<std::filesystem::path> resultado = {});
  ~Transaccion();

  // What was set aside and finished at the start (see Recuperar).
  const std::vector<std::string>& recuperado() const { return recuperado_; }

  // Takes the lock of `resultado` too, the folder of a result put back, when
  // it is not the working folder; a transaction writes to one such folder.
  // Throws as BloqueoCarpeta.
  void TomarResultado(const std::filesystem::path& resultado);

  // Notes the files about to be staged, so that the staged files of a run
  // killed while writing them are removed by the next one.
  void Preparar(const std::vector<std::filesystem::path>& destinos);

  // Replaces every target of `archivos` by its staged file, and removes each
  // of `indices` (stale indexes of the tables replaced) that exists: all or
  // nothing. The files replaced, and the indexes removed, are kept first in
  // a new copy set described by `orden` and `origen`; the oldest sets beyond
  // kCopiasGuardadas go. A target another program holds open, or that is a
  // link or a folder, stops it before anything changes. Throws FileError
  // naming the file that could not be replaced, every file then as it was.
  // An index that cannot be removed is no failure: it is among the notes.
  Confirmado Confirmar(std::vector<StagedFile>& archivos, const std::vector<std::filesystem::path>& indices,
                       const std::string& orden, const std::string& origen);

  const std::filesystem::path& trabajo() const { return trabajo_; }

 private:
  std::filesystem::path trabajo_;
  std::optional<std::filesystem::path> resultado_;
  std::vector<BloqueoCarpeta> bloqueos_;
  std::vector<std::string> recuperado_;
};

// Puts the files of `copia` back where they were replaced, through `tx` (the
// current files kept in a set of their own, as any run's), with the
// permission bits they had when they were kept, and removes the index beside
// each table put back unless the set holds it. A set with a result takes the
// lock of the result's folder first. Every file of the set is checked against
// its list before anything changes. Throws FileError when the set is damaged,
// or a file of it cannot be read or put back; every file is then as it was.
Confirmado Restaurar(Transaccion& tx, const CopiaGuardada& copia);

}  // namespace zi::io
