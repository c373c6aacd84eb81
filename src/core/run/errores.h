// The errors of a run, of the one family of the core (io/error.h, where
// RunError and EnLaFamilia are, for the layers below the runs too).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "io/error.h"

namespace zi {

// An input file does not exist: the ITACA file the user chose, or the
// solution table. The message is the tool's own; `ruta` is the file missing.
class ArchivoNoExiste : public RunError {
 public:
  ArchivoNoExiste(const std::string& mensaje, std::string ruta) : RunError(mensaje), ruta_(std::move(ruta)) {}
  const std::string& ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

// "No existe el directorio de trabajo DIR.", the folder as the front end
// shows it.
inline std::string SinDirectorio(std::string_view ruta) {
  return "No existe el directorio de trabajo " + std::string(ruta) + ".";
}

// Throws RunError SinDirectorio when `dir` is not a folder.
inline void ComprobarDirectorio(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) throw RunError(SinDirectorio(io::nombreArchivo(dir)));
}

}  // namespace zi
