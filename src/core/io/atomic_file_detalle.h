// What the file-replacing code shares with the commit of a run (transaccion):
// the few system calls both need, with the same behaviour on Linux and on
// Windows. Not for use outside the io layer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// Renames `desde` over `hasta`, written through to disk on Windows, where a
// read-only `hasta` stays read-only. Empty on success, else the reason.
std::optional<std::string> mover(const std::filesystem::path& desde, const std::filesystem::path& hasta);

// Makes the renames and new names in `dir` last (Linux; Windows writes them
// through already). Best effort.
void sincronizarCarpeta(const std::filesystem::path& dir);

// A second name for `desde` at `hasta` (a hard link), or a copy of it with its
// permission bits and owner where links are not possible. Empty on success,
// else the reason.
std::optional<std::string> enlazarOCopiar(const std::filesystem::path& desde, const std::filesystem::path& hasta);

// Removes a file, also a read-only one on Windows. Empty on success, else the
// reason; a file that is not there is no failure.
std::optional<std::string> borrar(const std::filesystem::path& p);

// Windows keeps the read-only attribute on the file, not on its name, and
// lifts it from a read-only file replaced by a rename (see mover): one that
// still has another name (a copy kept as a hard link) gets it back with
// marcarSoloLectura. Elsewhere the permission bits never change on a rename:
// soloLectura is false and marcarSoloLectura does nothing.
bool soloLectura(const std::filesystem::path& p);

#ifdef _WIN32
// The reason of a failed call of the Windows API (GetLastError()), in the same
// words as the C runtime's codes.
std::string razonWindows(unsigned long e);
#endif
void marcarSoloLectura(const std::filesystem::path& p);

}  // namespace zi::io::detalle
