/*
 * Checks the names the tool's state files may hold, and reads and writes those files. A name is
 * judged only by its shape: NombrePropio and NombrePreparado accept bare names of the tool's
 * tables, indexes and results, and NumeroDeCopia accepts a set's name only in its fixed date form.
 * Escribir and Leer are a pair. Escribir percent-encodes each field so that tabs and line ends
 * only ever separate fields and records, and Leer splits on them and decodes. RegistroResultado
 * and CarpetaResultado turn the result's folder into a record and back.
 */
#include "trabajo/estado.h"

#include <algorithm>
#include <system_error>

#include "io/atomic_file.h"
#include "io/carpeta.h"
#include "io/error.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"

namespace zi::trabajo::estado {
namespace fs = std::filesystem;

using io::EsNombre;
using io::nombreArchivo;
using io::rutaDeUtf8;
using io::tieneSufijo;

namespace {

constexpr std::size_t kSufijo = 13;  // ".tmp-" and eight digits

// The extension of a table and that of its index, of the same length.
constexpr std::string_view kTabla = tables::kTableExtension, kIndice = tables::kIndexExtension;
// Both extensions sit at the same distance from the end of a name, so NombrePropio and
// PreparadoDeTabla can cut one length, kExtension, for either.
static_assert(kTabla.size() == kIndice.size());
constexpr std::size_t kExtension = kTabla.size();

// Whether the extension `ext`, in capitals, is a table's or its index's.
bool DeTabla(std::string_view ext) { return ext == kTabla || ext == kIndice; }

// Whether `base`, in capitals, names one of the working tables the tool
// writes, or the one the host writes.
bool Tabla(std::string_view base) {
  const auto& escritas = tables::builtTables();
  return base == tables::SOLUC || std::find(escritas.begin(), escritas.end(), base) != escritas.end();
}

bool Digitos(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each byte up to space, DEL and '%' itself becomes '%' and two capital hex digits; a tab (0x09),
// for example, becomes "%09". No field written then holds a raw tab, line end or trailing blank,
// which Leer splits on or trims.
std::string Codificar(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7F || c == '%') {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 0xF];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

// Reverses Codificar and takes hex digits in either case. A '%' without two hex digits after it is
// kept as it is, so no text is refused here.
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

}  // namespace

const char* Palabra(Lugar lugar) { return lugar == Lugar::Tablas ? "tablas" : "resultado"; }

std::optional<Lugar> LugarDe(std::string_view palabra) {
  if (palabra == "tablas") return Lugar::Tablas;
  if (palabra == "resultado") return Lugar::Resultado;
  return std::nullopt;
}

bool NombrePropio(std::string_view n, Lugar lugar) {
  if (!EsNombre(n)) return false;
  // A result's name passes in either folder, but only when something follows the prefix. Any other
  // name must be a working-folder table or index.
  if (n.size() > kPrefijoResultado.size() && n.substr(0, kPrefijoResultado.size()) == kPrefijoResultado) return true;
  if (lugar != Lugar::Tablas || n.size() <= kExtension) return false;
  const std::string m = text::upperAscii(n);
  const std::string_view base = std::string_view(m).substr(0, m.size() - kExtension);
  return DeTabla(std::string_view(m).substr(m.size() - kExtension)) && Tabla(base);
}

bool NombrePreparado(std::string_view n, Lugar lugar) {
  return n.size() > kSufijo && tieneSufijo(std::string(n)) && NombrePropio(n.substr(0, n.size() - kSufijo), lugar);
}

bool PreparadoDeTabla(std::string_view n) {
  // Unlike NombrePreparado, this checks only the extension right before the suffix and not the
  // table's base name, so any staged table or index file qualifies.
  if (n.size() <= kSufijo + kExtension || !tieneSufijo(std::string(n)) || !EsNombre(n)) return false;
  return DeTabla(text::upperAscii(n.substr(n.size() - kSufijo - kExtension, kExtension)));
}

std::string NombreDeCopia(std::uint64_t numero, std::string_view fecha) {
  return std::to_string(numero) + "_" + std::string(fecha);
}

std::optional<std::uint64_t> NumeroDeCopia(std::string_view n) {
  // N_AAAA-MM-DD_HHMMSS
  const std::size_t g = n.find('_');
  // The number must be non-empty and have no leading zero, so each number has one spelling. It can
  // have at most 18 digits, so stoull below cannot overflow.
  if (g == std::string_view::npos || g == 0 || g > 18 || n[0] == '0') return std::nullopt;
  const std::string_view num = n.substr(0, g), fecha = n.substr(g + 1);
  if (!Digitos(num) || fecha.size() != 17 || fecha[4] != '-' || fecha[7] != '-' || fecha[10] != '_' ||
      !Digitos(fecha.substr(0, 4)) || !Digitos(fecha.substr(5, 2)) || !Digitos(fecha.substr(8, 2)) ||
      !Digitos(fecha.substr(11, 6)))
    return std::nullopt;
  return std::stoull(std::string(num));
}

bool CopiaPreparada(std::string_view n) {
  return n.size() > kSufijo && tieneSufijo(std::string(n)) && NumeroDeCopia(n.substr(0, n.size() - kSufijo));
}

std::string Escribir(std::string_view cabecera, const std::vector<Registro>& registros) {
  std::string texto(cabecera);
  texto += '\n';
  for (const auto& r : registros) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i) texto += '\t';
      texto += Codificar(r[i]);
    }
    texto += '\n';
  }
  texto += kFin;
  texto += '\n';
  return texto;
}

Leido Leer(std::string_view texto, std::string_view cabecera) {
  Leido l;
  std::size_t i = 0, numero = 0;
  bool primera = true;
  while (i < texto.size()) {
    std::size_t f = texto.find('\n', i);
    if (f == std::string_view::npos) f = texto.size();
    const bool acabada = f < texto.size();
    std::string_view linea = texto.substr(i, f - i);
    i = f + 1;
    ++numero;
    // Trailing blanks and '\r' can be dropped because Codificar writes those bytes encoded inside
    // a field.
    while (!linea.empty() && (linea.back() == '\r' || linea.back() == ' ' || linea.back() == '\t'))
      linea.remove_suffix(1);
    if (primera) {
      primera = false;
      if (linea != cabecera) {
        l.fallo = "su primera línea no es «" + std::string(cabecera) + "»";
        return l;
      }
      continue;
    }
    if (l.completo) {
      if (linea.empty()) continue;
      l.fallo = "sigue después de su final (línea " + std::to_string(numero) + ")";
      return l;
    }
    // This is checked before the line-end test, so a "fin" that lacks its own line end still makes
    // the file complete.
    if (linea == kFin) {
      l.completo = true;
      continue;
    }
    if (linea.empty()) continue;
    // A record without its line end, and no "fin" after it, was cut short.
    if (!acabada) break;
    Registro r;
    std::size_t a = 0;
    while (true) {
      const std::size_t t = linea.find('\t', a);
      r.push_back(Decodificar(linea.substr(a, t == std::string_view::npos ? std::string_view::npos : t - a)));
      if (t == std::string_view::npos) break;
      a = t + 1;
    }
    l.registros.push_back(std::move(r));
    l.lineas.push_back(numero);
  }
  // Only an empty text never reaches the header test. A header alone is no failure, but the result
  // is not complete.
  if (primera) l.fallo = "está vacío";
  return l;
}

fs::path Absoluta(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p.empty() ? fs::path(".") : p, ec);
  return (ec ? p : a).lexically_normal();
}

std::string RegistroResultado(const fs::path& trabajo, const fs::path& resultado) {
  const fs::path t = Absoluta(trabajo), r = Absoluta(resultado);
  if (text::equalsNoCase(nombreArchivo(t.root_name()), nombreArchivo(r.root_name()))) {
    const fs::path rel = r.lexically_relative(t);
    // lexically_relative gives an empty path when no relative one exists, and then the full path
    // is recorded. A result in the working folder itself is recorded as ".".
    if (!rel.empty()) return nombreArchivo(rel);
  }
  return nombreArchivo(r);
}

std::optional<fs::path> CarpetaResultado(const fs::path& trabajo, std::string_view registro) {
  if (registro.empty() || registro.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path r = rutaDeUtf8(std::string(registro));
  if (r.is_absolute()) return r.lexically_normal();
  // A path with a root that is still not absolute would depend on the current drive, so it names
  // no folder.
  if (r.has_root_name() || r.has_root_directory()) return std::nullopt;
  return (Absoluta(trabajo) / r).lexically_normal();
}

}  // namespace zi::trabajo::estado
