#include "io/atomic_file.h"

#include "io/atomic_file_detalle.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "io/sistema.h"
#include "text/cp1252.h"


namespace zi::io {
namespace fs = std::filesystem;

namespace {

FileError abiertoPorOtro(const fs::path& p) {
  return FileError("Otro programa tiene abierto " + nombreArchivo(p) + ": ciérrelo y vuelva a intentarlo.");
}

#ifdef _WIN32

// The error of a failed call of the Windows API as the C runtime's code where
// there is one, so that it reads in the same words; else the system's own.
std::error_code errorWindows(DWORD e) {
  int err = 0;
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: err = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE: err = EACCES; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: err = EBUSY; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: err = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: err = ENOSPC; break;
    case ERROR_WRITE_PROTECT: err = EROFS; break;
    case ERROR_FILENAME_EXCED_RANGE: err = ENAMETOOLONG; break;
    case ERROR_INVALID_NAME: err = EINVAL; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: err = ENOMEM; break;
    case ERROR_NOT_SAME_DEVICE: err = EXDEV; break;
    case ERROR_TOO_MANY_OPEN_FILES: err = EMFILE; break;
    case ERROR_NOT_READY: err = ENODEV; break;
    case ERROR_DIRECTORY: err = ENOTDIR; break;
    case ERROR_DIR_NOT_EMPTY: err = ENOTEMPTY; break;
    default: return std::error_code(static_cast<int>(e), std::system_category());
  }
  return std::error_code(err, std::generic_category());
}

std::string razonWindows(DWORD e) { return razon(errorWindows(e)); }

// Whether another program holds the file open in a way that forbids what
// `acceso` asks: the host program opens its tables with no sharing at all.
// Replacing a file needs DELETE access to it.
bool abiertoEnOtro(const fs::path& p, DWORD acceso) {
  HANDLE h = CreateFileW(p.c_str(), acceso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  const DWORD e = GetLastError();
  return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

bool abiertoEnOtro(const fs::path& p) { return abiertoEnOtro(p, DELETE); }

#else

// Linux has no mandatory locks, so another program cannot stop a rename over
// a file it has open. What comes closest to the host program's exclusive
// access is a lock on the file: a record lock (fcntl, classic or per open
// file) or a whole-file lock (flock) held by another process, or by another
// open file of this one, makes the file count as held open. The probe opens
// the file for reading only and takes no lock of its own that outlives it;
// closing it drops any classic record lock this process held on the file,
// and the core takes none.
bool abiertoEnOtro(const fs::path& p) {
  // A link is never followed: what it names is none of this file's business.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;  // nothing there, or not readable: the rename says what is wrong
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

// Makes the renames in `dir` last: the new names are on disk once its entry
// list is. Best effort; the files themselves are already flushed.
void sincronizarCarpeta(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Gives the staged file `fd` what the file it replaces has: its owner and
// group where this process may set them (a user may not give a file away, and
// may set only a group of its own: whatever is refused keeps the process's)
// and then its permission bits, which a change of owner may have cleared. A
// target that is not there leaves the staged file as created, 0666 less the
// umask. Best effort: a file system without owners or modes keeps its own.
void conservarPermisos(int fd, const fs::path& target) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  struct stat propio{};
  if (::fstat(fd, &propio) == 0 && (propio.st_uid != st.st_uid || propio.st_gid != st.st_gid)) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  (void)!::fchmod(fd, st.st_mode & 07777);
}

#endif

// Creates `p`, which must not exist yet, for writing. Null with errno set when
// it cannot be created. The exclusive create is the system's own (O_EXCL),
// which the Windows C runtime honours where fopen's "x" mode may be ignored.
std::FILE* crearNuevo(const fs::path& p) {
#ifdef _WIN32
  const int fd = _wopen(p.c_str(), _O_CREAT | _O_EXCL | _O_BINARY | _O_WRONLY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
  if (fd < 0) return nullptr;
#ifdef _WIN32
  std::FILE* f = _fdopen(fd, "wb");
#else
  std::FILE* f = ::fdopen(fd, "wb");
#endif
  if (!f) {
    const int err = errno;
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    std::error_code ec;
    fs::remove(p, ec);
    errno = err ? err : ENOMEM;
  }
  return f;
}

// The reason a file could not be opened. The Windows C runtime gives a name
// longer than the file system allows (255 characters to a part) as a file that
// is not there; the reason given is the real one.
int motivoAlAbrir(const fs::path& p, int err) {
#ifdef _WIN32
  if (err == ENOENT)
    for (const auto& parte : p)
      if (parte.native().size() > 255) return ENAMETOOLONG;
#else
  (void)p;
#endif
  return err;
}

std::FILE* abrirParaLeer(const fs::path& p) {
#ifdef _WIN32
  return _wfopen(p.c_str(), L"rb");
#else
  return std::fopen(p.c_str(), "rb");
#endif
}

bool aDisco(std::FILE* f) {
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return ::fsync(fileno(f)) == 0;
#endif
}

#ifdef _WIN32
// Renames `desde` over `hasta`, written through to disk. A read-only `hasta`
// cannot be replaced as it stands: the attribute goes over to `desde` first,
// so the file in its place is read-only as the one it replaces, and is lifted
// from `hasta` for the rename. When the rename fails both get their
// attributes back. False with the error of the rename left as the last error.
bool moverConservando(const fs::path& desde, const fs::path& hasta) {
  const DWORD destino = GetFileAttributesW(hasta.c_str());
  const DWORD origen = GetFileAttributesW(desde.c_str());
  const bool soloLectura = destino != INVALID_FILE_ATTRIBUTES && origen != INVALID_FILE_ATTRIBUTES &&
                           (destino & FILE_ATTRIBUTE_READONLY) && !(destino & FILE_ATTRIBUTE_DIRECTORY);
  if (soloLectura) {
    SetFileAttributesW(desde.c_str(), origen | FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(hasta.c_str(), destino & ~FILE_ATTRIBUTE_READONLY);
  }
  if (MoveFileExW(desde.c_str(), hasta.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD e = GetLastError();
  if (soloLectura) {
    SetFileAttributesW(hasta.c_str(), destino);
    SetFileAttributesW(desde.c_str(), origen);
  }
  SetLastError(e);
  return false;
}
#endif

// Renames `desde` over `hasta`, written through to disk on Windows, where a
// read-only `hasta` stays read-only. Empty on success, else the reason.
std::optional<std::string> mover(const fs::path& desde, const fs::path& hasta) {
#ifdef _WIN32
  if (moverConservando(desde, hasta)) return {};
  return razonWindows(GetLastError());
#else
  if (::rename(desde.c_str(), hasta.c_str()) == 0) return {};
  return razon(errno);
#endif
}

// Puts the staged file `temp` in the place of `target`. A target another
// program holds open is left alone, and the message says so.
void reemplazar(const fs::path& temp, const fs::path& target) {
  if (abiertoEnOtro(target)) throw abiertoPorOtro(target);
#ifdef _WIN32
  if (moverConservando(temp, target)) return;
  const DWORD e = GetLastError();
  // Opened since the look above: Windows refuses the replacement with one of
  // these, access denied among them.
  if ((e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED) &&
      abiertoEnOtro(target))
    throw abiertoPorOtro(target);
  throw FileError("No se puede reemplazar " + nombreArchivo(target) + ": " + razonWindows(e));
#else
  if (auto motivo = mover(temp, target))
    throw FileError("No se puede reemplazar " + nombreArchivo(target) + ": " + *motivo);
#endif
}

std::string sufijo() {
  // One generator per thread: stageAll names its files from several threads.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char cifras[] = "0123456789abcdef";
  std::string s = ".tmp-";
  auto v = gen();
  for (int i = 0; i < 8; ++i, v >>= 4) s += cifras[v & 0xF];
  return s;
}

}  // namespace

namespace detalle {

std::string sufijo() { return io::sufijo(); }

bool tieneSufijo(const std::string& nombre) {
  static constexpr std::string_view marca = ".tmp-";
  if (nombre.size() < marca.size() + 8 + 1) return false;
  const std::size_t i = nombre.size() - 8 - marca.size();
  if (nombre.compare(i, marca.size(), marca) != 0) return false;
  for (std::size_t k = i + marca.size(); k < nombre.size(); ++k)
    if (!((nombre[k] >= '0' && nombre[k] <= '9') || (nombre[k] >= 'a' && nombre[k] <= 'f'))) return false;
  return true;
}

bool abiertoEnOtro(const fs::path& p) { return io::abiertoEnOtro(p); }
FileError abiertoPorOtro(const fs::path& p) { return io::abiertoPorOtro(p); }
std::optional<std::string> borrar(const fs::path& p) {
  std::error_code ec;
  if (fs::remove(p, ec) || !ec) return {};
#ifdef _WIN32
  const DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
    if (DeleteFileW(p.c_str())) return {};
    const DWORD e = GetLastError();
    SetFileAttributesW(p.c_str(), a);
    return razonWindows(e);
  }
#endif
  return razon(ec);
}

#ifdef _WIN32
std::string razonWindows(unsigned long e) { return io::razonWindows(static_cast<DWORD>(e)); }
std::error_code errorWindows(unsigned long e) { return io::errorWindows(static_cast<DWORD>(e)); }
bool moverConservando(const fs::path& desde, const fs::path& hasta) { return io::moverConservando(desde, hasta); }
#endif

bool soloLectura(const fs::path& p) {
#ifdef _WIN32
  const DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY);
#else
  (void)p;
  return false;
#endif
}

void marcarSoloLectura(const fs::path& p) {
#ifdef _WIN32
  const DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(p.c_str(), a | FILE_ATTRIBUTE_READONLY);
#else
  (void)p;
#endif
}

}  // namespace detalle

StagedFile::StagedFile(fs::path target, std::string_view bytes, std::optional<unsigned> modo)
    : StagedFile(
          std::move(target), [bytes](const std::function<void(std::string_view)>& put) { put(bytes); }, modo) {}

StagedFile::StagedFile(fs::path target, const Producer& contents, std::optional<unsigned> modo)
    : target_(std::move(target)) {
  auto falla = [&](int err) { return FileError("No se puede escribir " + nombreArchivo(target_) + ": " + razon(err)); };
  // A fresh name beside the target, created exclusively, so that the rename
  // stays within one file system and never meets another writer's file.
  std::FILE* f = nullptr;
  for (int intento = 0; intento < 100 && !f; ++intento) {
    temp_ = target_;
    temp_ += sufijo();
    errno = 0;
    f = crearNuevo(temp_);
    if (!f && errno != EEXIST) throw falla(motivoAlAbrir(temp_, errno));
  }
  if (!f) throw falla(EEXIST);
#ifndef _WIN32
  // The bits are the old file's from the start, so the new contents are never
  // readable by anyone the old ones were not. On Windows the read-only
  // attribute goes over at the rename.
  conservarPermisos(fileno(f), target_);
  if (modo) (void)!::fchmod(fileno(f), static_cast<mode_t>(*modo & 0777));
#endif
  auto quitar = [&] {
    std::error_code ec;
    fs::remove(temp_, ec);
    done_ = true;
  };
  try {
    contents([&](std::string_view piece) {
      errno = 0;
      if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) throw falla(errno);
    });
  } catch (...) {
    std::fclose(f);
    quitar();
    throw;
  }
  errno = 0;
  bool ok = std::fflush(f) == 0 && aDisco(f);
  int err = errno;
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (!ok) {
    quitar();
    throw falla(err);
  }
#ifdef _WIN32
  if (modo && !(*modo & 0200)) detalle::marcarSoloLectura(temp_);
#endif
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), done_(o.done_) {
  o.done_ = true;
}

StagedFile::~StagedFile() {
  if (!done_) detalle::borrar(temp_);
}

void StagedFile::commit() {
  reemplazar(temp_, target_);
  done_ = true;
#ifndef _WIN32
  sincronizarCarpeta(target_.parent_path());
#endif
}

std::vector<StagedFile> stageAll(const std::vector<std::pair<fs::path, std::string_view>>& files) {
  std::vector<std::pair<fs::path, Producer>> producers;
  producers.reserve(files.size());
  for (const auto& f : files)
    producers.emplace_back(f.first,
                           [bytes = f.second](const std::function<void(std::string_view)>& put) { put(bytes); });
  return stageAll(producers);
}

std::vector<StagedFile> stageAll(const std::vector<std::pair<fs::path, Producer>>& files) {
  // Each file is written and flushed to disk on a thread of its own: the
  // flushes are most of the time and the disk serves them side by side. All
  // threads are joined before anything is renamed, so every file is on disk
  // before the first target is replaced, as when they are staged one by one.
  std::vector<std::optional<StagedFile>> hechos(files.size());
  std::vector<std::exception_ptr> fallos(files.size());
  auto escribir = [&](std::size_t i) {
    try {
      hechos[i].emplace(files[i].first, files[i].second);
    } catch (...) {
      fallos[i] = std::current_exception();
    }
  };
  {
    std::vector<std::thread> hilos;
    hilos.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        hilos.emplace_back(escribir, i);
      } catch (const std::system_error&) {
        escribir(i);  // no thread to be had: this one writes it
      }
    }
    for (auto& h : hilos) h.join();
  }
  // The first failure in the files' order is the one reported; the files
  // already staged are removed when `hechos` goes.
  for (auto& f : fallos)
    if (f) std::rethrow_exception(f);
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  for (auto& h : hechos) staged.push_back(std::move(*h));
  return staged;
}

void writeAtomically(const fs::path& target, std::string_view bytes) { StagedFile(target, bytes).commit(); }

void comprobarLibre(const fs::path& p) {
#ifdef _WIN32
  // Reading needs sharing, replacing needs delete access: either refused.
  if (abiertoEnOtro(p, GENERIC_READ) || abiertoEnOtro(p)) throw abiertoPorOtro(p);
#else
  if (abiertoEnOtro(p)) throw abiertoPorOtro(p);
#endif
}

std::string readAll(const fs::path& path) { return readPrefix(path, UINT64_MAX); }

std::uint64_t memoriaFisica() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) return status.ullTotalPhys;
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
  return std::numeric_limits<std::uint64_t>::max();
}

std::string readPrefix(const fs::path& path, std::uint64_t maxBytes) {
  std::FILE* f = abrirParaLeer(path);
  if (!f) {
    const int err = motivoAlAbrir(path, errno);
#ifdef _WIN32
    if (abiertoEnOtro(path, GENERIC_READ)) throw abiertoPorOtro(path);
#endif
    throw FileError("No se puede leer " + nombreArchivo(path) + ": " + razon(err));
  }
  std::string bytes;
  int err = 0;
  bool fallo = false;
  try {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(size, maxBytes)));
    char buf[1 << 16];
    size_t n;
    while (bytes.size() < maxBytes &&
           (n = std::fread(buf, 1, static_cast<size_t>(std::min<std::uint64_t>(sizeof buf, maxBytes - bytes.size())),
                           f)) > 0)
      bytes.append(buf, n);
    err = errno;
    fallo = std::ferror(f) != 0;
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
    fallo = true;
  } catch (const std::length_error&) {
    err = EFBIG;
    fallo = true;
  }
  std::fclose(f);
  if (fallo) throw FileError("No se puede leer " + nombreArchivo(path) + ": " + razon(err));
  return bytes;
}

bool mismaCarpeta(fs::path a, fs::path b) {
  if (a.empty()) a = ".";
  if (b.empty()) b = ".";
  std::error_code ea, eb;
  if (fs::equivalent(a, b, ea)) return true;
  const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  if (ea || eb) return false;
#ifdef _WIN32
  const std::wstring &x = ca.native(), &y = cb.native();
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k)
    if (std::towupper(x[k]) != std::towupper(y[k])) return false;
  return true;
#else
  return ca == cb;
#endif
}

fs::path tableIndexFile(const fs::path& table) {
  fs::path mdx = table;
  mdx.replace_extension(".MDX");
  return findFile(table.parent_path(), nombreArchivo(mdx.filename()));
}

fs::path findFile(const fs::path& dir, const std::string& name) {
  fs::path exact = dir / rutaDeUtf8(name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (text::equalsNoCase(nombreArchivo(it->path().filename()), name)) return it->path();
  }
  return exact;
}

}  // namespace zi::io
