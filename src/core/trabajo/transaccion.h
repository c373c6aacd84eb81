// The files of a run replaced all together, so that nothing is lost whatever
// happens: one run at a time in a folder (trabajo/bloqueo.h), a copy of what
// is replaced (trabajo/copias.h), and a journal that completes a replacement
// even when the process was killed half-way through it (trabajo/diario.h).
// What the tool keeps for this in a working folder, and the rules it is read
// back by, are in trabajo/estado.h.
//
// A commit (Transaccion::Confirmar), phase by phase:
//   1. Situar: each target by name in the working folder or the result's, the
//      result last; a target held open, a folder or a link stops it here.
//   2. GuardarLoReemplazado: the files about to be replaced, and the stale
//      indexes about to go, get a second name (or a copy) in a new set under
//      a staged name, with its list, all flushed.
//   3. EscribirDiario: the journal, the commit point.
//   4. Renombrar: the staged files over their targets, in the journal's order
//      (undone from the set, through a journal of its own, when one fails).
//   5. Terminar: the indexes removed, the set given its name, the journal and
//      the list of staged files removed, the oldest sets beyond those kept.
//
// What holds on disk, whenever the process stops:
//   I1. Until the journal exists every target is as it was. Whatever else is
//       there (staged files, a staged set) bears a staged suffix, and the
//       next command removes it.
//   I2. A journal exists only complete: it is written under another name,
//       flushed, renamed, and its folder flushed. So when it is there, every
//       staged file it names is complete and on disk, and so is the set of
//       what they replace, under its staged name.
//   I3. Every step of a journal can be taken again: a staged file that is
//       gone was renamed, a staged set that is gone was given its name. The
//       next command (Recuperar) takes them all and removes the journal.
//   I4. The result's folder is the only one outside the working folder, and
//       its one rename comes last: an undo never has anything to do there.
//   I5. A set has its final name only once every rename of its run is done:
//       a set under a final name is always one whose run committed.
// So the folders hold every old file or every new one, nothing staged, and a
// set exactly when the run committed.
//
// Everything read back is checked before anything is done (trabajo/estado.h):
// a journal, a list or a set that names anything but the tool's own files in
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
#include "trabajo/bloqueo.h"
#include "trabajo/copias.h"
#include "trabajo/diario.h"
#include "trabajo/propia.h"

namespace zi::trabajo {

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
  Confirmado Confirmar(std::vector<io::StagedFile>& archivos, const std::vector<std::filesystem::path>& indices,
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

}  // namespace zi::trabajo
