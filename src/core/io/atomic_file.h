// Writing files so that a failure never leaves a half-written one: the bytes
// go to a temporary file in the target's directory (created exclusively and
// flushed to disk), which is then renamed over the target, written through to
// disk. Until the rename the old file is untouched, and no failure leaves the
// temporary file behind. Several files replaced all or none, as a run
// replaces its tables, go through trabajo/transaccion.h.
//
// A replaced file keeps what the file it replaces had: its permission bits,
// and its owner and group where the process may set them (on Windows, its
// read-only attribute). A read-only file is replaced like any other and stays
// read-only; a file holding private data at 0600 stays at 0600. The staged
// file has them before the rename, so the target never shows the new contents
// with other permissions, and an old file put back after a failed commit has
// its own again. A new file gets the system's default (0666 less the umask).
//
// A target that another program holds open is never replaced: the error says
// "Otro programa tiene abierto ARCHIVO: ciérrelo y vuelva a intentarlo." On
// Windows that is a file opened without sharing (as the host program opens
// its tables). Linux has no mandatory locks, so there a file counts as held
// open while another process, or another open file of this process, holds a
// lock on it (fcntl record lock or flock); a file merely open elsewhere is
// replaced as before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "io/error.h"

namespace zi::io {

// A file that cannot be read, written or replaced; the message names the file
// and gives the reason (razon).
class FileError : public Error {
 public:
  using Error::Error;
};

// What a file holds, handed over in pieces: the function calls `put` with each
// piece in order (a table passes its header and then its records a block at a
// time, without building the whole file in memory). `put` throws FileError
// when the piece cannot be written.
using Producer = std::function<void(const std::function<void(std::string_view)>& put)>;

// A temporary file written beside its target, removed on destruction unless
// committed.
class StagedFile {
 public:
  // Throws FileError. The file gets the permissions of the target it
  // replaces (see above), or `modo` when given: the permission bits, on
  // Windows read-only when they give no write permission.
  StagedFile(std::filesystem::path target, std::string_view bytes, std::optional<unsigned> modo = std::nullopt);
  // The same with the bytes a producer hands over. Throws FileError, or what
  // the producer throws; either way no temporary file is left.
  StagedFile(std::filesystem::path target, const Producer& contents, std::optional<unsigned> modo = std::nullopt);
  ~StagedFile();
  StagedFile(StagedFile&&) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  StagedFile& operator=(StagedFile&&) = delete;

  // Renames the temporary file over the target. Throws FileError, also when
  // another program holds the target open; the temporary file then goes when
  // this object does.
  void commit();
  const std::filesystem::path& target() const { return target_; }
  // The temporary file itself, and handing it over to whoever renames it
  // (the commit of a run, through its journal): it is then no longer removed
  // when this object goes.
  const std::filesystem::path& staged() const { return temp_; }
  void release() { done_ = true; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool done_ = false;
};

// Stages several files (target, bytes) at once, each on a thread of its own,
// and returns them in the same order. When any cannot be written, none is left
// staged and the FileError of the first such file, in order, is thrown.
std::vector<StagedFile> stageAll(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files);
std::vector<StagedFile> stageAll(const std::vector<std::pair<std::filesystem::path, Producer>>& files);

// The suffix of a staged file or a file kept aside: ".tmp-" and eight
// hexadecimal digits, new at every call; and whether `nombre` ends in one.
std::string sufijo();
bool tieneSufijo(const std::string& nombre);

// Writes one file through a temporary file and a rename. Throws FileError
// naming the file and the reason.
void writeAtomically(const std::filesystem::path& target, std::string_view bytes);

// Throws FileError "Otro programa tiene abierto ARCHIVO: ciérrelo y vuelva a
// intentarlo." when another program holds the file open (see above), so that
// a run can say so before it asks the user anything.
void comprobarLibre(const std::filesystem::path& p);

// Whether the file is read-only by its attribute (Windows), and giving it
// that attribute. Windows keeps it on the file, not on its name, and a rename
// over a read-only file lifts it: a file that still has another name (a copy
// kept as a hard link) gets it back with marcarSoloLectura. Elsewhere the
// permission bits never change on a rename: soloLectura is false and
// marcarSoloLectura does nothing.
bool soloLectura(const std::filesystem::path& p);
void marcarSoloLectura(const std::filesystem::path& p);

// Reads a whole file. Throws FileError naming the file and the reason, also
// when there is no memory to hold it or (on Windows) when another program
// holds it open without sharing.
std::string readAll(const std::filesystem::path& path);
// The same for no more than the first `maxBytes` bytes (the whole file when it
// is shorter), so that a huge file costs only what is asked for.
std::string readPrefix(const std::filesystem::path& path, std::uint64_t maxBytes);

// The machine's memory in bytes, to tell a file too big to hold before
// reading it; the largest number when the system does not say.
std::uint64_t memoriaFisica();

// The path in `dir` of the file called `name`, compared without regard to case
// when no file of exactly that name exists (a folder copied from another
// system may hold its names in lower case). Returns dir / name when none
// matches.
std::filesystem::path findFile(const std::filesystem::path& dir, const std::string& name);

// Whether two paths name the same folder: the same file when both exist,
// else the same path once links and "." and ".." are resolved (without regard
// to case on Windows). An empty path is the current folder.
bool mismaCarpeta(std::filesystem::path a, std::filesystem::path b);

}  // namespace zi::io
