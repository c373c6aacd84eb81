// What the file-replacing code shares with the rest of the io layer (the
// folders of io/carpeta.h, the commit of io/transaccion.h):
// the few system calls both need, with the same behaviour on Linux and on
// Windows. Not for use outside the io layer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "io/atomic_file.h"

namespace zi::io::detalle {

// The suffix of a staged file or a file kept aside: ".tmp-" and eight
// hexadecimal digits, new at every call.
std::string sufijo();
// Whether `nombre` ends in such a suffix.
bool tieneSufijo(const std::string& nombre);

// Whether another program holds the file open (see atomic_file.h), and the
// error that says so.
bool abiertoEnOtro(const std::filesystem::path& p);
FileError abiertoPorOtro(const std::filesystem::path& p);

// Removes a file, also a read-only one on Windows. Empty on success, else the
// reason; a file that is not there is no failure.
std::optional<std::string> borrar(const std::filesystem::path& p);

// Windows keeps the read-only attribute on the file, not on its name, and
// lifts it from a read-only file replaced by a rename (see moverConservando): one that
// still has another name (a copy kept as a hard link) gets it back with
// marcarSoloLectura. Elsewhere the permission bits never change on a rename:
// soloLectura is false and marcarSoloLectura does nothing.
bool soloLectura(const std::filesystem::path& p);

#ifdef _WIN32
// The reason of a failed call of the Windows API (GetLastError()), in the same
// words as the C runtime's codes; and the error itself, as such a code where
// there is one.
std::string razonWindows(unsigned long e);
std::error_code errorWindows(unsigned long e);
// MoveFileExW of `desde` over `hasta`, written through, the file in its place
// read-only when `hasta` was. False with the error left as the last one.
bool moverConservando(const std::filesystem::path& desde, const std::filesystem::path& hasta);
#endif
void marcarSoloLectura(const std::filesystem::path& p);

}  // namespace zi::io::detalle
