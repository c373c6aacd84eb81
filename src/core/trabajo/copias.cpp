/*
 * Reads, checks, prunes and makes the sets of files kept for restoring. Leer parses one set's list
 * and compares it with the folder's entries, separating a damaged set (dano) from one that cannot
 * be trusted (noDeFiar). Listar gathers the trusted sets in number order, and Podar and
 * ListarCopias build on it. Comprobar rereads a sound set's bytes against the listed sizes and
 * CRC-32s. Nueva builds a set under a staged name: construct it, call Guardar for each file, then
 * Cerrar writes the list, or Quitar removes everything.
 */
#include "trabajo/copias.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "io/atomic_file.h"
#include "io/crc32.h"
#include "text/fecha.h"
#include "trabajo/propia.h"

namespace zi::trabajo::copias {
namespace fs = std::filesystem;

using io::Carpeta;
using io::Crc32;
using io::FileError;
using io::QuitarArbol;
using io::kEsEnlace;
using io::nombreArchivo;
using io::razon;
using io::rutaDeUtf8;
using io::sufijo;

namespace {

// Eight uppercase hex digits plus the terminator, so 0x1A2B becomes "00001A2B", the form Numero(…,
// 16, 8) reads back.
std::string Hex(std::uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// Only the low twelve bits are kept, so 0100755 gives "0755", which Numero(…, 8, 4) reads back.
std::string Octal(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04o", v & 07777);
  return b;
}

// A number of `digitos` characters at most in base `base`; nothing when it is
// not one.
std::optional<std::uint64_t> Numero(std::string_view s, int base, std::size_t digitos) {
  // The digit cap bounds the value: 19 decimal digits stay below 2^64, 8 hex digits fit 32 bits,
  // and 4 octal digits fit 07777.
  if (s.empty() || s.size() > digitos) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    // A digit valid in hex but not in the base is rejected, so '9' fails in base 8 and 'A' in base
    // 10; signs and spaces always fail.
    if (d < 0 || d >= base) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return v;
}

std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

Lectura Leer(const Carpeta& copias, const std::string& nombre, const fs::path& trabajo) {
  Lectura l;
  const auto numero = estado::NumeroDeCopia(nombre);
  if (!numero) {
    l.noDeFiar = "no es una copia de la conversión";
    return l;
  }
  Carpeta set;
  if (const auto e = copias.abrir(nombre, set)) {
    const auto tipo = copias.ver(nombre).tipo;
    // Something that is not a directory is described by QueEs; only a real directory that failed
    // to open reports the system's reason.
    l.noDeFiar = tipo == Carpeta::Tipo::Carpeta ? "no se puede abrir (" + razon(e) + ")" : QueEs(tipo);
    return l;
  }
  const Estado lista = LeerEstado(set, estado::kContenido, kCabecera);
  if (!lista.hay) {
    l.noDeFiar = "le falta su lista, " + std::string(estado::kContenido);
    return l;
  }
  if (!lista.fallo.empty()) {
    l.noDeFiar = "su lista " + lista.fallo;
    return l;
  }

  CopiaGuardada c;
  c.nombre = nombre;
  c.numero = *numero;
  c.carpeta = copias / nombre;
  std::optional<std::string> registroResultado;
  std::set<std::string> nombres;
  const auto& registros = lista.leido.registros;
  // Stops at the first bad record. A repeated orden, origen or fecha keeps the last value, but a
  // second resultado falls to the final branch and is not understood.
  for (std::size_t k = 0; k < registros.size() && l.noDeFiar.empty(); ++k) {
    const auto& r = registros[k];
    const std::string linea = "la línea " + std::to_string(lista.leido.lineas[k]) + " de su lista";
    if (r.size() == 2 && r[0] == "orden" && (r[1] == "exportar" || r[1] == "importar" || r[1] == "restaurar")) {
      c.orden = r[1];
    } else if (r.size() == 2 && r[0] == "origen") {
      c.origen = r[1];
    } else if (r.size() == 2 && r[0] == "fecha") {
      c.fecha = r[1];
    } else if (r.size() == 2 && r[0] == "resultado" && !registroResultado) {
      registroResultado = r[1];
    } else if (r.size() == 6 && r[0] == "archivo") {
      ArchivoGuardado a;
      const auto lugar = estado::LugarDe(r[1]);
      const auto tamano = Numero(r[3], 10, 19);
      const auto crc = Numero(r[4], 16, 8);
      const auto modo = Numero(r[5], 8, 4);
      if (!lugar || !tamano || !crc || !modo) {
        l.noDeFiar = linea + " no se entiende";
      } else if (!estado::NombrePropio(r[2], *lugar)) {
        l.noDeFiar = linea + " nombra «" + r[2] + "», que no es un archivo de la conversión";
      } else if (!nombres.insert(r[2]).second) {
        l.noDeFiar = linea + " repite " + r[2];
      } else {
        a.lugar = *lugar;
        a.nombre = r[2];
        a.tamano = *tamano;
        a.crc = static_cast<std::uint32_t>(*crc);
        // Only bits 0777 are kept, even when the list records bits above them.
        a.modo = static_cast<unsigned>(*modo) & 0777;
        c.archivos.push_back(std::move(a));
      }
    } else {
      l.noDeFiar = linea + " no se entiende";
    }
  }
  if (!l.noDeFiar.empty()) return l;
  if (c.orden.empty()) {
    l.noDeFiar = "su lista no dice qué la hizo";
    return l;
  }
  // The result's folder is required only when some file was kept from it; otherwise any resultado
  // record is ignored.
  const bool conResultado = std::any_of(c.archivos.begin(), c.archivos.end(),
                                        [](const ArchivoGuardado& a) { return a.lugar == estado::Lugar::Resultado; });
  if (conResultado) {
    if (registroResultado) c.resultado = estado::CarpetaResultado(trabajo, *registroResultado);
    if (!c.resultado) {
      l.noDeFiar = "su lista no dice bien dónde estaba el resultado";
      return l;
    }
  }
  // Tablas files go back to the working folder and all others to the result's folder, which the
  // check above has set whenever such a file exists.
  for (auto& a : c.archivos) a.ruta = (a.lugar == estado::Lugar::Tablas ? trabajo : *c.resultado) / rutaDeUtf8(a.nombre);

  // The folder holds its list and the files listed, as they were kept.
  for (const auto& n : set.nombres()) {
    if (n == estado::kContenido || nombres.count(n)) continue;
    const auto tipo = set.ver(n).tipo;
    // An unlisted entry that is not a regular file makes the set untrustworthy, while an unlisted
    // regular file only damages it; dano keeps only the first damage found.
    if (tipo != Carpeta::Tipo::Archivo) {
      l.noDeFiar = n + " " + QueEs(tipo);
      return l;
    }
    if (c.dano.empty()) c.dano = "guarda " + n + " sin nombrarlo en su lista";
  }
  for (const auto& a : c.archivos) {
    const auto e = set.ver(a.nombre);
    if (e.tipo == Carpeta::Tipo::Ninguno) {
      if (c.dano.empty()) c.dano = "le falta " + a.nombre;
    } else if (e.tipo != Carpeta::Tipo::Archivo) {
      l.noDeFiar = a.nombre + " " + QueEs(e.tipo);
      return l;
    } else if (e.tamano != a.tamano && c.dano.empty()) {
      c.dano = a.nombre + " tiene " + Bytes(e.tamano) + " y se guardaron " + Bytes(a.tamano);
    }
  }
  // A set with no files counts as damaged, so it cannot be restored and Podar leaves it alone.
  if (c.archivos.empty() && c.dano.empty()) c.dano = "no guarda ningún archivo";
  l.copia = std::move(c);
  return l;
}

std::vector<CopiaGuardada> Listar(const Carpeta& copias, const fs::path& trabajo) {
  std::vector<CopiaGuardada> r;
  for (const auto& n : copias.nombres()) {
    if (!estado::NumeroDeCopia(n)) continue;
    if (auto l = Leer(copias, n, trabajo); l.copia) r.push_back(std::move(*l.copia));
  }
  // Sorting by number matters because, as text, "10_…" would sort before "2_…".
  std::sort(r.begin(), r.end(), [](const CopiaGuardada& a, const CopiaGuardada& b) { return a.numero < b.numero; });
  return r;
}

void Podar(const Carpeta& copias, const fs::path& trabajo) {
  std::vector<std::string> sanas;
  for (const auto& c : Listar(copias, trabajo))
    if (c.dano.empty()) sanas.push_back(c.nombre);
  // Keeps the newest kCopiasGuardadas sound sets. With 13 sound sets, i runs over 0, 1 and 2 and
  // removes the three oldest; damaged sets are neither counted nor removed.
  for (std::size_t i = 0; i + kCopiasGuardadas < sanas.size(); ++i) QuitarArbol(copias, sanas[i]);
}

std::vector<std::string> Comprobar(const Carpeta& copias, const CopiaGuardada& copia) {
  const std::string cual = "La copia " + copia.nombre;
  if (!copia.dano.empty()) throw FileError(cual + " está dañada (" + copia.dano + "): no se puede restaurar.");
  Carpeta set;
  if (const auto e = copias.abrir(copia.nombre, set))
    throw FileError(cual + " no se puede abrir: " + (e == kEsEnlace ? QueEs(Carpeta::Tipo::Enlace) : razon(e)) + ".");
  std::vector<std::string> bytes(copia.archivos.size());
  for (std::size_t i = 0; i < copia.archivos.size(); ++i) {
    const auto& a = copia.archivos[i];
    // Reading is capped at the listed size, and file_too_large means the file holds more than
    // that.
    const auto e = set.leer(a.nombre, bytes[i], a.tamano);
    if (e && e != std::errc::file_too_large)
      throw FileError(cual + " no se puede restaurar: " + a.nombre + " " +
                      (e == kEsEnlace ? QueEs(Carpeta::Tipo::Enlace) : "no se puede leer (" + razon(e) + ")") + ".");
    // A file longer or shorter than listed is reported as damage, not as a read failure.
    if (e || bytes[i].size() != a.tamano)
      throw FileError(cual + " está dañada: " + a.nombre + " no tiene los " + Bytes(a.tamano) +
                      " que se guardaron; no se puede restaurar.");
    if (Crc32(bytes[i]) != a.crc)
      throw FileError(cual + " está dañada: " + a.nombre +
                      " no es como se guardó (sus bytes han cambiado); no se puede restaurar.");
  }
  return bytes;
}

Nueva::Nueva(const Carpeta& copias, const fs::path& trabajo, std::string orden, std::string origen,
             std::optional<fs::path> resultado)
    : copias_(copias) {
  std::uint64_t numero = 0;
  for (const auto& n : copias.nombres()) {
    auto x = estado::NumeroDeCopia(n);
    // Staged folders also count, with their number read after cutting off the 13-character staged
    // suffix, so a new set does not reuse a number a staged set already holds.
    if (!x && estado::CopiaPreparada(n)) x = estado::NumeroDeCopia(std::string_view(n).substr(0, n.size() - 13));
    if (x) numero = std::max(numero, *x);
  }
  const std::tm ahora = text::AhoraLocal();
  char fecha[32], legible[32];
  // fecha goes into the folder's name and legible into the list.
  std::strftime(fecha, sizeof fecha, "%Y-%m-%d_%H%M%S", &ahora);
  std::strftime(legible, sizeof legible, "%d/%m/%Y %H:%M:%S", &ahora);
  nombre_ = estado::NombreDeCopia(numero + 1, fecha);
  std::error_code e;
  // Each try calls sufijo() again; any other error, or a clash on the hundredth try, leaves e set
  // and reaches the throw.
  for (int intento = 0; intento < 100; ++intento) {
    preparado_ = nombre_ + sufijo();
    e = copias.crearCarpeta(preparado_);
    if (e != std::errc::file_exists) break;
  }
  if (!e) e = copias.abrir(preparado_, carpeta_);
  if (e) throw FileError("No se puede crear la carpeta de copias " + nombreArchivo(copias / nombre_) + ": " + razon(e));
  registros_ = {{"orden", std::move(orden)}, {"origen", std::move(origen)}, {"fecha", legible}};
  if (resultado) registros_.push_back({"resultado", estado::RegistroResultado(trabajo, *resultado)});
  // The fixed records are counted so that vacia() can tell whether Guardar added any file.
  registrosFijos_ = registros_.size();
}

void Nueva::Guardar(const Carpeta& desde, estado::Lugar lugar, const std::string& nombre) {
  auto falla = [&](std::error_code e) {
    return FileError("No se puede guardar una copia de " + nombreArchivo(desde / nombre) + " en " +
                     nombreArchivo(copias_ / nombre_) + ": " + razon(e));
  };
  // When a second name cannot be made, the bytes are copied with the source's permission bits.
  if (desde.enlazar(nombre, carpeta_, nombre)) {
    // No second name here (another disk, a file system without them): a copy.
    std::string bytes;
    if (auto e = desde.leer(nombre, bytes)) throw falla(e);
    if (auto e = carpeta_.crear(nombre, bytes, desde.ver(nombre).modo)) throw falla(e);
  }
  std::string bytes;
  // Size, CRC and mode come from the kept file in the set, not from the source, so the list
  // matches what Comprobar will read back.
  if (auto e = carpeta_.leer(nombre, bytes)) throw falla(e);
  registros_.push_back({"archivo", estado::Palabra(lugar), nombre, std::to_string(bytes.size()), Hex(Crc32(bytes)),
                        Octal(carpeta_.ver(nombre).modo)});
}

void Nueva::Cerrar() {
  // The list is written only after every file, so a staged folder without it is incomplete.
  if (auto e = carpeta_.crear(estado::kContenido, estado::Escribir(kCabecera, registros_)))
    throw FileError("No se puede escribir " + nombreArchivo(carpeta_ / estado::kContenido) + ": " + razon(e));
  // The set's folder is flushed first, then the folder holding it, so its entry is on disk as
  // well.
  carpeta_.sincronizar();
  copias_.sincronizar();
}

void Nueva::Quitar() {
  // The set's own folder handle is released before its tree is removed.
  carpeta_ = Carpeta();
  QuitarArbol(copias_, preparado_);
}

}  // namespace zi::trabajo::copias

namespace zi::trabajo {

std::vector<CopiaGuardada> ListarCopias(const std::filesystem::path& carpeta) {
  try {
    const io::Carpeta trabajo = io::Carpeta::Abrir(carpeta);
    io::Carpeta propia, copias;
    // A missing own folder or copies folder, like any FileError, yields an empty list rather than
    // an error.
    if (trabajo.abrir(kCarpetaPropia, propia) || propia.abrir(estado::kCopias, copias)) return {};
    return copias::Listar(copias, carpeta);
  } catch (const io::FileError&) {
    return {};
  }
}

}  // namespace zi::trabajo
