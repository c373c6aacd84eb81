// The folder of io/carpeta.h on Linux and other POSIX systems: a descriptor
// of the folder, and every call relative to it, never following a link.
#include "io/carpeta.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <utility>

#include "io/atomic_file.h"

namespace zi::io {
namespace fs = std::filesystem;

namespace {

// A Carpeta's handle on this system is a file descriptor kept in an intptr_t; this narrows it back
// to int, and -1 stays -1.
int fd(std::intptr_t m) { return static_cast<int>(m); }

// Opens `nombre` in `dir` without following a link; for a link the reason
// is ELOOP whatever the flags (O_NOFOLLOW with O_DIRECTORY may say ENOTDIR).
int abrirSinEnlace(int dir, const std::string& nombre, int flags, mode_t modo = 0) {
  // O_NOFOLLOW makes opening a link in the last position fail; O_CLOEXEC keeps the descriptor out
  // of child programs; O_NOCTTY keeps a terminal found under the name from becoming the
  // controlling terminal.
  const int f = ::openat(dir, nombre.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, modo);
  if (f >= 0) return f;
  const int err = errno;
  struct stat st{};
  // errno is saved before fstatat can overwrite it, and the reason becomes ELOOP only when the
  // entry really is a link: a plain file opened with O_DIRECTORY keeps ENOTDIR.
  if ((err == ELOOP || err == ENOTDIR || err == ENXIO) && ::fstatat(dir, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    errno = ELOOP;
  else
    errno = err;
  return -1;
}

// Generic category, so that a caller can compare the result with std::errc values such as
// kEsEnlace.
std::error_code de(int err) { return std::error_code(err, std::generic_category()); }
std::error_code ultimo() { return de(errno); }
// The reason comes in as an argument, read before close runs, because close may change errno.
std::error_code cerrarCon(int f, int err) {
  ::close(f);
  return de(err);
}

}  // namespace

Carpeta::~Carpeta() {
  if (manejador_ != -1) ::close(fd(manejador_));
}

// The source is left at -1, so its destructor closes nothing.
Carpeta::Carpeta(Carpeta&& o) noexcept : manejador_(std::exchange(o.manejador_, -1)), ruta_(std::move(o.ruta_)) {}

Carpeta& Carpeta::operator=(Carpeta&& o) noexcept {
  // Without this check a self-move would close the descriptor it then keeps.
  if (this != &o) {
    if (manejador_ != -1) ::close(fd(manejador_));
    manejador_ = std::exchange(o.manejador_, -1);
    ruta_ = std::move(o.ruta_);
  }
  return *this;
}

Carpeta Carpeta::Abrir(const fs::path& ruta) {
  // An empty path means the current folder.
  const int f = ::open(ruta.empty() ? "." : ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) throw FileError("No se puede abrir la carpeta " + nombreArchivo(ruta) + ": " + razon(errno));
  Carpeta c;
  c.manejador_ = f;
  c.ruta_ = ruta;
  return c;
}

fs::path Carpeta::operator/(const std::string& nombre) const { return ruta_ / rutaDeUtf8(nombre); }

Carpeta::Entrada Carpeta::ver(const std::string& nombre) const {
  struct stat st{};
  Entrada e;
  if (::fstatat(fd(manejador_), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
  e.tipo = S_ISREG(st.st_mode)   ? Tipo::Archivo
           : S_ISDIR(st.st_mode) ? Tipo::Carpeta
           : S_ISLNK(st.st_mode) ? Tipo::Enlace
                                 : Tipo::Otro;
  e.tamano = static_cast<std::uint64_t>(st.st_size);
  // Keeps the permission bits and setuid, setgid and sticky, dropping the type: 0100644 gives
  // 0644.
  e.modo = st.st_mode & 07777;
  return e;
}

std::vector<std::string> Carpeta::nombres() const {
  std::vector<std::string> r;
  // A second descriptor of the same folder, since closedir closes the descriptor fdopendir was
  // given and manejador_ must stay open.
  const int f = ::openat(fd(manejador_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) return r;
  DIR* d = ::fdopendir(f);
  if (!d) {
    ::close(f);
    return r;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") r.push_back(n);
  }
  ::closedir(d);
  return r;
}

std::error_code Carpeta::abrir(const std::string& nombre, Carpeta& sub) const {
  const int f = abrirSinEnlace(fd(manejador_), nombre, O_RDONLY | O_DIRECTORY);
  if (f < 0) return ultimo();
  // Assigning a fresh Carpeta closes whatever `sub` held before; on failure `sub` is left as it
  // was.
  sub = Carpeta();
  sub.manejador_ = f;
  sub.ruta_ = *this / nombre;
  return {};
}

std::error_code Carpeta::crearCarpeta(const std::string& nombre) const {
  return ::mkdirat(fd(manejador_), nombre.c_str(), 0777) == 0 ? std::error_code() : ultimo();
}

std::error_code Carpeta::leer(const std::string& nombre, std::string& bytes, std::uint64_t maximo) const {
  // Not blocking on a pipe put there in place of a file.
  const int f = abrirSinEnlace(fd(manejador_), nombre, O_RDONLY | O_NONBLOCK);
  if (f < 0) return ultimo();
  struct stat st{};
  // The checks look at the file actually opened, not at the name, which may have been replaced
  // meanwhile.
  if (::fstat(f, &st) != 0) return cerrarCon(f, errno);
  if (S_ISDIR(st.st_mode)) return cerrarCon(f, EISDIR);
  if (!S_ISREG(st.st_mode)) return cerrarCon(f, ESPIPE);
  if (static_cast<std::uint64_t>(st.st_size) > maximo) return cerrarCon(f, EFBIG);
  bytes.clear();
  try {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {
      const ssize_t n = ::read(f, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return cerrarCon(f, errno);
      }
      if (n == 0) break;
      // Checked again while reading because the file may grow after fstat: with maximo 100 and
      // st_size 90, a file grown to 150 bytes gives EFBIG.
      if (bytes.size() + static_cast<std::size_t>(n) > maximo) return cerrarCon(f, EFBIG);
      bytes.append(buf, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return cerrarCon(f, ENOMEM);
  } catch (const std::length_error&) {
    return cerrarCon(f, EFBIG);
  }
  ::close(f);
  return {};
}

std::error_code Carpeta::crear(const std::string& nombre, std::string_view bytes, std::optional<unsigned> modo) const {
  // With `modo` the file starts at 0600 and fchmod then sets exactly modo & 0777, whatever the
  // umask; without it the umask applies to 0666.
  const int f = abrirSinEnlace(fd(manejador_), nombre, O_WRONLY | O_CREAT | O_EXCL, modo ? 0600 : 0666);
  if (f < 0) return ultimo();
  int err = 0;
  for (std::size_t hecho = 0; hecho < bytes.size() && !err;) {
    // pwrite at the count already written, looping over short writes and over EINTR.
    const ssize_t n = ::pwrite(f, bytes.data() + hecho, bytes.size() - hecho, static_cast<off_t>(hecho));
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) hecho += static_cast<std::size_t>(n);
  }
  if (!err && modo && ::fchmod(f, static_cast<mode_t>(*modo & 0777)) != 0) err = errno;
  if (!err && ::fsync(f) != 0) err = errno;
  if (::close(f) != 0 && !err) err = errno;
  // Any failure unlinks the new name, so no partial file stays.
  if (err) ::unlinkat(fd(manejador_), nombre.c_str(), 0);
  return err ? de(err) : std::error_code();
}

std::error_code Carpeta::renombrar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const {
  // renameat between two folder descriptors; both must be on the same file system.
  return ::renameat(fd(manejador_), desde.c_str(), fd(otra.manejador_), hasta.c_str()) == 0 ? std::error_code()
                                                                                              : ultimo();
}

std::error_code Carpeta::enlazar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const {
  // Without AT_SYMLINK_FOLLOW: a link would be linked as itself.
  return ::linkat(fd(manejador_), desde.c_str(), fd(otra.manejador_), hasta.c_str(), 0) == 0 ? std::error_code()
                                                                                              : ultimo();
}

std::error_code Carpeta::borrar(const std::string& nombre) const {
  // A name already gone counts as removed.
  if (::unlinkat(fd(manejador_), nombre.c_str(), 0) == 0 || errno == ENOENT) return {};
  return ultimo();
}

std::error_code Carpeta::borrarCarpeta(const std::string& nombre) const {
  if (::unlinkat(fd(manejador_), nombre.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
  if (errno == ENOTDIR) return borrar(nombre);  // a link of that name
  return ultimo();
}

// fsync of the folder's descriptor makes its entries last; its result is ignored.
void Carpeta::sincronizar() const { ::fsync(fd(manejador_)); }

std::error_code Carpeta::bloquear(const std::string& nombre, std::intptr_t& manejador) const {
  // O_NONBLOCK so that a pipe put there under the name does not block the open.
  const int f = abrirSinEnlace(fd(manejador_), nombre, O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (f < 0) return ultimo();
  struct stat st{};
  if (::fstat(f, &st) != 0) return cerrarCon(f, errno);
  if (!S_ISREG(st.st_mode)) return cerrarCon(f, ESPIPE);
  // LOCK_NB fails at once with EWOULDBLOCK, which compares equal to operation_would_block; the
  // lock belongs to this open, so another open of the same file in this process also conflicts.
  if (::flock(f, LOCK_EX | LOCK_NB) != 0) return cerrarCon(f, errno);
  // The caller now owns the descriptor and the lock with it, until SoltarBloqueo.
  manejador = f;
  return {};
}

void Carpeta::SoltarBloqueo(std::intptr_t manejador) {
  if (manejador != -1) ::close(fd(manejador));  // the lock goes with the descriptor
}

std::error_code Carpeta::bloquearse(std::intptr_t& manejador) const {
  // A descriptor of its own: the lock goes with it, not with the folder's.
  const int f = ::openat(fd(manejador_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) return ultimo();
  if (::flock(f, LOCK_EX | LOCK_NB) != 0) return cerrarCon(f, errno);
  manejador = f;
  return {};
}

// Both locks are held by a descriptor, so closing it drops either.
void Carpeta::SoltarBloqueoCarpeta(std::intptr_t manejador) { SoltarBloqueo(manejador); }

}  // namespace zi::io
