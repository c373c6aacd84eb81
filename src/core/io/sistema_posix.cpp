// The calls of the operating system on Linux and other POSIX systems: the
// primitives of io/sistema.h, and the folders of io/carpeta.h, a descriptor of
// the folder and every call relative to it, never following a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "io/atomic_file.h"
#include "io/carpeta.h"
#include "io/sistema.h"

namespace zi::io::sistema {
namespace fs = std::filesystem;

namespace {

// Gives the new file `fd` what the file `modelo` has: its owner and group
// where this process may set them (a user may not give a file away, and may
// set only a group of its own: whatever is refused keeps the process's) and
// then its permission bits, which a change of owner may have cleared. A
// `modelo` that is no file leaves `fd` as created. Best effort: a file system
// without owners or modes keeps its own.
void ComoModelo(int fd, const fs::path& modelo) {
  struct stat st{};
  if (modelo.empty() || ::lstat(modelo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  struct stat propio{};
  if (::fstat(fd, &propio) == 0 && (propio.st_uid != st.st_uid || propio.st_gid != st.st_gid)) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  (void)!::fchmod(fd, st.st_mode & 07777);
}

}  // namespace

std::FILE* CrearNuevo(const fs::path& p, const fs::path& modelo, std::optional<unsigned> modo) {
  // O_EXCL refuses any name taken, a link included: nothing is written through one.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // The bits are the old file's from the start, so the new contents are never
  // readable by anyone the old ones were not.
  ComoModelo(fd, modelo);
  if (modo) (void)!::fchmod(fd, static_cast<mode_t>(*modo & 0777));
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    ::unlink(p.c_str());
    errno = err ? err : ENOMEM;
  }
  return f;
}

std::FILE* AbrirParaLeer(const fs::path& p) { return std::fopen(p.c_str(), "rb"); }

int MotivoAlAbrir(const fs::path&, int err) { return err; }

bool ADisco(std::FILE* f) { return ::fsync(fileno(f)) == 0; }

std::error_code Mover(const fs::path& desde, const fs::path& hasta) {
  if (::rename(desde.c_str(), hasta.c_str()) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

bool AbiertoEnOtro(const fs::path& p, bool) {
  // The probe opens the file for reading only, never through a link, and
  // takes no lock of its own that outlives it; closing it drops any classic
  // record lock this process held on the file, and the core takes none.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;  // nothing there, or not readable: what comes next says what is wrong
  bool otro = false;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
    bool visto = ::fcntl(fd, F_OFD_GETLK, &l) == 0;
#else
    bool visto = false;
#endif
    if (!visto) {
      l = {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      visto = ::fcntl(fd, F_GETLK, &l) == 0;
    }
    otro = visto && l.l_type != F_UNLCK;
    // A whole-file lock taken now would go with the descriptor.
    if (!otro && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) otro = true;
  }
  ::close(fd);
  return otro;
}

void SincronizarCarpeta(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code Borrar(const fs::path& p) {
  if (::unlink(p.c_str()) == 0 || errno == ENOENT) return {};
  return std::error_code(errno, std::generic_category());
}

bool SoloLectura(const fs::path&) { return false; }
void MarcarSoloLectura(const fs::path&) {}
void Ocultar(const fs::path&) {}

std::uint64_t MemoriaFisica() {
  const long paginas = ::sysconf(_SC_PHYS_PAGES);
  const long pagina = ::sysconf(_SC_PAGESIZE);
  if (paginas > 0 && pagina > 0) return static_cast<std::uint64_t>(paginas) * static_cast<std::uint64_t>(pagina);
  return std::numeric_limits<std::uint64_t>::max();
}

bool MismaRuta(const fs::path& a, const fs::path& b) { return a == b; }

const std::string_view kFueraDeNombre("/\0", 2);

}  // namespace zi::io::sistema

namespace zi::io {
namespace fs = std::filesystem;

namespace {

int fd(std::intptr_t m) { return static_cast<int>(m); }

// Opens `nombre` in `dir` without following a link; for a link the reason
// is ELOOP whatever the flags (O_NOFOLLOW with O_DIRECTORY may say ENOTDIR).
int abrirSinEnlace(int dir, const std::string& nombre, int flags, mode_t modo = 0) {
  const int f = ::openat(dir, nombre.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, modo);
  if (f >= 0) return f;
  const int err = errno;
  struct stat st{};
  if ((err == ELOOP || err == ENOTDIR || err == ENXIO) && ::fstatat(dir, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    errno = ELOOP;
  else
    errno = err;
  return -1;
}

std::error_code de(int err) { return std::error_code(err, std::generic_category()); }
std::error_code ultimo() { return de(errno); }
std::error_code cerrarCon(int f, int err) {
  ::close(f);
  return de(err);
}

}  // namespace

Carpeta::~Carpeta() {
  if (manejador_ != -1) ::close(fd(manejador_));
}

Carpeta::Carpeta(Carpeta&& o) noexcept : manejador_(std::exchange(o.manejador_, -1)), ruta_(std::move(o.ruta_)) {}

Carpeta& Carpeta::operator=(Carpeta&& o) noexcept {
  if (this != &o) {
    if (manejador_ != -1) ::close(fd(manejador_));
    manejador_ = std::exchange(o.manejador_, -1);
    ruta_ = std::move(o.ruta_);
  }
  return *this;
}

Carpeta Carpeta::Abrir(const fs::path& ruta) {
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
  e.modo = st.st_mode & 07777;
  return e;
}

std::vector<std::string> Carpeta::nombres() const {
  std::vector<std::string> r;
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
  const int f = abrirSinEnlace(fd(manejador_), nombre, O_WRONLY | O_CREAT | O_EXCL, modo ? 0600 : 0666);
  if (f < 0) return ultimo();
  int err = 0;
  for (std::size_t hecho = 0; hecho < bytes.size() && !err;) {
    const ssize_t n = ::pwrite(f, bytes.data() + hecho, bytes.size() - hecho, static_cast<off_t>(hecho));
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) hecho += static_cast<std::size_t>(n);
  }
  if (!err && modo && ::fchmod(f, static_cast<mode_t>(*modo & 0777)) != 0) err = errno;
  if (!err && ::fsync(f) != 0) err = errno;
  if (::close(f) != 0 && !err) err = errno;
  if (err) ::unlinkat(fd(manejador_), nombre.c_str(), 0);
  return err ? de(err) : std::error_code();
}

std::error_code Carpeta::renombrar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const {
  return ::renameat(fd(manejador_), desde.c_str(), fd(otra.manejador_), hasta.c_str()) == 0 ? std::error_code()
                                                                                              : ultimo();
}

std::error_code Carpeta::enlazar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const {
  // Without AT_SYMLINK_FOLLOW: a link would be linked as itself.
  return ::linkat(fd(manejador_), desde.c_str(), fd(otra.manejador_), hasta.c_str(), 0) == 0 ? std::error_code()
                                                                                              : ultimo();
}

std::error_code Carpeta::borrar(const std::string& nombre) const {
  if (::unlinkat(fd(manejador_), nombre.c_str(), 0) == 0 || errno == ENOENT) return {};
  return ultimo();
}

std::error_code Carpeta::borrarCarpeta(const std::string& nombre) const {
  if (::unlinkat(fd(manejador_), nombre.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
  if (errno == ENOTDIR) return borrar(nombre);  // a link of that name
  return ultimo();
}

void Carpeta::sincronizar() const { ::fsync(fd(manejador_)); }

std::error_code Carpeta::bloquear(const std::string& nombre, std::intptr_t& manejador) const {
  const int f = abrirSinEnlace(fd(manejador_), nombre, O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (f < 0) return ultimo();
  struct stat st{};
  if (::fstat(f, &st) != 0) return cerrarCon(f, errno);
  if (!S_ISREG(st.st_mode)) return cerrarCon(f, ESPIPE);
  if (::flock(f, LOCK_EX | LOCK_NB) != 0) return cerrarCon(f, errno);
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

void Carpeta::SoltarBloqueoCarpeta(std::intptr_t manejador) { SoltarBloqueo(manejador); }

}  // namespace zi::io
