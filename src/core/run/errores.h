// The errors of a run, of the one family of the core (io/error.h).
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "io/error.h"

namespace zi {

// A run that cannot go on: the message (UTF-8, ready to show) says what
// failed, on which file, and why. The data of the run stay in Windows-1252;
// a value that goes into a message is converted to UTF-8 there.
class RunError : public Error {
 public:
  using Error::Error;
};

// An input file does not exist: the ITACA file the user chose, or the
// solution table. The message is the tool's own; `ruta` is the file missing.
class ArchivoNoExiste : public RunError {
 public:
  ArchivoNoExiste(const std::string& mensaje, std::string ruta) : RunError(mensaje), ruta_(std::move(ruta)) {}
  const std::string& ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

// Runs `parte` of a run working on `archivo`: an error of the family goes on
// as it is; any other failure (no memory left, a fault of the program)
// becomes a RunError naming the file (io::mensajeInesperado).
template <class F>
void EnLaFamilia(const std::filesystem::path& archivo, F&& parte) {
  try {
    parte();
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw RunError(io::mensajeInesperado(e, archivo));
  }
}

// Throws RunError "No existe el directorio de trabajo DIR." when `dir` is
// not a folder.
inline void ComprobarDirectorio(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec))
    throw RunError("No existe el directorio de trabajo " + io::nombreArchivo(dir) + ".");
}

}  // namespace zi
