// A folder the tool works in, and the entries in it worked on by name only,
// never through a link.
//
// The tool keeps its own state in the working folder, which is often a shared
// folder (a network drive of the school, C:\ZTEMP on a shared machine) where
// other people can write: any name there may have been replaced by a link to a
// file anywhere, or by a folder. A Carpeta is a folder opened once. Every
// operation takes a bare name in it, never a path, and none follows a link: an
// entry that is a link is seen as one (Tipo::Enlace), and opening, reading or
// creating through one fails with kEsEnlace.
//
// On Linux the folder is a descriptor and every call is made relative to it
// (openat, renameat, ... with O_NOFOLLOW), so that the folder meant is the one
// used even when its name is replaced meanwhile. On Windows it is a handle held
// open without delete sharing, so that the folder can be neither renamed nor
// removed while it is held, and an entry that is a reparse point (a symbolic
// link, a junction) is told by its attributes and opened as the reparse point
// itself, never as what it points to.
//
// Every call but Abrir reports failure by its error code (empty on success,
// the system's own reason otherwise, razon() words it): the caller knows what
// the name means and words the message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zi::io {

// The error of an entry that is a link where a file or a folder was expected.
inline constexpr std::errc kEsEnlace = std::errc::too_many_symbolic_link_levels;

class Carpeta {
 public:
  // Enlace: a symbolic link, or on Windows any reparse point (a junction...).
  // Otro: a device, a pipe...
  enum class Tipo { Ninguno, Archivo, Carpeta, Enlace, Otro };

  struct Entrada {
    Tipo tipo = Tipo::Ninguno;
    std::uint64_t tamano = 0;
    // The permission bits (on Windows 0444 for a read-only file, else 0666).
    unsigned modo = 0;
  };

  Carpeta() = default;
  ~Carpeta();
  Carpeta(Carpeta&&) noexcept;
  Carpeta& operator=(Carpeta&&) noexcept;
  Carpeta(const Carpeta&) = delete;
  Carpeta& operator=(const Carpeta&) = delete;

  // Opens the folder at `ruta`, following the links in it: the user named it.
  // Throws FileError naming it and the reason.
  static Carpeta Abrir(const std::filesystem::path& ruta);

  bool abierta() const { return manejador_ != -1; }
  const std::filesystem::path& ruta() const { return ruta_; }
  // The path of an entry, for messages and for the calls that need one.
  std::filesystem::path operator/(const std::string& nombre) const;

  // What `nombre` is, without following it; Tipo::Ninguno when it is not
  // there (or cannot be looked at).
  Entrada ver(const std::string& nombre) const;
  // The names in the folder, "." and ".." left out; empty when it cannot be read.
  std::vector<std::string> nombres() const;

  // Opens the sub-folder `nombre` into `sub`: kEsEnlace for a link,
  // not_a_directory for anything else that is not a folder.
  std::error_code abrir(const std::string& nombre, Carpeta& sub) const;
  // Makes the sub-folder `nombre`; file_exists when the name is taken.
  std::error_code crearCarpeta(const std::string& nombre) const;

  // Reads the whole of the file `nombre`: kEsEnlace for a link,
  // is_a_directory for a folder, invalid_seek for anything else that is not a
  // file, file_too_large when it holds more than `maximo` bytes.
  std::error_code leer(const std::string& nombre, std::string& bytes, std::uint64_t maximo = UINT64_MAX) const;
  // Makes the new file `nombre` (a name already taken, a link included, is
  // file_exists) with `bytes`, flushed to disk. Its permission bits are `modo`
  // when given (on Windows, read-only when it gives no write permission),
  // else the system's default for a new file. Nothing is left when it fails.
  std::error_code crear(const std::string& nombre, std::string_view bytes, std::optional<unsigned> modo = std::nullopt) const;

  // Renames `desde` over `hasta` in `otra` (the same folder or another one on
  // the same disk); a link is renamed as the link it is.
  std::error_code renombrar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const;
  // A second name `hasta` in `otra` for the file `desde` (a hard link); a
  // link is never followed.
  std::error_code enlazar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const;
  // Removes the entry `nombre` that is not a folder (a link goes as the link
  // it is; a read-only file too, on Windows). A name that is not there is
  // no failure.
  std::error_code borrar(const std::string& nombre) const;
  // Removes the empty sub-folder `nombre` (or the link of that name).
  std::error_code borrarCarpeta(const std::string& nombre) const;

  // Makes the names made, renamed and removed in the folder last (Linux;
  // Windows writes them through already). Best effort.
  void sincronizar() const;
  // Hides the entry `nombre` from the user's view, as a folder of the tool's
  // own is (Windows; elsewhere nothing). Best effort.
  void ocultar(const std::string& nombre) const;

  // Takes, without waiting, the exclusive lock of the file `nombre`, made
  // when missing, and keeps it open in `manejador` (a descriptor or a
  // Windows handle): operation_would_block when another holds it. SoltarBloqueo drops
  // it; so does the end of the process, however it ends.
  std::error_code bloquear(const std::string& nombre, std::intptr_t& manejador) const;
  static void SoltarBloqueo(std::intptr_t manejador);
  // Takes, without waiting, an exclusive lock of the folder itself, putting
  // nothing in it: on Linux a lock of the folder, on Windows a named mutex of
  // the system for its full path. operation_would_block when another holds
  // it; SoltarBloqueoCarpeta drops it, and so does the end of the process.
  std::error_code bloquearse(std::intptr_t& manejador) const;
  static void SoltarBloqueoCarpeta(std::intptr_t manejador);

 private:
  std::intptr_t manejador_ = -1;  // a descriptor, or a Windows handle
  std::filesystem::path ruta_;
};

// Whether `nombre` is a bare name of this system, as the calls of a Carpeta
// take it: not empty, not "." or "..", no longer than 1024 bytes, with no
// separator (nor, on Windows, a drive's or stream's ':') and no NUL.
bool EsNombre(std::string_view nombre);

// Removes the sub-folder `nombre` of `padre` and what it holds, never
// descending through a link (a link in it goes as the link it is). Best
// effort, and to a limited depth.
void QuitarArbol(const Carpeta& padre, const std::string& nombre);

}  // namespace zi::io
