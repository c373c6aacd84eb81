/*
 * Opens the tool's own sub-folder and reads and writes its state files, treating whatever is found
 * there as untrusted. AbrirPropia opens or creates the folder, and first moves aside anything but
 * a folder that holds its name. Apartar moves untrusted entries into one rechazado folder, created
 * lazily. LeerEstado checks an entry's type, reads at most kMaximoEstado bytes and parses them
 * with estado::Leer. EscribirEstado writes to a staged name and renames it over the target.
 * NombreNuevo picks the date-stamped names for both kinds of set-aside folder.
 */
#include "trabajo/propia.h"

#include "io/atomic_file.h"
#include "text/fecha.h"

namespace zi::trabajo {
namespace fs = std::filesystem;

using io::Carpeta;
using io::FileError;
using io::kEsEnlace;
using io::nombreArchivo;
using io::razon;
using io::sufijo;

namespace {

// The largest state file read: a journal or a list names a handful of files.
constexpr std::uint64_t kMaximoEstado = 1 << 20;

// A name of `prefijo` and now that `c` does not have yet.
template <class Intentar>
std::string NombreNuevo(const std::string& prefijo, Intentar intentar) {
  const std::string base = prefijo + text::AhoraLocal("%Y-%m-%d_%H%M%S");
  // Tries base, then base_2 up to base_999. A taken name (file_exists or directory_not_empty)
  // moves on to the next. Any other error is thrown as the std::error_code itself, which callers
  // catch.
  for (int n = 1; n < 1000; ++n) {
    const std::string nombre = n == 1 ? base : base + "_" + std::to_string(n);
    const std::error_code e = intentar(nombre);
    if (!e) return nombre;
    if (e != std::errc::file_exists && e != std::errc::directory_not_empty) throw e;
  }
  throw std::error_code(std::make_error_code(std::errc::file_exists));
}

}  // namespace

fs::path CarpetaPropia(const fs::path& carpeta) { return carpeta / kCarpetaPropia; }
fs::path CarpetaCopias(const fs::path& carpeta) { return CarpetaPropia(carpeta) / estado::kCopias; }

std::string QueEs(Carpeta::Tipo tipo) {
  switch (tipo) {
    case Carpeta::Tipo::Carpeta: return "es una carpeta";
    case Carpeta::Tipo::Archivo: return "es un archivo";
    case Carpeta::Tipo::Ninguno: return "no existe";
    case Carpeta::Tipo::Enlace: return "es un enlace";
    case Carpeta::Tipo::Otro: break;
  }
  return "no es un archivo corriente";
}

Carpeta AbrirPropia(const Carpeta& trabajo, bool crear, std::vector<std::string>& frases) {
  auto noSePuede = [&](std::error_code e) {
    return FileError("No se puede usar la carpeta " + nombreArchivo(trabajo / kCarpetaPropia) + ": " + razon(e));
  };
  // Each pass looks again after a create or a set-aside, which another command may be doing at the
  // same time. After three passes the folder is reported busy.
  for (int intento = 0; intento < 3; ++intento) {
    Carpeta propia;
    const auto e = trabajo.abrir(kCarpetaPropia, propia);
    if (!e) return propia;
    const Carpeta::Tipo tipo = trabajo.ver(kCarpetaPropia).tipo;
    if (tipo == Carpeta::Tipo::Ninguno) {
      if (!crear) return {};
      const auto c = trabajo.crearCarpeta(kCarpetaPropia);
      // file_exists only means another command made the folder first.
      if (c && c != std::errc::file_exists) throw noSePuede(c);
      trabajo.ocultar(kCarpetaPropia);
      continue;
    }
    // A real folder that cannot be opened is an error and is never set aside.
    if (tipo == Carpeta::Tipo::Carpeta) throw noSePuede(e);
    // Not a folder of its own: set aside beside it, under a name that says so.
    std::string aparte;
    try {
      aparte = NombreNuevo(std::string(kCarpetaPropia) + "-rechazado-", [&](const std::string& n) {
        // Checked first so that a name already taken is reported as file_exists and NombreNuevo
        // tries the next one.
        if (trabajo.ver(n).tipo != Carpeta::Tipo::Ninguno) return std::make_error_code(std::errc::file_exists);
        return trabajo.renombrar(kCarpetaPropia, trabajo, n);
      });
    } catch (const std::error_code& c) {
      if (c == std::errc::no_such_file_or_directory) continue;  // another command set it aside
      throw noSePuede(c);
    }
    // Flushed so the set-aside reaches the disk before a new folder takes the name.
    trabajo.sincronizar();
    frases.push_back("La carpeta propia de la conversión " + nombreArchivo(trabajo / kCarpetaPropia) + " " +
                     QueEs(tipo) + " en lugar de una carpeta: se ha apartado, sin seguirla, como " +
                     nombreArchivo(trabajo / aparte) + ", y se usa una nueva.");
  }
  throw noSePuede(std::make_error_code(std::errc::device_or_resource_busy));
}

fs::path Apartar::operator()(const Carpeta& desde, const std::string& nombre) {
  auto noSePuede = [&](std::error_code e) {
    return FileError("No se puede apartar " + nombreArchivo(desde / nombre) + ", que no es de fiar: " + razon(e));
  };
  // The rechazado folder is made at the first call only; every later call reuses rechazado_.
  if (!rechazado_.abierta()) {
    std::string n;
    try {
      n = NombreNuevo(std::string(estado::kRechazado), [&](const std::string& x) { return propia_.crearCarpeta(x); });
    } catch (const std::error_code& e) {
      throw noSePuede(e);
    }
    if (auto e = propia_.abrir(n, rechazado_)) throw noSePuede(e);
  }
  const auto e = desde.renombrar(nombre, rechazado_, nombre);
  if (e == std::errc::no_such_file_or_directory) return {};
  if (e) throw noSePuede(e);
  rechazado_.sincronizar();
  desde.sincronizar();
  return rechazado_ / nombre;
}

Estado LeerEstado(const Carpeta& c, const std::string& nombre, std::string_view cabecera) {
  Estado r;
  const Carpeta::Entrada e = c.ver(nombre);
  if (e.tipo == Carpeta::Tipo::Ninguno) return r;
  r.hay = true;
  if (e.tipo != Carpeta::Tipo::Archivo) {
    r.fallo = QueEs(e.tipo);
    return r;
  }
  std::string texto;
  if (const auto err = c.leer(nombre, texto, kMaximoEstado)) {
    // kEsEnlace from leer is worded like a link seen by ver.
    r.fallo = err == kEsEnlace ? QueEs(Carpeta::Tipo::Enlace) : "no se puede leer (" + razon(err) + ")";
    return r;
  }
  r.leido = estado::Leer(texto, cabecera);
  // A file that was cut short is no failure: fallo stays empty and leido.completo is false, which
  // callers must check.
  r.fallo = r.leido.fallo;
  return r;
}

void EscribirEstado(const Carpeta& c, const std::string& nombre, std::string_view cabecera,
                    const std::vector<estado::Registro>& registros) {
  const std::string texto = estado::Escribir(cabecera, registros);
  std::error_code e;
  std::string preparado;
  // Up to 100 staged names are tried, and only file_exists moves on to the next. If every name was
  // taken, that error is thrown.
  for (int intento = 0; intento < 100; ++intento) {
    preparado = nombre + sufijo();
    e = c.crear(preparado, texto);
    if (e != std::errc::file_exists) break;
  }
  if (!e) {
    e = c.renombrar(preparado, c, nombre);
    if (e) c.borrar(preparado);
  }
  if (e) throw FileError("No se puede escribir " + nombreArchivo(c / nombre) + ": " + razon(e));
  c.sincronizar();
}

}  // namespace zi::trabajo
