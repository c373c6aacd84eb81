// The calls of the operating system on Windows: the primitives of
// io/sistema.h, and the folders of io/carpeta.h, a handle of the folder held
// open without delete sharing (so that it can be neither renamed nor removed
// while the tool works in it), and every entry opened as itself: a reparse
// point that leads elsewhere (a symbolic link, a junction, a mount point) is
// opened with FILE_FLAG_OPEN_REPARSE_POINT and told by its attributes and
// tag, never followed.
//
// Wine shows a link of the Unix file system as the entry it points to, with
// no reparse point, and renames what it points to: under Wine such a link
// cannot be told, and the tests that plant links run on Linux.
#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <new>
#include <stdexcept>
#include <utility>

#include "io/atomic_file.h"
#include "io/cabeceras.h"
#include "io/carpeta.h"
#include "io/sistema.h"

namespace zi::io::sistema {
namespace fs = std::filesystem;

// The error of a failed call of the Windows API as the C runtime's code where
// there is one, so that it reads in the same words; else the system's own.
std::error_code ErrorWindows(DWORD e) {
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

// MoveFileExW of `desde` over `hasta`, written through to disk. A read-only
// `hasta` cannot be replaced as it stands: the attribute goes over to `desde`
// first, so the file in its place is read-only as the one it replaces, and is
// lifted from `hasta` for the rename. When the rename fails both get their
// attributes back. False with the error of the rename left as the last error.
bool MoverConservando(const fs::path& desde, const fs::path& hasta) {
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

std::FILE* CrearNuevo(const fs::path& p, const fs::path&, std::optional<unsigned>) {
  // The exclusive create is the system's own (O_EXCL), which the C runtime
  // honours where fopen's "x" mode may be ignored. The read-only attribute,
  // the only permission Windows keeps on a file, goes over at the rename.
  const int fd = _wopen(p.c_str(), _O_CREAT | _O_EXCL | _O_BINARY | _O_WRONLY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    _close(fd);
    _wunlink(p.c_str());
    errno = err ? err : ENOMEM;
  }
  return f;
}

std::FILE* AbrirParaLeer(const fs::path& p) { return _wfopen(p.c_str(), L"rb"); }

int MotivoAlAbrir(const fs::path& p, int err) {
  // The C runtime gives a name longer than the file system allows (255
  // characters to a part) as a file that is not there.
  if (err == ENOENT)
    for (const auto& parte : p)
      if (parte.native().size() > 255) return ENAMETOOLONG;
  return err;
}

bool ADisco(std::FILE* f) { return _commit(_fileno(f)) == 0; }

std::error_code Mover(const fs::path& desde, const fs::path& hasta) {
  if (MoverConservando(desde, hasta)) return {};
  return ErrorWindows(GetLastError());
}

bool AbiertoEnOtro(const fs::path& p, bool paraLeer) {
  // Replacing a file needs delete access to it.
  HANDLE h = CreateFileW(p.c_str(), paraLeer ? GENERIC_READ : DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  const DWORD e = GetLastError();
  return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

void SincronizarCarpeta(const fs::path&) {}

std::error_code Borrar(const fs::path& p) {
  if (DeleteFileW(p.c_str())) return {};
  const DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
  // A read-only file is removed once the attribute is lifted; it gets it
  // back when it cannot be.
  const DWORD a = GetFileAttributesW(p.c_str());
  if (err == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
      !(a & FILE_ATTRIBUTE_DIRECTORY) && SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
    if (DeleteFileW(p.c_str())) return {};
    const std::error_code e = ErrorWindows(GetLastError());
    SetFileAttributesW(p.c_str(), a);
    return e;
  }
  return ErrorWindows(err);
}

bool SoloLectura(const fs::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void MarcarSoloLectura(const fs::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(p.c_str(), a | FILE_ATTRIBUTE_READONLY);
}

void Ocultar(const fs::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(p.c_str(), a | FILE_ATTRIBUTE_HIDDEN);
}

std::uint64_t MemoriaFisica() {
  MEMORYSTATUSEX estado{};
  estado.dwLength = sizeof estado;
  if (GlobalMemoryStatusEx(&estado)) return estado.ullTotalPhys;
  return std::numeric_limits<std::uint64_t>::max();
}

const std::string_view kFueraDeNombre("/\\:\0", 4);

bool MismaRuta(const fs::path& a, const fs::path& b) {
  const std::wstring &x = a.native(), &y = b.native();
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k)
    if (std::towupper(x[k]) != std::towupper(y[k])) return false;
  return true;
}

}  // namespace zi::io::sistema

namespace zi::io {
namespace fs = std::filesystem;

namespace {

HANDLE h(std::intptr_t m) { return reinterpret_cast<HANDLE>(m); }
std::intptr_t m(HANDLE x) { return reinterpret_cast<std::intptr_t>(x); }

std::error_code de(int err) { return std::error_code(err, std::generic_category()); }
std::error_code ultimo() { return sistema::ErrorWindows(GetLastError()); }

std::error_code cerrarCon(HANDLE x, std::error_code e) {
  CloseHandle(x);
  return e;
}

constexpr DWORD kLeerCarpeta = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The folders this process holds the lock of (bloquearse), by the names of
// their mutexes.
std::mutex gRetenidas;
std::set<std::wstring> gNombres;
std::map<std::intptr_t, std::wstring> gPorManejador;

// Whether an entry with these attributes and reparse tag leads elsewhere: a
// symbolic link, a junction, a mount point (a "name surrogate"). Other
// reparse points (a file kept in the cloud and not yet on the disk, a
// deduplicated one) are the entries themselves, and are read as such.
bool Redirige(DWORD atributos, DWORD etiqueta) {
  return (atributos & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(etiqueta);
}

// Opens `p` as itself, never through a link: a reparse point that is no
// link is opened again the ordinary way, for what it holds. On failure the
// handle is INVALID_HANDLE_VALUE and `e` says why (kEsEnlace for a link).
HANDLE AbrirSinEnlace(const fs::path& p, DWORD acceso, DWORD compartir, DWORD crear, DWORD banderas,
                      std::error_code& e) {
  HANDLE x = CreateFileW(p.c_str(), acceso, compartir, nullptr, crear, banderas | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (x == INVALID_HANDLE_VALUE) {
    e = ultimo();
    return x;
  }
  FILE_ATTRIBUTE_TAG_INFO t{};
  if (!GetFileInformationByHandleEx(x, FileAttributeTagInfo, &t, sizeof t)) {
    e = ultimo();
    CloseHandle(x);
    return INVALID_HANDLE_VALUE;
  }
  if (!(t.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return x;
  CloseHandle(x);
  if (Redirige(t.FileAttributes, t.ReparseTag)) {
    e = std::make_error_code(kEsEnlace);
    return INVALID_HANDLE_VALUE;
  }
  x = CreateFileW(p.c_str(), acceso, compartir, nullptr, OPEN_EXISTING, banderas, nullptr);
  if (x == INVALID_HANDLE_VALUE) e = ultimo();
  return x;
}

// What the entry opened as `x` is, against what it should be.
std::error_code Comprobar(HANDLE x, bool carpeta) {
  BY_HANDLE_FILE_INFORMATION i{};
  if (!GetFileInformationByHandle(x, &i)) return ultimo();
  const bool esCarpeta = i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (carpeta && !esCarpeta) return de(ENOTDIR);
  if (!carpeta && esCarpeta) return de(EISDIR);
  if (!carpeta && GetFileType(x) != FILE_TYPE_DISK) return de(ESPIPE);
  return {};
}

}  // namespace

Carpeta::~Carpeta() {
  if (manejador_ != -1) CloseHandle(h(manejador_));
}

Carpeta::Carpeta(Carpeta&& o) noexcept : manejador_(std::exchange(o.manejador_, -1)), ruta_(std::move(o.ruta_)) {}

Carpeta& Carpeta::operator=(Carpeta&& o) noexcept {
  if (this != &o) {
    if (manejador_ != -1) CloseHandle(h(manejador_));
    manejador_ = std::exchange(o.manejador_, -1);
    ruta_ = std::move(o.ruta_);
  }
  return *this;
}

Carpeta Carpeta::Abrir(const fs::path& ruta) {
  const fs::path r = ruta.empty() ? fs::path(".") : ruta;
  HANDLE x = CreateFileW(r.c_str(), kLeerCarpeta, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::error_code e = x == INVALID_HANDLE_VALUE ? ultimo() : std::error_code();
  if (!e) {
    BY_HANDLE_FILE_INFORMATION i{};
    if (!GetFileInformationByHandle(x, &i)) e = ultimo();
    else if (!(i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) e = de(ENOTDIR);
    if (e) CloseHandle(x);
  }
  if (e) throw FileError("No se puede abrir la carpeta " + nombreArchivo(ruta) + ": " + razon(e));
  Carpeta c;
  c.manejador_ = m(x);
  c.ruta_ = ruta;
  return c;
}

fs::path Carpeta::operator/(const std::string& nombre) const { return ruta_ / rutaDeUtf8(nombre); }

Carpeta::Entrada Carpeta::ver(const std::string& nombre) const {
  Entrada e;
  // The entry itself, as its folder lists it: a link's own attributes and
  // reparse tag, not those of what it names.
  WIN32_FIND_DATAW d{};
  HANDLE f = FindFirstFileExW((*this / nombre).c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
  if (f == INVALID_HANDLE_VALUE) return e;
  FindClose(f);
  const DWORD a = d.dwFileAttributes;
  e.tipo = Redirige(a, d.dwReserved0)         ? Tipo::Enlace
           : (a & FILE_ATTRIBUTE_DEVICE)    ? Tipo::Otro
           : (a & FILE_ATTRIBUTE_DIRECTORY) ? Tipo::Carpeta
                                            : Tipo::Archivo;
  e.tamano = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  e.modo = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return e;
}

std::vector<std::string> Carpeta::nombres() const {
  std::vector<std::string> r;
  WIN32_FIND_DATAW d{};
  HANDLE f = FindFirstFileExW((ruta_.empty() ? fs::path(".") / L"*" : ruta_ / L"*").c_str(), FindExInfoBasic, &d,
                              FindExSearchNameMatch, nullptr, 0);
  if (f == INVALID_HANDLE_VALUE) return r;
  do {
    const std::wstring n = d.cFileName;
    if (n != L"." && n != L"..") r.push_back(nombreArchivo(fs::path(n)));
  } while (FindNextFileW(f, &d));
  FindClose(f);
  return r;
}

std::error_code Carpeta::abrir(const std::string& nombre, Carpeta& sub) const {
  std::error_code e;
  HANDLE x = AbrirSinEnlace(*this / nombre, kLeerCarpeta, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, e);
  if (x == INVALID_HANDLE_VALUE) return e;
  if (auto c = Comprobar(x, true)) return cerrarCon(x, c);
  sub = Carpeta();
  sub.manejador_ = m(x);
  sub.ruta_ = *this / nombre;
  return {};
}

std::error_code Carpeta::crearCarpeta(const std::string& nombre) const {
  return CreateDirectoryW((*this / nombre).c_str(), nullptr) ? std::error_code() : ultimo();
}

std::error_code Carpeta::leer(const std::string& nombre, std::string& bytes, std::uint64_t maximo) const {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is told apart.
  std::error_code e;
  HANDLE x = AbrirSinEnlace(*this / nombre, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, e);
  if (x == INVALID_HANDLE_VALUE) return e;
  if (auto c = Comprobar(x, false)) return cerrarCon(x, c);
  LARGE_INTEGER tam{};
  if (!GetFileSizeEx(x, &tam)) return cerrarCon(x, ultimo());
  if (static_cast<std::uint64_t>(tam.QuadPart) > maximo) return cerrarCon(x, de(EFBIG));
  bytes.clear();
  try {
    bytes.reserve(static_cast<std::size_t>(tam.QuadPart));
    char buf[1 << 16];
    while (true) {
      DWORD n = 0;
      if (!ReadFile(x, buf, sizeof buf, &n, nullptr)) return cerrarCon(x, ultimo());
      if (n == 0) break;
      if (bytes.size() + n > maximo) return cerrarCon(x, de(EFBIG));
      bytes.append(buf, n);
    }
  } catch (const std::bad_alloc&) {
    return cerrarCon(x, de(ENOMEM));
  } catch (const std::length_error&) {
    return cerrarCon(x, de(EFBIG));
  }
  CloseHandle(x);
  return {};
}

std::error_code Carpeta::crear(const std::string& nombre, std::string_view bytes, std::optional<unsigned> modo) const {
  const fs::path p = *this / nombre;
  // CREATE_NEW fails on any entry of that name, a reparse point included.
  HANDLE x = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (x == INVALID_HANDLE_VALUE) return ultimo();
  std::error_code e;
  for (std::size_t hecho = 0; hecho < bytes.size() && !e;) {
    const DWORD trozo = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - hecho, 1u << 20));
    DWORD n = 0;
    if (!WriteFile(x, bytes.data() + hecho, trozo, &n, nullptr)) e = ultimo();
    hecho += n;
  }
  if (!e && !FlushFileBuffers(x)) e = ultimo();
  CloseHandle(x);
  if (!e && modo && !(*modo & 0200) && !SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY)) e = ultimo();
  if (e) {
    SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(p.c_str());
  }
  return e;
}

std::error_code Carpeta::renombrar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const {
  return sistema::MoverConservando(*this / desde, otra / hasta) ? std::error_code() : ultimo();
}

std::error_code Carpeta::enlazar(const std::string& desde, const Carpeta& otra, const std::string& hasta) const {
  return CreateHardLinkW((otra / hasta).c_str(), (*this / desde).c_str(), nullptr) ? std::error_code() : ultimo();
}

std::error_code Carpeta::borrar(const std::string& nombre) const { return sistema::Borrar(*this / nombre); }

std::error_code Carpeta::borrarCarpeta(const std::string& nombre) const {
  const fs::path p = *this / nombre;
  // RemoveDirectoryW takes a link to a folder away as the link it is.
  if (RemoveDirectoryW(p.c_str())) return {};
  const DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
  if (err == ERROR_DIRECTORY) return borrar(nombre);
  return sistema::ErrorWindows(err);
}

void Carpeta::sincronizar() const {}

std::error_code Carpeta::bloquear(const std::string& nombre, std::intptr_t& manejador) const {
  std::error_code e;
  HANDLE x = AbrirSinEnlace(*this / nombre, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            e);
  if (x == INVALID_HANDLE_VALUE) return ver(nombre).tipo == Tipo::Carpeta ? de(EISDIR) : e;
  if (auto c = Comprobar(x, false)) return cerrarCon(x, c);
  OVERLAPPED ov{};
  if (!LockFileEx(x, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    const DWORD err = GetLastError();
    CloseHandle(x);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return de(EWOULDBLOCK);
    return sistema::ErrorWindows(err);
  }
  manejador = m(x);
  return {};
}

void Carpeta::SoltarBloqueo(std::intptr_t manejador) {
  if (manejador == -1) return;
  OVERLAPPED ov{};
  UnlockFileEx(h(manejador), 0, 1, 0, &ov);
  CloseHandle(h(manejador));
}

std::error_code Carpeta::bloquearse(std::intptr_t& manejador) const {
  // One name for the folder however it is written: its full path, in
  // capitals, hashed (a mutex's name may not hold a backslash).
  std::error_code ec;
  const fs::path r = ruta_.empty() ? fs::path(".") : ruta_;
  fs::path completa = fs::weakly_canonical(r, ec);
  if (ec) completa = fs::absolute(r, ec).lexically_normal();
  std::wstring texto = completa.native();
  CharUpperBuffW(texto.data(), static_cast<DWORD>(texto.size()));
  std::uint64_t hash = 1469598103934665603ull;
  for (wchar_t c : texto) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  wchar_t nombre[64];
  swprintf(nombre, 64, L"Local\\TransZarvelonItaca-%016llx", static_cast<unsigned long long>(hash));
  HANDLE x = CreateMutexW(nullptr, FALSE, nombre);
  if (!x) return ultimo();
  const DWORD w = WaitForSingleObject(x, 0);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    CloseHandle(x);
    return de(EWOULDBLOCK);
  }
  // A mutex is its owner thread's again and again: a lock this process
  // already holds is another run's all the same.
  std::lock_guard<std::mutex> guarda(gRetenidas);
  if (!gNombres.insert(nombre).second) {
    ReleaseMutex(x);
    CloseHandle(x);
    return de(EWOULDBLOCK);
  }
  gPorManejador[m(x)] = nombre;
  manejador = m(x);
  return {};
}

void Carpeta::SoltarBloqueoCarpeta(std::intptr_t manejador) {
  if (manejador == -1) return;
  {
    std::lock_guard<std::mutex> guarda(gRetenidas);
    if (auto it = gPorManejador.find(manejador); it != gPorManejador.end()) {
      gNombres.erase(it->second);
      gPorManejador.erase(it);
    }
  }
  ReleaseMutex(h(manejador));
  CloseHandle(h(manejador));
}

}  // namespace zi::io
