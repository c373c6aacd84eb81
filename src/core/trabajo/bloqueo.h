// The lock of a folder: one run at a time in a working folder, and in the
// folder of importar's result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "io/atomic_file.h"

namespace zi::trabajo {

// The error of a folder another run holds.
class CarpetaOcupada : public io::FileError {
 public:
  using io::FileError::FileError;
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

}  // namespace zi::trabajo
