// The few calls of the operating system the file layer needs beyond
// std::filesystem, with one behaviour on Linux and on Windows. Each system
// has one file, sistema_posix.cpp or sistema_windows.cpp, chosen by CMake; the
// folders of io/carpeta.h are written there too. Not for use outside the io
// layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace zi::io::sistema {

// Creates `p`, which must not exist yet (nor a link of that name), for
// writing. It gets what the file `modelo` has when that is a file (its
// permission bits, and its owner and group where the process may set them),
// or the permission bits `modo` when given, else the system's default.
// Null with errno set when it cannot be created.
std::FILE* CrearNuevo(const std::filesystem::path& p, const std::filesystem::path& modelo,
                      std::optional<unsigned> modo);
// Opens `p` for reading; null with errno set when it cannot be opened.
std::FILE* AbrirParaLeer(const std::filesystem::path& p);
// The reason, as an errno value, that `p` could not be opened, from the one
// the C runtime gave.
int MotivoAlAbrir(const std::filesystem::path& p, int err);
// Flushes a file written through `f` to disk.
bool ADisco(std::FILE* f);

// Renames `desde` over `hasta`, written through to disk; on Windows a
// read-only `hasta` stays read-only.
std::error_code Mover(const std::filesystem::path& desde, const std::filesystem::path& hasta);
// Whether another program holds the file open against what is asked: reading
// it (`paraLeer`), or replacing it. Windows refuses both to a file opened
// without sharing, as the host program opens its tables. Linux has no
// mandatory locks: there a lock another process (or another open file of
// this one) holds on the file counts as holding it open.
bool AbiertoEnOtro(const std::filesystem::path& p, bool paraLeer = false);
// Makes the names made, renamed and removed in `dir` last (Linux; Windows
// writes them through already). Best effort.
void SincronizarCarpeta(const std::filesystem::path& dir);
// Removes a file, a read-only one too. A file that is not there is no failure.
std::error_code Borrar(const std::filesystem::path& p);

// Windows keeps the read-only attribute on the file, not on its name, and a
// rename over a read-only file lifts it: a file that still has another name
// (a copy kept as a hard link) gets it back with MarcarSoloLectura. Elsewhere
// the permission bits never change on a rename: SoloLectura is false and
// MarcarSoloLectura does nothing.
bool SoloLectura(const std::filesystem::path& p);
void MarcarSoloLectura(const std::filesystem::path& p);
// Hides a folder of the tool's own from the user's view (Windows).
void Ocultar(const std::filesystem::path& p);

// The characters no bare name holds: the separators of a path (and on
// Windows the ':' of a drive or a stream), and NUL.
extern const std::string_view kFueraDeNombre;

// The machine's memory in bytes; the largest number when the system does not say.
std::uint64_t MemoriaFisica();
// Whether two full, resolved paths are the same path: letter case aside on
// Windows.
bool MismaRuta(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zi::io::sistema
