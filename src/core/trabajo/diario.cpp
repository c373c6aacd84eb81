#include "trabajo/diario.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "io/atomic_file.h"
#include "trabajo/bloqueo.h"
#include "trabajo/copias.h"
#include "trabajo/propia.h"

namespace zi::trabajo {
namespace fs = std::filesystem;

using io::Carpeta;
using io::FileError;
using io::QuitarArbol;
using io::comprobarLibre;
using io::kEsEnlace;
using io::mismaCarpeta;
using io::nombreArchivo;
using io::razon;
using io::tieneSufijo;

using estado::Lugar;
using estado::Registro;

namespace diario {

std::string Nombra(const std::string& n) { return "nombra «" + n + "», que no es un archivo de la conversión"; }

bool EsPreparadoDe(std::string_view preparado, std::string_view nombre) {
  return preparado.size() == nombre.size() + 13 && preparado.substr(0, nombre.size()) == nombre &&
         tieneSufijo(std::string(preparado));
}

std::vector<Registro> RegistrosDe(const Diario& d) {
  std::vector<Registro> r;
  if (d.resultado) r.push_back({"resultado", *d.resultado});
  for (const auto& p : d.pasos) {
    if (p.tipo == Paso::Mover) r.push_back({"mover", estado::Palabra(p.lugar), p.desde, p.hasta});
    else if (p.tipo == Paso::Borrar) r.push_back({"borrar", estado::Palabra(p.lugar), p.hasta});
    else r.push_back({"copia", p.desde, p.hasta});
  }
  return r;
}

// The steps of a journal read back, or why it cannot be trusted: every
// record one of the tool's, every name one of its own in its folder (only a
// result's staged file replaces a result there), the result's folder
// recorded when a step is there.
std::string Interpretar(const estado::Leido& l, Diario& d) {
  bool enResultado = false;
  for (std::size_t k = 0; k < l.registros.size(); ++k) {
    const auto& r = l.registros[k];
    const std::string linea = "la línea " + std::to_string(l.lineas[k]);
    const auto lugar = r.size() >= 2 ? estado::LugarDe(r[1]) : std::nullopt;
    if (r.size() == 2 && r[0] == "resultado" && !d.resultado) {
      d.resultado = r[1];
    } else if (r.size() == 4 && r[0] == "mover" && lugar) {
      if (!estado::NombrePropio(r[3], *lugar)) return Nombra(r[3]);
      if (!EsPreparadoDe(r[2], r[3])) return Nombra(r[2]);
      d.pasos.push_back({Paso::Mover, *lugar, r[2], r[3]});
    } else if (r.size() == 3 && r[0] == "borrar" && lugar == Lugar::Tablas) {
      if (!estado::NombrePropio(r[2], *lugar)) return Nombra(r[2]);
      d.pasos.push_back({Paso::Borrar, *lugar, {}, r[2]});
    } else if (r.size() == 3 && r[0] == "copia") {
      if (!estado::NumeroDeCopia(r[2])) return Nombra(r[2]);
      if (!EsPreparadoDe(r[1], r[2])) return Nombra(r[1]);
      d.pasos.push_back({Paso::Copia, Lugar::Tablas, r[1], r[2]});
    } else {
      return linea + " no se entiende";
    }
    enResultado = enResultado || (d.pasos.size() && d.pasos.back().lugar == Lugar::Resultado);
  }
  if (enResultado && !d.resultado) return "no dice dónde está el resultado";
  if (!enResultado) d.resultado.reset();
  return {};
}

// Why the files a journal renames cannot be trusted: each staged file is a
// file (or gone: renamed already), each staged set a folder.
std::string ComprobarArchivos(const Diario& d, const Carpetas& c) {
  for (const auto& p : d.pasos) {
    const Carpeta* en = p.tipo == Paso::Copia ? c.copias : p.tipo == Paso::Mover ? c.en(p.lugar) : nullptr;
    if (!en) continue;
    const auto tipo = en->ver(p.desde).tipo;
    const auto debe = p.tipo == Paso::Copia ? Carpeta::Tipo::Carpeta : Carpeta::Tipo::Archivo;
    if (tipo != Carpeta::Tipo::Ninguno && tipo != debe) return p.desde + " " + QueEs(tipo);
  }
  return {};
}

// Takes one step. A staged file or set that is no longer there was renamed
// already (a rename is whole or not at all), and so is one whose folder is
// gone. Throws FileError when a rename fails; a file that cannot be removed
// is a note.
void Dar(const Paso& p, const Carpetas& c, std::vector<std::string>& notas) {
  if (p.tipo == Paso::Copia) {
    if (!c.copias || c.copias->ver(p.desde).tipo == Carpeta::Tipo::Ninguno) return;
    if (auto e = c.copias->renombrar(p.desde, *c.copias, p.hasta))
      throw FileError("No se puede dar su nombre a la copia " + nombreArchivo(*c.copias / p.hasta) + ": " + razon(e));
    return;
  }
  const Carpeta* d = c.en(p.lugar);
  if (!d) return;
  if (p.tipo == Paso::Mover) {
    if (d->ver(p.desde).tipo == Carpeta::Tipo::Ninguno) return;
    comprobarLibre(*d / p.hasta);
    if (auto e = d->renombrar(p.desde, *d, p.hasta))
      throw FileError("No se puede reemplazar " + nombreArchivo(*d / p.hasta) + ": " + razon(e));
    return;
  }
  if (d->ver(p.hasta).tipo == Carpeta::Tipo::Ninguno) return;
  if (auto e = d->borrar(p.hasta))
    notas.push_back("No se ha podido borrar " + nombreArchivo(*d / p.hasta) + " (" + razon(e) +
                    "): bórrelo a mano antes de abrir las tablas en Zarvelon.");
}

// Every step in order, then the folders they touched flushed.
void Completar(const std::vector<Paso>& pasos, const Carpetas& c, std::vector<std::string>& notas) {
  for (const auto& p : pasos) Dar(p, c, notas);
  c.trabajo.sincronizar();
  if (c.resultado) c.resultado->sincronizar();
  if (c.copias) c.copias->sincronizar();
}

Carpeta AbrirCopias(const Carpeta& propia, bool crear) {
  Carpeta c;
  auto e = propia.abrir(estado::kCopias, c);
  if (e && crear && propia.ver(estado::kCopias).tipo == Carpeta::Tipo::Ninguno) {
    e = propia.crearCarpeta(estado::kCopias);
    if (!e || e == std::errc::file_exists) e = propia.abrir(estado::kCopias, c);
  }
  if (e && (crear || propia.ver(estado::kCopias).tipo != Carpeta::Tipo::Ninguno))
    throw FileError("No se puede usar la carpeta de copias " + nombreArchivo(propia / estado::kCopias) + ": " +
                    (e == kEsEnlace ? QueEs(Carpeta::Tipo::Enlace) : razon(e)));
  return c;
}

}  // namespace diario

namespace {

using namespace diario;

std::string Contar(std::size_t n, const char* uno, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? uno : varios);
}

// Removes the staged files of `nombres` in `c` (each name and a staged
// suffix); returns how many went.
std::size_t QuitarPreparados(const Carpeta& c, const std::set<std::string>& nombres) {
  std::size_t n = 0;
  for (const auto& e : c.nombres()) {
    if (e.size() <= 13 || !nombres.count(e.substr(0, e.size() - 13)) || !tieneSufijo(e)) continue;
    if (c.ver(e).tipo != Carpeta::Tipo::Carpeta && !c.borrar(e)) ++n;
  }
  return n;
}

// The lock of the folder of a result, unless the caller holds it; the folder
// opened when it is there.
struct CarpetaDeResultado {
  std::optional<BloqueoCarpeta> bloqueo;
  Carpeta carpeta;
};
bool AbrirResultado(const fs::path& ruta, const std::vector<fs::path>& bloqueadas, CarpetaDeResultado& r) {
  std::error_code ec;
  if (!fs::is_directory(ruta, ec)) return false;
  if (std::none_of(bloqueadas.begin(), bloqueadas.end(), [&](const fs::path& b) { return mismaCarpeta(b, ruta); }))
    r.bloqueo.emplace(ruta, BloqueoCarpeta::Forma::Otra);
  r.carpeta = Carpeta::Abrir(ruta);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recovery

std::vector<std::string> Recuperar(const fs::path& carpeta, const std::vector<fs::path>& bloqueadas) {
  std::vector<std::string> hecho;
  const Carpeta trabajo = Carpeta::Abrir(carpeta);
  const Carpeta propia = AbrirPropia(trabajo, false, hecho);
  if (!propia.abierta()) return hecho;
  Apartar apartar(propia);
  auto aparte = [&](const Carpeta& desde, const std::string& nombre) { return nombreArchivo(apartar(desde, nombre)); };

  // The copies, when there is a folder of them; a link or a file in its place
  // is set aside.
  Carpeta copias;
  if (const auto tipo = propia.ver(estado::kCopias).tipo; tipo != Carpeta::Tipo::Ninguno) {
    if (tipo != Carpeta::Tipo::Carpeta || propia.abrir(estado::kCopias, copias)) {
      hecho.push_back("La carpeta de copias " + nombreArchivo(propia / estado::kCopias) + " " + QueEs(tipo) +
                      ": se ha apartado, sin seguirla, en " + aparte(propia, estado::kCopias) + ".");
      copias = Carpeta();
    }
  }

  // The journal: the run was past its commit point; its staged files take
  // their places. One that cannot be trusted is set aside, and nothing it
  // names is done.
  bool diarioApartado = false;
  if (const Estado diario = LeerEstado(propia, estado::kDiario, kCabeceraDiario); diario.hay) {
    Diario d;
    std::string motivo = diario.fallo;
    if (motivo.empty() && !diario.leido.completo) motivo = "no está completo";
    if (motivo.empty()) motivo = Interpretar(diario.leido, d);
    CarpetaDeResultado resultado;
    bool hayResultado = false;
    if (motivo.empty() && d.resultado) {
      const auto ruta = estado::CarpetaResultado(carpeta, *d.resultado);
      if (!ruta) motivo = "no dice bien dónde está el resultado";
      // A folder that is gone took the staged file with it.
      else hayResultado = AbrirResultado(*ruta, bloqueadas, resultado);
    }
    Carpetas c{trabajo, propia, hayResultado ? &resultado.carpeta : nullptr, copias.abierta() ? &copias : nullptr};
    if (motivo.empty()) motivo = ComprobarArchivos(d, c);
    if (!motivo.empty()) {
      diarioApartado = true;
      hecho.push_back("El diario de una conversión interrumpida en " + nombreArchivo(carpeta) + " no es de fiar (" + motivo +
                      "): se ha apartado en " + aparte(propia, estado::kDiario) + " sin hacer nada de lo que dice.");
    } else {
      std::size_t n = 0;
      for (const auto& p : d.pasos)
        if (p.tipo == Paso::Mover && c.en(p.lugar) && c.en(p.lugar)->ver(p.desde).tipo != Carpeta::Tipo::Ninguno) ++n;
      std::vector<std::string> notas;
      Completar(d.pasos, c, notas);
      if (n > 0)
        hecho.push_back("Se ha completado la conversión que quedó interrumpida en " + nombreArchivo(carpeta) + " (" +
                        Contar(n, "archivo", "archivos") + ").");
      hecho.insert(hecho.end(), notas.begin(), notas.end());
      if (auto e = propia.borrar(estado::kDiario))
        throw FileError("No se puede borrar " + nombreArchivo(propia / estado::kDiario) + ": " + razon(e));
      propia.sincronizar();
    }
  }

  // The staged files of a run killed while staging or committing: those its
  // list names, and any beside the tables or in the tool's own folder.
  std::size_t quitados = 0;
  if (const Estado pendiente = LeerEstado(propia, estado::kPendiente, kCabeceraPendiente); pendiente.hay) {
    std::string motivo = pendiente.fallo;
    if (motivo.empty() && !pendiente.leido.completo) motivo = "no está completa";
    std::optional<std::string> registroResultado;
    std::set<std::string> enTrabajo, enResultado;
    for (std::size_t k = 0; k < pendiente.leido.registros.size() && motivo.empty(); ++k) {
      const auto& r = pendiente.leido.registros[k];
      const auto lugar = r.size() == 3 ? estado::LugarDe(r[1]) : std::nullopt;
      if (r.size() == 2 && r[0] == "resultado" && !registroResultado) registroResultado = r[1];
      else if (r.size() == 3 && r[0] == "destino" && lugar && estado::NombrePropio(r[2], *lugar))
        (*lugar == Lugar::Tablas ? enTrabajo : enResultado).insert(r[2]);
      else if (r.size() == 3 && r[0] == "destino") motivo = Nombra(r[2]);
      else motivo = "la línea " + std::to_string(pendiente.leido.lineas[k]) + " no se entiende";
    }
    std::optional<fs::path> rutaResultado;
    if (motivo.empty() && !enResultado.empty()) {
      if (registroResultado) rutaResultado = estado::CarpetaResultado(carpeta, *registroResultado);
      if (!rutaResultado) motivo = "no dice bien dónde está el resultado";
    }
    if (!motivo.empty()) {
      hecho.push_back("La lista de los archivos que preparaba una conversión interrumpida en " + nombreArchivo(carpeta) +
                      " no es de fiar (" + motivo + "): se ha apartado en " + aparte(propia, estado::kPendiente) +
                      " sin tocar nada de lo que nombra.");
    } else {
      quitados += QuitarPreparados(trabajo, enTrabajo);
      if (rutaResultado) {
        // Another run at work in that folder keeps its staged files.
        try {
          CarpetaDeResultado r;
          if (AbrirResultado(*rutaResultado, bloqueadas, r)) quitados += QuitarPreparados(r.carpeta, enResultado);
        } catch (const FileError&) {
        }
      }
      propia.borrar(estado::kPendiente);
    }
  }
  for (const auto& n : trabajo.nombres())
    if (estado::PreparadoDeTabla(n) && trabajo.ver(n).tipo != Carpeta::Tipo::Carpeta && !trabajo.borrar(n)) ++quitados;
  for (const auto& n : propia.nombres())
    if (tieneSufijo(n) && propia.ver(n).tipo != Carpeta::Tipo::Carpeta && !propia.borrar(n)) ++quitados;
  if (quitados > 0)
    hecho.push_back("Se han borrado " + Contar(quitados, "archivo temporal", "archivos temporales") +
                    " de una conversión interrumpida.");

  // The sets. A staged one was being made when its run was killed, before
  // that run's commit point, and goes; unless the journal was set aside,
  // which may have needed it: it goes aside too. Sets that cannot be
  // trusted, and anything else, are set aside; damaged ones stay, listed.
  if (copias.abierta()) {
    for (const auto& n : copias.nombres()) {
      if (estado::CopiaPreparada(n)) {
        if (!diarioApartado) {
          QuitarArbol(copias, n);
          continue;
        }
        hecho.push_back("La copia sin terminar " + n + ", que ese diario podía necesitar, también se ha apartado en " +
                        aparte(copias, n) + ".");
        continue;
      }
      const copias::Lectura l = copias::Leer(copias, n, carpeta);
      if (l.copia) continue;
      if (estado::NumeroDeCopia(n))
        hecho.push_back("La copia " + n + " de " + nombreArchivo(copias.ruta()) + " no es de fiar (" + l.noDeFiar +
                        "): se ha apartado en " + aparte(copias, n) + " sin restaurar ni borrar nada.");
      else
        hecho.push_back(n + ", en " + nombreArchivo(copias.ruta()) + ", no es una copia de la conversión: se ha apartado en " +
                        aparte(copias, n) + ".");
    }
  }
  return hecho;
}

std::vector<std::string> RecuperarCarpeta(const fs::path& carpeta) {
  const Carpeta trabajo = Carpeta::Abrir(carpeta);
  if (trabajo.ver(kCarpetaPropia).tipo == Carpeta::Tipo::Ninguno) return {};
  BloqueoCarpeta bloqueo(carpeta);
  std::vector<std::string> hecho = bloqueo.apartado();
  const auto r = Recuperar(carpeta);
  hecho.insert(hecho.end(), r.begin(), r.end());
  return hecho;
}

}  // namespace zi::trabajo
