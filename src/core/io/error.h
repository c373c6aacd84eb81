// The one family of errors of the core, and the words for the system's reasons.
//
// Whatever stops a run is a zi::Error, or one of its kinds (io::FileError,
// dbf::DbfError, xml::XmlError, RunError). Its message is Spanish, in UTF-8 and
// ready to show: it names the file it is about and, where there is one, the
// row, field or line, and says why. A front end catches zi::Error and shows
// what(); it never has to translate or guess an encoding. Each layer throws
// its own kind; EnLaFamilia turns a failure of another kind into it.
//
// No English text of the standard library or of the operating system reaches
// a message: the reason of a failed system call comes from razon(), and a
// failure of another kind (no memory left, a fault of the program itself) is
// turned into the family's error by mensajeInesperado() where the file being
// worked on is known.
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace zi {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run that cannot go on: the message (UTF-8, ready to show) says what
// failed, on which file, and why. The data of the run stay in Windows-1252;
// a value that goes into a message is converted to UTF-8 there.
class RunError : public Error {
 public:
  using Error::Error;
};

namespace io {

// The path as UTF-8 text, for messages.
std::string nombreArchivo(const std::filesystem::path& path);

// The path named by UTF-8 text (a command-line argument, a name put together
// in the code): its reverse. A std::string given to std::filesystem::path is
// read in the ANSI code page on Windows, so every path made from text is made
// here. Elsewhere the bytes are the name as they stand.
std::filesystem::path rutaDeUtf8(const std::string& texto);

// The reason of a failed file operation, in the words the user reads: every
// code of the system has a Spanish text (an unknown one says its number).
std::string razon(std::error_code ec);
std::string razon(int err);  // an errno value; 0 reads as an input/output error

// The message for a failure that is not of the family, caught while working
// on `archivo`: "ARCHIVO: no hay memoria suficiente ..." for std::bad_alloc,
// the reason of a std::system_error, else a fault of the program.
std::string mensajeInesperado(const std::exception& e, const std::filesystem::path& archivo);

}  // namespace io

// Runs `parte`, working on `archivo`, and gives back what it gives: an error
// of the family goes on as it is; any other failure (no memory left, a fault
// of the program) becomes an E naming the file (io::mensajeInesperado). E is
// the kind of the layer that calls it: dbf::DbfError, xml::XmlError, or a
// RunError for the runs and the front ends.
template <class E = RunError, class F>
decltype(auto) EnLaFamilia(const std::filesystem::path& archivo, F&& parte) {
  try {
    return std::forward<F>(parte)();
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw E(io::mensajeInesperado(e, archivo));
  }
}

}  // namespace zi
