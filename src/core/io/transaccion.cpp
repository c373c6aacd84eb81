#include "io/transaccion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <cwchar>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "io/atomic_file_detalle.h"
#include "io/sistema.h"
#include "text/cp1252.h"
#include "text/fecha.h"


namespace zi::io {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBloqueo = "bloqueo";
constexpr const char* kPendiente = "pendiente";
constexpr const char* kDiario = "diario";
constexpr const char* kCopias = "copias";
constexpr const char* kContenido = "contenido";
constexpr std::string_view kCabeceraDiario = "TransZarvelonItaca diario 1";
constexpr std::string_view kCabeceraPendiente = "TransZarvelonItaca pendiente 1";
constexpr std::string_view kCabeceraCopia = "TransZarvelonItaca copia 1";
constexpr std::string_view kFin = "fin";

// ---------------------------------------------------------------------------
// The small text files of the sub-folder: one record a line, its fields
// separated by tabs, a path as UTF-8 with '%', the control characters and
// DEL written as "%XX" (a name may hold a tab or a line break). The last line
// is "fin": a file without it was never completed.

std::string Codificar(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 0xF];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

std::string Decodificar(std::string_view s) {
  auto cifra = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && cifra(s[i + 1]) >= 0 && cifra(s[i + 2]) >= 0) {
      r += static_cast<char>(cifra(s[i + 1]) * 16 + cifra(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

using Registro = std::vector<std::string>;

std::string Linea(const Registro& campos) {
  std::string r;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    if (i) r += '\t';
    r += Codificar(campos[i]);
  }
  return r + '\n';
}

// The records of a file written by Escribir, after its header line; nothing
// when the file is not there, is not of that kind or was never completed.
std::optional<std::vector<Registro>> LeerRegistros(const fs::path& p, std::string_view cabecera) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::string texto;
  try {
    texto = readPrefix(p, 1 << 24);
  } catch (const FileError&) {
    return std::nullopt;
  }
  std::vector<std::string> lineas;
  std::size_t i = 0;
  while (i < texto.size()) {
    const std::size_t f = texto.find('\n', i);
    if (f == std::string::npos) return std::nullopt;  // cut short
    lineas.push_back(texto.substr(i, f - i));
    i = f + 1;
  }
  if (lineas.size() < 2 || lineas.front() != cabecera || lineas.back() != kFin) return std::nullopt;
  std::vector<Registro> registros;
  for (std::size_t k = 1; k + 1 < lineas.size(); ++k) {
    Registro r;
    std::size_t a = 0;
    const std::string& l = lineas[k];
    while (true) {
      const std::size_t t = l.find('\t', a);
      r.push_back(Decodificar(std::string_view(l).substr(a, t == std::string::npos ? std::string::npos : t - a)));
      if (t == std::string::npos) break;
      a = t + 1;
    }
    registros.push_back(std::move(r));
  }
  return registros;
}

// Writes such a file through a staged file and a rename, flushed with its
// folder.
void EscribirRegistros(const fs::path& p, std::string_view cabecera, const std::vector<Registro>& registros) {
  std::string texto(cabecera);
  texto += '\n';
  for (const auto& r : registros) texto += Linea(r);
  texto += kFin;
  texto += '\n';
  writeAtomically(p, texto);
  detalle::sincronizarCarpeta(p.parent_path());
}

std::string Texto(const fs::path& p) { return nombreArchivo(p); }
fs::path Ruta(const std::string& s) { return rutaDeUtf8(s); }

fs::path Absoluta(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a.lexically_normal();
}

// Removes a folder and what it holds, read-only files included. Best effort.
// A copy set's list goes first: a set cut short by a kill is then no set, and
// the next run removes the rest.
void QuitarArbol(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> archivos;
  detalle::borrar(dir / kContenido);
  for (fs::recursive_directory_iterator it(dir, ec), fin; !ec && it != fin; it.increment(ec))
    if (!it->is_directory(ec)) archivos.push_back(it->path());
  for (const auto& a : archivos) detalle::borrar(a);
  fs::remove_all(dir, ec);
}

// ---------------------------------------------------------------------------
// The journal

struct Paso {
  enum Tipo { Mover, Borrar } tipo;
  fs::path desde, hasta;  // Mover: desde over hasta. Borrar: hasta goes.
};

std::vector<Registro> RegistrosDe(const std::vector<Paso>& pasos) {
  std::vector<Registro> r;
  for (const auto& p : pasos) {
    if (p.tipo == Paso::Mover) r.push_back({"mover", Texto(p.desde), Texto(p.hasta)});
    else r.push_back({"borrar", Texto(p.hasta)});
  }
  return r;
}

std::optional<std::vector<Paso>> PasosDe(const std::vector<Registro>& registros) {
  std::vector<Paso> pasos;
  for (const auto& r : registros) {
    if (r.size() == 3 && r[0] == "mover") pasos.push_back({Paso::Mover, Ruta(r[1]), Ruta(r[2])});
    else if (r.size() == 2 && r[0] == "borrar") pasos.push_back({Paso::Borrar, {}, Ruta(r[1])});
    else return std::nullopt;
  }
  return pasos;
}

// Takes one step. A staged file that is no longer there was renamed already
// (a rename is whole or not at all). Throws FileError when the rename fails;
// a file that cannot be removed is a note.
void Dar(const Paso& p, std::vector<std::string>& notas) {
  std::error_code ec;
  if (p.tipo == Paso::Mover) {
    if (!fs::exists(fs::symlink_status(p.desde, ec))) return;
    if (detalle::abiertoEnOtro(p.hasta)) throw detalle::abiertoPorOtro(p.hasta);
    if (auto motivo = detalle::mover(p.desde, p.hasta))
      throw FileError("No se puede reemplazar " + Texto(p.hasta) + ": " + *motivo);
    return;
  }
  if (!fs::exists(fs::symlink_status(p.hasta, ec))) return;
  if (auto motivo = detalle::borrar(p.hasta))
    notas.push_back("No se ha podido borrar " + Texto(p.hasta) + " (" + *motivo +
                    "): bórrelo a mano antes de abrir las tablas en Zarvelon.");
}

// Every step in order, then the folders they touched flushed.
std::vector<std::string> Completar(const std::vector<Paso>& pasos) {
  std::vector<std::string> notas;
  std::set<fs::path> carpetas;
  for (const auto& p : pasos) {
    Dar(p, notas);
    carpetas.insert(p.hasta.parent_path());
  }
  for (const auto& c : carpetas) detalle::sincronizarCarpeta(c);
  return notas;
}

// Removes the staged files beside `destino` (its name and a staged suffix).
std::size_t QuitarPreparados(const fs::path& destino) {
  const std::string nombre = Texto(destino.filename());
  std::size_t n = 0;
  std::error_code ec;
  const fs::path dir = destino.parent_path().empty() ? fs::path(".") : destino.parent_path();
  std::vector<fs::path> sobran;
  for (fs::directory_iterator it(dir, ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string n2 = Texto(it->path().filename());
    if (n2.size() == nombre.size() + 13 && n2.compare(0, nombre.size(), nombre) == 0 && detalle::tieneSufijo(n2))
      sobran.push_back(it->path());
  }
  for (const auto& s : sobran)
    if (!detalle::borrar(s)) ++n;
  return n;
}

// Whether the name is of a table or an index with a staged suffix.
bool PreparadoDeTabla(const std::string& nombre) {
  if (!detalle::tieneSufijo(nombre)) return false;
  const std::string base = text::upperAscii(nombre.substr(0, nombre.size() - 13));
  return base.size() > 4 && (base.ends_with(".DBF") || base.ends_with(".MDX"));
}

// ---------------------------------------------------------------------------
// The copy sets

std::optional<CopiaGuardada> LeerCopia(const fs::path& carpeta) {
  auto registros = LeerRegistros(carpeta / kContenido, kCabeceraCopia);
  if (!registros) return std::nullopt;
  CopiaGuardada c;
  c.nombre = Texto(carpeta.filename());
  c.carpeta = carpeta;
  for (const auto& r : *registros) {
    if (r.size() == 2 && r[0] == "orden") c.orden = r[1];
    else if (r.size() == 2 && r[0] == "origen") c.origen = r[1];
    else if (r.size() == 2 && r[0] == "fecha") c.fecha = r[1];
    else if (r.size() == 3 && r[0] == "archivo") c.archivos.emplace_back(r[1], Ruta(r[2]));
  }
  return c;
}

// A new folder for a set, named after now; "_2", "_3"... when a set of the
// same second is there.
fs::path NuevaCarpetaCopia(const fs::path& copias) {
  std::error_code ec;
  fs::create_directories(copias, ec);
  if (ec) throw FileError("No se puede crear la carpeta de copias " + Texto(copias) + ": " + razon(ec));
  const std::string base = text::AhoraLocal("%Y-%m-%d_%H%M%S");
  for (int n = 1; n < 1000; ++n) {
    const fs::path p = copias / rutaDeUtf8(n == 1 ? base : base + "_" + std::to_string(n));
    if (fs::create_directory(p, ec)) return p;
    if (ec) throw FileError("No se puede crear la carpeta de copias " + Texto(p) + ": " + razon(ec));
  }
  throw FileError("No se puede crear la carpeta de copias en " + Texto(copias) + ": " + razon(EEXIST));
}

// Removes the oldest sets beyond the number kept.
void Podar(const fs::path& carpeta) {
  auto copias = ListarCopias(carpeta);
  if (copias.size() <= kCopiasGuardadas) return;
  for (std::size_t i = 0; i + kCopiasGuardadas < copias.size(); ++i) QuitarArbol(copias[i].carpeta);
}

std::string Contar(std::size_t n, const char* uno, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? uno : varios);
}

}  // namespace

fs::path CarpetaPropia(const fs::path& carpeta) { return carpeta / kCarpetaPropia; }
fs::path CarpetaCopias(const fs::path& carpeta) { return CarpetaPropia(carpeta) / kCopias; }

// ---------------------------------------------------------------------------
// The lock

BloqueoCarpeta::BloqueoCarpeta(const fs::path& carpeta, Forma forma) {
  const std::string ocupada = "Otra conversión está usando la carpeta " + Texto(carpeta) +
                              ": espere a que termine y vuelva a intentarlo.";
  auto noSePuede = [&](const std::string& motivo) {
    return FileError("No se puede usar la carpeta " + Texto(carpeta) + ": " + motivo);
  };
  std::error_code ec;
  // A working folder's lock file, in its own sub-folder.
  fs::path archivo;
  if (forma == Forma::Trabajo) {
    const fs::path propia = CarpetaPropia(carpeta);
    if (!fs::is_directory(propia, ec)) {
      fs::create_directory(propia, ec);
      if (ec && !fs::is_directory(propia)) throw noSePuede(razon(ec));
#ifdef _WIN32
      const DWORD a = GetFileAttributesW(propia.c_str());
      if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(propia.c_str(), a | FILE_ATTRIBUTE_HIDDEN);
#endif
    }
    archivo = propia / kBloqueo;
  }
#ifdef _WIN32
  auto razonUltimo = [] { return detalle::razonWindows(GetLastError()); };
  if (forma == Forma::Otra) {
    // One name for the folder however it is written: its full path, in
    // capitals, hashed (a mutex's name may not hold a backslash).
    fs::path completa = fs::weakly_canonical(carpeta.empty() ? fs::path(".") : carpeta, ec);
    if (ec) completa = Absoluta(carpeta);
    std::wstring ruta = completa.native();
    CharUpperBuffW(ruta.data(), static_cast<DWORD>(ruta.size()));
    std::uint64_t h = 1469598103934665603ull;
    for (wchar_t c : ruta) h = (h ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    wchar_t nombre[64];
    swprintf(nombre, 64, L"Local\\TransZarvelonItaca-%016llx", static_cast<unsigned long long>(h));
    HANDLE m = CreateMutexW(nullptr, FALSE, nombre);
    if (!m) throw noSePuede(razonUltimo());
    const DWORD w = WaitForSingleObject(m, 0);
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
      CloseHandle(m);
      throw CarpetaOcupada(ocupada);
    }
    manejador_ = reinterpret_cast<std::intptr_t>(m);
    mutex_ = true;
    return;
  }
  HANDLE h = CreateFileW(archivo.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw noSePuede(razonUltimo());
  OVERLAPPED ov{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) throw CarpetaOcupada(ocupada);
    SetLastError(e);
    throw noSePuede(razonUltimo());
  }
  manejador_ = reinterpret_cast<std::intptr_t>(h);
#else
  // Any other folder is locked itself, so that nothing is put in it.
  const int fd = forma == Forma::Otra
                     ? ::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                     : ::open(archivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw noSePuede(razon(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) throw CarpetaOcupada(ocupada);
    throw noSePuede(razon(err));
  }
  manejador_ = fd;
#endif
}

BloqueoCarpeta::BloqueoCarpeta(BloqueoCarpeta&& o) noexcept : manejador_(o.manejador_), mutex_(o.mutex_) {
  o.manejador_ = -1;
}

BloqueoCarpeta::~BloqueoCarpeta() {
  if (manejador_ == -1) return;
#ifdef _WIN32
  HANDLE h = reinterpret_cast<HANDLE>(manejador_);
  if (mutex_) {
    ReleaseMutex(h);
  } else {
    OVERLAPPED ov{};
    UnlockFileEx(h, 0, 1, 0, &ov);
  }
  CloseHandle(h);
#else
  ::close(static_cast<int>(manejador_));  // the lock goes with the descriptor
#endif
}

// ---------------------------------------------------------------------------
// Recovery

std::vector<std::string> Recuperar(const fs::path& carpeta) {
  std::vector<std::string> hecho;
  const fs::path propia = CarpetaPropia(carpeta);
  std::error_code ec;

  // A journal: the run was past its commit point; its staged files take their
  // places.
  const fs::path diario = propia / kDiario;
  if (fs::exists(diario, ec)) {
    auto registros = LeerRegistros(diario, kCabeceraDiario);
    std::optional<std::vector<Paso>> pasos;
    if (registros) pasos = PasosDe(*registros);
    if (pasos) {
      std::size_t n = 0;
      for (const auto& p : *pasos) n += p.tipo == Paso::Mover && fs::exists(fs::symlink_status(p.desde, ec));
      auto notas = Completar(*pasos);
      if (n > 0)
        hecho.push_back("Se ha completado la conversión que quedó interrumpida en " + Texto(carpeta) + " (" +
                        Contar(n, "archivo", "archivos") + ").");
      hecho.insert(hecho.end(), notas.begin(), notas.end());
    }
    // One never completed was written before the commit point, and is no
    // commit at all: its files are among the staged ones removed below.
    if (!fs::remove(diario, ec) && ec)
      throw FileError("No se puede borrar " + Texto(diario) + ": " + razon(ec));
    detalle::sincronizarCarpeta(propia);
  }

  // The staged files of a run killed while staging or committing.
  std::size_t quitados = 0;
  const fs::path pendiente = propia / kPendiente;
  if (fs::exists(pendiente, ec)) {
    if (auto registros = LeerRegistros(pendiente, kCabeceraPendiente))
      for (const auto& r : *registros)
        if (r.size() == 2 && r[0] == "destino") quitados += QuitarPreparados(Ruta(r[1]));
    fs::remove(pendiente, ec);
  }
  std::vector<fs::path> sobran;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    if (PreparadoDeTabla(Texto(it->path().filename()))) sobran.push_back(it->path());
  for (fs::directory_iterator it(propia, ec), fin; !ec && it != fin; it.increment(ec))
    if (detalle::tieneSufijo(Texto(it->path().filename()))) sobran.push_back(it->path());
  for (const auto& s : sobran)
    if (!detalle::borrar(s)) ++quitados;
  if (quitados > 0)
    hecho.push_back("Se han borrado " + Contar(quitados, "archivo temporal", "archivos temporales") +
                    " de una conversión interrumpida.");

  // A copy set whose list was never written was being made when its run was
  // killed, before that run's commit point.
  const fs::path copias = propia / kCopias;
  std::vector<fs::path> incompletas;
  for (fs::directory_iterator it(copias, ec), fin; !ec && it != fin; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    std::error_code e2;
    if (!fs::exists(it->path() / kContenido, e2) || !LeerCopia(it->path())) incompletas.push_back(it->path());
  }
  for (const auto& c : incompletas) QuitarArbol(c);
  return hecho;
}

std::vector<std::string> RecuperarCarpeta(const fs::path& carpeta) {
  std::error_code ec;
  if (!fs::is_directory(CarpetaPropia(carpeta), ec)) return {};
  BloqueoCarpeta bloqueo(carpeta);
  return Recuperar(carpeta);
}

std::vector<CopiaGuardada> ListarCopias(const fs::path& carpeta) {
  std::vector<CopiaGuardada> r;
  std::error_code ec;
  for (fs::directory_iterator it(CarpetaCopias(carpeta), ec), fin; !ec && it != fin; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    if (auto c = LeerCopia(it->path())) r.push_back(std::move(*c));
  }
  std::sort(r.begin(), r.end(), [](const CopiaGuardada& a, const CopiaGuardada& b) {
    // "…_HHMMSS" before "…_HHMMSS_2", and "_9" before "_10".
    if (a.nombre.size() != b.nombre.size() && a.nombre.compare(0, 17, b.nombre, 0, 17) == 0)
      return a.nombre.size() < b.nombre.size();
    return a.nombre < b.nombre;
  });
  return r;
}

// ---------------------------------------------------------------------------
// The commit

Transaccion::Transaccion(fs::path trabajo, const std::vector<fs::path>& otras) : trabajo_(std::move(trabajo)) {
  bloqueos_.emplace_back(trabajo_);
  std::vector<fs::path> tomadas{trabajo_};
  for (const auto& o : otras) {
    const fs::path c = o.empty() ? fs::path(".") : o;
    if (std::any_of(tomadas.begin(), tomadas.end(), [&](const fs::path& t) { return mismaCarpeta(t, c); })) continue;
    bloqueos_.emplace_back(c, BloqueoCarpeta::Forma::Otra);
    tomadas.push_back(c);
  }
  recuperado_ = Recuperar(trabajo_);
}

Transaccion::~Transaccion() {
  std::error_code ec;
  fs::remove(CarpetaPropia(trabajo_) / kPendiente, ec);
}

void Transaccion::Preparar(const std::vector<fs::path>& destinos) {
  std::vector<Registro> r;
  for (const auto& d : destinos) r.push_back({"destino", Texto(Absoluta(d))});
  EscribirRegistros(CarpetaPropia(trabajo_) / kPendiente, kCabeceraPendiente, r);
}

Confirmado Transaccion::Confirmar(std::vector<StagedFile>& archivos, const std::vector<fs::path>& indices,
                                  const std::string& orden, const std::string& origen) {
  // A file another program holds open stops it before anything is touched.
  for (auto& f : archivos)
    if (detalle::abiertoEnOtro(f.target())) throw detalle::abiertoPorOtro(f.target());
  std::error_code ec;
  for (auto& f : archivos)
    if (fs::is_directory(f.target(), ec))
      throw FileError("No se puede reemplazar " + Texto(f.target()) + ": " + razon(EISDIR));

  // The files replaced and the indexes removed, kept in a new set.
  std::vector<fs::path> guardar;
  for (auto& f : archivos) guardar.push_back(Absoluta(f.target()));
  std::vector<fs::path> quitar;
  for (const auto& i : indices)
    if (fs::is_regular_file(fs::symlink_status(i, ec))) quitar.push_back(Absoluta(i));
  guardar.insert(guardar.end(), quitar.begin(), quitar.end());

  Confirmado hecho;
  hecho.recuperado = recuperado_;
  std::map<fs::path, fs::path> enCopia;  // path replaced -> its name in the set
  std::set<fs::path> soloLectura;                       // the read-only ones among them (Windows)
  // A set of a commit that does not happen goes. Its files are other names
  // of the files in place, which on Windows lose the read-only attribute
  // with them: it is put back.
  auto quitarCopia = [&] {
    if (hecho.copia.empty()) return;
    QuitarArbol(hecho.copia);
    for (const auto& p : soloLectura) detalle::marcarSoloLectura(p);
  };
  {
    std::vector<fs::path> existentes;
    for (const auto& g : guardar)
      if (fs::is_regular_file(g, ec)) existentes.push_back(g);
    if (!existentes.empty()) {
      hecho.copia = NuevaCarpetaCopia(CarpetaCopias(trabajo_));
      try {
        std::vector<Registro> lista{{"orden", orden}, {"origen", origen},
                                    {"fecha", text::AhoraLocal("%d/%m/%Y %H:%M:%S")}};
        std::set<std::string> usados;
        for (const auto& e : existentes) {
          std::string nombre = Texto(e.filename());
          for (int n = 2; !usados.insert(nombre).second; ++n) nombre = std::to_string(n) + "-" + Texto(e.filename());
          const fs::path destino = hecho.copia / rutaDeUtf8(nombre);
          if (auto motivo = detalle::enlazarOCopiar(e, destino))
            throw FileError("No se puede guardar una copia de " + Texto(e) + " en " + Texto(hecho.copia) + ": " +
                            *motivo);
          enCopia.emplace(e, destino);
          if (detalle::soloLectura(e)) soloLectura.insert(e);
          lista.push_back({"archivo", nombre, Texto(e)});
        }
        detalle::sincronizarCarpeta(hecho.copia);
        EscribirRegistros(hecho.copia / kContenido, kCabeceraCopia, lista);
      } catch (...) {
        quitarCopia();
        throw;
      }
    }
  }

  // The commit point.
  std::vector<Paso> pasos;
  for (auto& f : archivos) pasos.push_back({Paso::Mover, Absoluta(f.staged()), Absoluta(f.target())});
  for (const auto& q : quitar) pasos.push_back({Paso::Borrar, {}, q});
  const fs::path diario = CarpetaPropia(trabajo_) / kDiario;
  try {
    EscribirRegistros(diario, kCabeceraDiario, RegistrosDe(pasos));
  } catch (...) {
    quitarCopia();
    throw;
  }
  for (auto& f : archivos) f.release();

  std::size_t dados = 0;
  try {
    for (; dados < pasos.size(); ++dados) {
      if (pasos[dados].tipo != Paso::Mover) break;
      // Here, unlike in a recovery, a staged file that is gone was never
      // renamed: something removed it.
      if (!fs::exists(fs::symlink_status(pasos[dados].desde, ec)))
        throw FileError("No se puede reemplazar " + Texto(pasos[dados].hasta) + ": " + razon(ENOENT));
      Dar(pasos[dados], hecho.notas);
      if (soloLectura.count(pasos[dados].hasta)) detalle::marcarSoloLectura(enCopia.at(pasos[dados].hasta));
    }
  } catch (...) {
    // Undone through a journal of its own, which replaces the commit's, so
    // that a kill while undoing also ends with every old file: each file
    // replaced gets back its old contents (a new name of its copy), each new
    // one goes. Should the undoing not even be prepared, the commit's journal
    // stays with every staged file, and the next run completes the commit.
    std::vector<Paso> deshacer;
    std::vector<fs::path> vueltas;
    bool listo = true;
    for (std::size_t i = 0; i < dados && listo; ++i) {
      const fs::path& t = pasos[i].hasta;
      auto c = enCopia.find(t);
      if (c == enCopia.end()) {
        deshacer.push_back({Paso::Borrar, {}, t});
        continue;
      }
      fs::path vuelta = t;
      vuelta += detalle::sufijo();
      listo = !detalle::enlazarOCopiar(c->second, vuelta);
      if (listo) {
        vueltas.push_back(vuelta);
        deshacer.push_back({Paso::Mover, vuelta, t});
      }
    }
    if (listo) {
      try {
        EscribirRegistros(diario, kCabeceraDiario, RegistrosDe(deshacer));
      } catch (...) {
        listo = false;
      }
    }
    if (!listo) {
      for (const auto& v : vueltas) detalle::borrar(v);
      throw;
    }
    for (std::size_t i = dados; i < pasos.size(); ++i)
      if (pasos[i].tipo == Paso::Mover) detalle::borrar(pasos[i].desde);
    try {
      Completar(deshacer);
      fs::remove(diario, ec);
      quitarCopia();
    } catch (...) {
      // What could not be undone stays in the journal, for the next run.
    }
    throw;
  }
  auto notas = Completar(std::vector<Paso>(pasos.begin() + static_cast<std::ptrdiff_t>(dados), pasos.end()));
  hecho.notas.insert(hecho.notas.end(), notas.begin(), notas.end());
  // A journal that stays names no staged file any more: the next run's
  // recovery finds nothing to do and removes it.
  fs::remove(diario, ec);
  detalle::sincronizarCarpeta(CarpetaPropia(trabajo_));
  fs::remove(CarpetaPropia(trabajo_) / kPendiente, ec);
  Podar(trabajo_);
  return hecho;
}

Confirmado Restaurar(Transaccion& tx, const CopiaGuardada& copia) {
  std::vector<fs::path> destinos;
  for (const auto& a : copia.archivos) destinos.push_back(a.second);
  // The index beside a table put back belongs to the table it replaces,
  // unless the set brings back the table's own.
  std::vector<fs::path> indices;
  for (const auto& d : destinos) {
    if (text::upperAscii(Texto(d.extension())) != ".DBF") continue;
    const fs::path mdx = tableIndexFile(d);
    const bool enCopia = std::any_of(destinos.begin(), destinos.end(), [&](const fs::path& x) {
      return text::upperAscii(Texto(x)) == text::upperAscii(Texto(mdx));
    });
    if (!enCopia) indices.push_back(mdx);
  }
  tx.Preparar(destinos);
  std::vector<std::pair<fs::path, Producer>> archivos;
  for (const auto& [nombre, destino] : copia.archivos) {
    const fs::path origen = copia.carpeta / rutaDeUtf8(nombre);
    archivos.emplace_back(destino,
                          [origen](const std::function<void(std::string_view)>& put) { put(readAll(origen)); });
  }
  std::vector<StagedFile> staged = stageAll(archivos);
  return tx.Confirmar(staged, indices, "restaurar", copia.nombre);
}

}  // namespace zi::io
