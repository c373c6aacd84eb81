#include "io/transaccion.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>

#include "io/estado.h"
#include "io/sistema.h"
#include "text/cp1252.h"

namespace zi::io {
namespace fs = std::filesystem;

using estado::Lugar;
using estado::Registro;

namespace {

constexpr std::string_view kCabeceraDiario = "TransZarvelonItaca diario 2";
constexpr std::string_view kCabeceraPendiente = "TransZarvelonItaca pendiente 2";

std::string Texto(const fs::path& p) { return nombreArchivo(p); }

std::string Contar(std::size_t n, const char* uno, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? uno : varios);
}

bool EsPreparadoDe(std::string_view preparado, std::string_view nombre) {
  return preparado.size() == nombre.size() + 13 && preparado.substr(0, nombre.size()) == nombre &&
         tieneSufijo(std::string(preparado));
}

// The folders a run or a recovery works in, open.
struct Carpetas {
  const Carpeta& trabajo;
  const Carpeta& propia;
  const Carpeta* resultado = nullptr;  // when the journal names it and it is there
  const Carpeta* copias = nullptr;
  const Carpeta* en(Lugar l) const { return l == Lugar::Tablas ? &trabajo : resultado; }
};

// ---------------------------------------------------------------------------
// The journal

struct Paso {
  enum Tipo { Mover, Borrar, Copia } tipo;
  Lugar lugar = Lugar::Tablas;  // Mover, Borrar
  std::string desde, hasta;     // Mover: desde over hasta. Borrar: hasta goes. Copia: the set desde becomes hasta.
};

struct Diario {
  std::optional<std::string> resultado;  // how the result's folder is recorded
  std::vector<Paso> pasos;
};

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

std::string Nombra(const std::string& n) { return "nombra «" + n + "», que no es un archivo de la conversión"; }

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
      throw FileError("No se puede dar su nombre a la copia " + Texto(*c.copias / p.hasta) + ": " + razon(e));
    return;
  }
  const Carpeta* d = c.en(p.lugar);
  if (!d) return;
  if (p.tipo == Paso::Mover) {
    if (d->ver(p.desde).tipo == Carpeta::Tipo::Ninguno) return;
    comprobarLibre(*d / p.hasta);
    if (auto e = d->renombrar(p.desde, *d, p.hasta))
      throw FileError("No se puede reemplazar " + Texto(*d / p.hasta) + ": " + razon(e));
    return;
  }
  if (d->ver(p.hasta).tipo == Carpeta::Tipo::Ninguno) return;
  if (auto e = d->borrar(p.hasta))
    notas.push_back("No se ha podido borrar " + Texto(*d / p.hasta) + " (" + razon(e) +
                    "): bórrelo a mano antes de abrir las tablas en Zarvelon.");
}

// Every step in order, then the folders they touched flushed.
void Completar(const std::vector<Paso>& pasos, const Carpetas& c, std::vector<std::string>& notas) {
  for (const auto& p : pasos) Dar(p, c, notas);
  c.trabajo.sincronizar();
  if (c.resultado) c.resultado->sincronizar();
  if (c.copias) c.copias->sincronizar();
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

// Opens the folder of sets of `propia`, made when `crear`; a closed Carpeta
// when there is none. Throws FileError when its name is taken by anything else.
Carpeta AbrirCopias(const Carpeta& propia, bool crear) {
  Carpeta c;
  auto e = propia.abrir(estado::kCopias, c);
  if (e && crear && propia.ver(estado::kCopias).tipo == Carpeta::Tipo::Ninguno) {
    e = propia.crearCarpeta(estado::kCopias);
    if (!e || e == std::errc::file_exists) e = propia.abrir(estado::kCopias, c);
  }
  if (e && (crear || propia.ver(estado::kCopias).tipo != Carpeta::Tipo::Ninguno))
    throw FileError("No se puede usar la carpeta de copias " + Texto(propia / estado::kCopias) + ": " +
                    (e == kEsEnlace ? QueEs(Carpeta::Tipo::Enlace) : razon(e)));
  return c;
}

}  // namespace

fs::path CarpetaPropia(const fs::path& carpeta) { return carpeta / kCarpetaPropia; }
fs::path CarpetaCopias(const fs::path& carpeta) { return CarpetaPropia(carpeta) / estado::kCopias; }

// ---------------------------------------------------------------------------
// The lock

BloqueoCarpeta::BloqueoCarpeta(const fs::path& carpeta, Forma forma) {
  const std::string ocupada = "Otra conversión está usando la carpeta " + Texto(carpeta) +
                              ": espere a que termine y vuelva a intentarlo.";
  auto noSePuede = [&](std::error_code e) {
    return FileError("No se puede usar la carpeta " + Texto(carpeta) + ": " + razon(e));
  };
  const Carpeta c = Carpeta::Abrir(carpeta);
  if (forma == Forma::Otra) {
    const auto e = c.bloquearse(manejador_);
    if (e == std::errc::operation_would_block) throw CarpetaOcupada(ocupada);
    if (e) throw noSePuede(e);
    mutex_ = true;
    return;
  }
  const Carpeta propia = AbrirPropia(c, true, apartado_);
  for (int intento = 0;; ++intento) {
    const auto e = propia.bloquear(estado::kBloqueo, manejador_);
    if (!e) return;
    if (e == std::errc::operation_would_block) throw CarpetaOcupada(ocupada);
    const auto tipo = propia.ver(estado::kBloqueo).tipo;
    if (intento > 2 || (e != kEsEnlace && tipo == Carpeta::Tipo::Archivo) || tipo == Carpeta::Tipo::Ninguno)
      throw noSePuede(e);
    // Not a file of its own: set aside, never followed.
    Apartar apartar(propia);
    const fs::path donde = apartar(propia, estado::kBloqueo);
    if (!donde.empty())
      apartado_.push_back("El archivo de bloqueo " + Texto(propia / estado::kBloqueo) + " " +
                          QueEs(e == kEsEnlace ? Carpeta::Tipo::Enlace : tipo) + ": se ha apartado, sin seguirlo, en " +
                          Texto(donde) + ".");
  }
}

BloqueoCarpeta::BloqueoCarpeta(BloqueoCarpeta&& o) noexcept
    : manejador_(o.manejador_), mutex_(o.mutex_), apartado_(std::move(o.apartado_)) {
  o.manejador_ = -1;
}

BloqueoCarpeta::~BloqueoCarpeta() {
  if (mutex_) Carpeta::SoltarBloqueoCarpeta(manejador_);
  else Carpeta::SoltarBloqueo(manejador_);
}

// ---------------------------------------------------------------------------
// Recovery

std::vector<std::string> Recuperar(const fs::path& carpeta, const std::vector<fs::path>& bloqueadas) {
  std::vector<std::string> hecho;
  const Carpeta trabajo = Carpeta::Abrir(carpeta);
  const Carpeta propia = AbrirPropia(trabajo, false, hecho);
  if (!propia.abierta()) return hecho;
  Apartar apartar(propia);
  auto aparte = [&](const Carpeta& desde, const std::string& nombre) { return Texto(apartar(desde, nombre)); };

  // The copies, when there is a folder of them; a link or a file in its place
  // is set aside.
  Carpeta copias;
  if (const auto tipo = propia.ver(estado::kCopias).tipo; tipo != Carpeta::Tipo::Ninguno) {
    if (tipo != Carpeta::Tipo::Carpeta || propia.abrir(estado::kCopias, copias)) {
      hecho.push_back("La carpeta de copias " + Texto(propia / estado::kCopias) + " " + QueEs(tipo) +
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
      hecho.push_back("El diario de una conversión interrumpida en " + Texto(carpeta) + " no es de fiar (" + motivo +
                      "): se ha apartado en " + aparte(propia, estado::kDiario) + " sin hacer nada de lo que dice.");
    } else {
      std::size_t n = 0;
      for (const auto& p : d.pasos)
        if (p.tipo == Paso::Mover && c.en(p.lugar) && c.en(p.lugar)->ver(p.desde).tipo != Carpeta::Tipo::Ninguno) ++n;
      std::vector<std::string> notas;
      Completar(d.pasos, c, notas);
      if (n > 0)
        hecho.push_back("Se ha completado la conversión que quedó interrumpida en " + Texto(carpeta) + " (" +
                        Contar(n, "archivo", "archivos") + ").");
      hecho.insert(hecho.end(), notas.begin(), notas.end());
      if (auto e = propia.borrar(estado::kDiario))
        throw FileError("No se puede borrar " + Texto(propia / estado::kDiario) + ": " + razon(e));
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
      hecho.push_back("La lista de los archivos que preparaba una conversión interrumpida en " + Texto(carpeta) +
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
        hecho.push_back("La copia " + n + " de " + Texto(copias.ruta()) + " no es de fiar (" + l.noDeFiar +
                        "): se ha apartado en " + aparte(copias, n) + " sin restaurar ni borrar nada.");
      else
        hecho.push_back(n + ", en " + Texto(copias.ruta()) + ", no es una copia de la conversión: se ha apartado en " +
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

// ---------------------------------------------------------------------------
// The commit

Transaccion::Transaccion(fs::path trabajo, std::optional<fs::path> resultado) : trabajo_(std::move(trabajo)) {
  bloqueos_.emplace_back(trabajo_);
  recuperado_ = bloqueos_.back().apartado();
  if (resultado) TomarResultado(*resultado);
  std::vector<fs::path> bloqueadas;
  if (resultado_) bloqueadas.push_back(*resultado_);
  const auto r = Recuperar(trabajo_, bloqueadas);
  recuperado_.insert(recuperado_.end(), r.begin(), r.end());
}

Transaccion::~Transaccion() {
  try {
    const Carpeta trabajo = Carpeta::Abrir(trabajo_);
    Carpeta propia;
    if (!trabajo.abrir(kCarpetaPropia, propia)) propia.borrar(estado::kPendiente);
  } catch (const FileError&) {
  }
}

void Transaccion::TomarResultado(const fs::path& resultado) {
  const fs::path r = resultado.empty() ? fs::path(".") : resultado;
  if (mismaCarpeta(r, trabajo_) || (resultado_ && mismaCarpeta(r, *resultado_))) return;
  if (resultado_)
    throw FileError("No se puede escribir en " + Texto(r) + ": la conversión ya escribe su resultado en " +
                    Texto(*resultado_) + ".");
  bloqueos_.emplace_back(r, BloqueoCarpeta::Forma::Otra);
  resultado_ = r;
}

namespace {

// Which of the transaction's folders `p` is in, and its name there.
std::pair<Lugar, std::string> Situar(const fs::path& p, const fs::path& trabajo,
                                     const std::optional<fs::path>& resultado) {
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const std::string nombre = Texto(p.filename());
  Lugar lugar;
  if (mismaCarpeta(dir, trabajo)) lugar = Lugar::Tablas;
  else if (resultado && mismaCarpeta(dir, *resultado)) lugar = Lugar::Resultado;
  else throw FileError("No se puede escribir " + Texto(p) + ": no está en la carpeta de trabajo de la conversión.");
  if (!estado::NombrePropio(nombre, lugar))
    throw FileError("No se puede escribir " + Texto(p) + ": no es uno de los archivos que escribe la conversión.");
  return {lugar, nombre};
}

}  // namespace

void Transaccion::Preparar(const std::vector<fs::path>& destinos) {
  std::vector<Registro> r;
  bool enResultado = false;
  for (const auto& d : destinos) {
    const auto [lugar, nombre] = Situar(d, trabajo_, resultado_);
    r.push_back({"destino", estado::Palabra(lugar), nombre});
    enResultado = enResultado || lugar == Lugar::Resultado;
  }
  if (enResultado) r.insert(r.begin(), {"resultado", estado::RegistroResultado(trabajo_, *resultado_)});
  const Carpeta trabajo = Carpeta::Abrir(trabajo_);
  std::vector<std::string> frases;
  EscribirEstado(AbrirPropia(trabajo, true, frases), estado::kPendiente, kCabeceraPendiente, r);
}

Confirmado Transaccion::Confirmar(std::vector<StagedFile>& archivos, const std::vector<fs::path>& indices,
                                  const std::string& orden, const std::string& origen) {
  const Carpeta trabajo = Carpeta::Abrir(trabajo_);
  std::vector<std::string> frases;
  const Carpeta propia = AbrirPropia(trabajo, true, frases);
  Carpeta resultado;
  if (resultado_) resultado = Carpeta::Abrir(*resultado_);
  Carpetas c{trabajo, propia, resultado.abierta() ? &resultado : nullptr};

  // Where each file goes, by name. A target another program holds open, or
  // that is not a file, stops it before anything is touched.
  struct Archivo {
    Lugar lugar;
    std::string nombre, preparado;
    bool existe = false, soloLectura = false;
  };
  std::vector<Archivo> lista;
  auto comprobar = [&](Lugar lugar, const std::string& nombre) {
    const fs::path p = *c.en(lugar) / nombre;
    const auto tipo = c.en(lugar)->ver(nombre).tipo;
    if (tipo == Carpeta::Tipo::Carpeta) throw FileError("No se puede reemplazar " + Texto(p) + ": " + razon(EISDIR));
    if (tipo == Carpeta::Tipo::Enlace || tipo == Carpeta::Tipo::Otro)
      throw FileError("No se puede reemplazar " + Texto(p) + ": " + QueEs(tipo) +
                      ", y la conversión no lo sigue. Ponga en su lugar el archivo mismo, o bórrelo, y vuelva a "
                      "intentarlo.");
    if (tipo == Carpeta::Tipo::Archivo) comprobarLibre(p);
    return tipo == Carpeta::Tipo::Archivo;
  };
  for (auto& f : archivos) {
    const auto [lugar, nombre] = Situar(f.target(), trabajo_, resultado_);
    const std::string preparado = Texto(f.staged().filename());
    if (!EsPreparadoDe(preparado, nombre) || f.staged().parent_path() != f.target().parent_path())
      throw FileError("No se puede reemplazar " + Texto(f.target()) + ": su archivo nuevo no está a su lado.");
    Archivo a{lugar, nombre, preparado};
    a.existe = comprobar(lugar, nombre);
    a.soloLectura = a.existe && sistema::SoloLectura(f.target());
    lista.push_back(std::move(a));
  }
  // A result goes last: a rename that fails before it leaves it untouched,
  // and none comes after it.
  std::stable_partition(lista.begin(), lista.end(),
                        [](const Archivo& a) { return !estado::NombrePropio(a.nombre, Lugar::Resultado); });
  std::vector<std::string> quitar;
  for (const auto& i : indices) {
    const auto [lugar, nombre] = Situar(i, trabajo_, resultado_);
    if (lugar == Lugar::Tablas && comprobar(lugar, nombre)) quitar.push_back(nombre);
  }

  Confirmado hecho;
  hecho.recuperado = recuperado_;

  // The files replaced and the indexes removed, kept in a new set.
  Carpeta copias;
  std::optional<copias::Nueva> nueva;
  // A set of a commit that does not happen goes. Its files are other names
  // of the files in place, which on Windows lose the read-only attribute
  // with them: it is put back.
  auto quitarCopia = [&] {
    if (!nueva) return;
    nueva->Quitar();
    nueva.reset();
    for (const auto& a : lista)
      if (a.soloLectura) sistema::MarcarSoloLectura(*c.en(a.lugar) / a.nombre);
  };
  const bool guardarResultado =
      std::any_of(lista.begin(), lista.end(), [](const Archivo& a) { return a.existe && a.lugar == Lugar::Resultado; });
  if (!quitar.empty() || std::any_of(lista.begin(), lista.end(), [](const Archivo& a) { return a.existe; })) {
    copias = AbrirCopias(propia, true);
    nueva.emplace(copias, trabajo_, orden, origen, guardarResultado ? resultado_ : std::nullopt);
    try {
      for (const auto& a : lista)
        if (a.existe) nueva->Guardar(*c.en(a.lugar), a.lugar, a.nombre);
      for (const auto& q : quitar) nueva->Guardar(trabajo, Lugar::Tablas, q);
      nueva->Cerrar();
    } catch (...) {
      quitarCopia();
      throw;
    }
  }

  // The commit point.
  Diario diario;
  for (const auto& a : lista) diario.pasos.push_back({Paso::Mover, a.lugar, a.preparado, a.nombre});
  const std::size_t movidos = diario.pasos.size();
  for (const auto& q : quitar) diario.pasos.push_back({Paso::Borrar, Lugar::Tablas, {}, q});
  if (nueva) diario.pasos.push_back({Paso::Copia, Lugar::Tablas, nueva->preparado(), nueva->nombre()});
  if (std::any_of(lista.begin(), lista.end(), [](const Archivo& a) { return a.lugar == Lugar::Resultado; }))
    diario.resultado = estado::RegistroResultado(trabajo_, *resultado_);
  try {
    EscribirEstado(propia, estado::kDiario, kCabeceraDiario, RegistrosDe(diario));
  } catch (...) {
    quitarCopia();
    throw;
  }
  for (auto& f : archivos) f.release();

  std::size_t dados = 0;
  try {
    for (; dados < movidos; ++dados) {
      const Paso& p = diario.pasos[dados];
      const Carpeta& d = *c.en(p.lugar);
      // Here, unlike in a recovery, a staged file that is gone was never
      // renamed: something removed it.
      if (d.ver(p.desde).tipo != Carpeta::Tipo::Archivo)
        throw FileError("No se puede reemplazar " + Texto(d / p.hasta) + ": " + razon(ENOENT));
      Dar(p, c, hecho.notas);
      if (lista[dados].soloLectura) sistema::MarcarSoloLectura(nueva->carpeta() / p.hasta);
    }
  } catch (...) {
    // Undone through a journal of its own, which replaces the commit's, so
    // that a kill while undoing also ends with every old file: each file
    // replaced gets back its old contents (a new name of its copy), each new
    // one goes. No result is among them: it is renamed last. Should the
    // undoing not even be prepared, the commit's journal stays with every
    // staged file, and the next run completes the commit.
    Diario deshacer;
    std::vector<std::pair<const Carpeta*, std::string>> vueltas;
    bool listo = true;
    for (std::size_t i = 0; i < dados && listo; ++i) {
      const Archivo& a = lista[i];
      const Carpeta& d = *c.en(a.lugar);
      if (!a.existe) {
        deshacer.pasos.push_back({Paso::Borrar, a.lugar, {}, a.nombre});
        continue;
      }
      const std::string vuelta = a.nombre + sufijo();
      std::error_code e = nueva->carpeta().enlazar(a.nombre, d, vuelta);
      if (e) {
        std::string bytes;
        e = nueva->carpeta().leer(a.nombre, bytes);
        if (!e) e = d.crear(vuelta, bytes, nueva->carpeta().ver(a.nombre).modo);
      }
      listo = !e;
      if (listo) {
        vueltas.emplace_back(&d, vuelta);
        deshacer.pasos.push_back({Paso::Mover, a.lugar, vuelta, a.nombre});
      }
    }
    if (listo) {
      try {
        EscribirEstado(propia, estado::kDiario, kCabeceraDiario, RegistrosDe(deshacer));
      } catch (...) {
        listo = false;
      }
    }
    if (!listo) {
      for (const auto& [d, v] : vueltas) d->borrar(v);
      throw;
    }
    for (std::size_t i = dados; i < movidos; ++i) c.en(diario.pasos[i].lugar)->borrar(diario.pasos[i].desde);
    try {
      std::vector<std::string> notas;
      Completar(deshacer.pasos, c, notas);
      propia.borrar(estado::kDiario);
      propia.sincronizar();
      quitarCopia();
    } catch (...) {
      // What could not be undone stays in the journal, for the next run.
    }
    throw;
  }

  // The data are in place: what is left is no reason to report a failure.
  // A step that fails leaves the journal, and the next command completes it.
  if (nueva) nueva->Soltar();
  c.copias = copias.abierta() ? &copias : nullptr;
  try {
    Completar(std::vector<Paso>(diario.pasos.begin() + static_cast<std::ptrdiff_t>(movidos), diario.pasos.end()), c,
              hecho.notas);
    if (auto e = propia.borrar(estado::kDiario))
      throw FileError("No se puede borrar " + Texto(propia / estado::kDiario) + ": " + razon(e));
    propia.sincronizar();
  } catch (const FileError& e) {
    hecho.notas.push_back(std::string(e.what()) + " La próxima orden en esta carpeta lo terminará.");
  }
  propia.borrar(estado::kPendiente);
  if (nueva) {
    hecho.copia = copias.ruta() / rutaDeUtf8(nueva->nombre());
    copias::Podar(copias, trabajo_);
  }
  return hecho;
}

Confirmado Restaurar(Transaccion& tx, const CopiaGuardada& copia) {
  if (copia.resultado) {
    std::error_code ec;
    if (!fs::is_directory(*copia.resultado, ec))
      throw FileError("No se puede restaurar la copia " + copia.nombre + ": no existe la carpeta de su resultado " +
                      Texto(*copia.resultado) + ".");
    // A result goes back only beside the ITACA file it was made from: a
    // set cannot make the tool write in a folder that is no school's.
    const Carpeta r = Carpeta::Abrir(*copia.resultado);
    for (const auto& a : copia.archivos) {
      if (a.lugar != Lugar::Resultado) continue;
      const std::string itaca = a.nombre.substr(std::string_view("ResultadoZarvelon").size());
      if (r.ver(itaca).tipo != Carpeta::Tipo::Archivo)
        throw FileError("No se puede restaurar la copia " + copia.nombre + ": su resultado " + Texto(a.ruta) +
                        " va junto al archivo de ITACA " + itaca + ", que no está en " + Texto(*copia.resultado) +
                        ".");
    }
    tx.TomarResultado(*copia.resultado);
  }
  // Every file as it was kept, read from the set before anything changes.
  const Carpeta trabajo = Carpeta::Abrir(tx.trabajo());
  std::vector<std::string> frases;
  const Carpeta copias = AbrirCopias(AbrirPropia(trabajo, false, frases), false);
  if (!copias.abierta()) throw FileError("No hay ninguna copia " + copia.nombre + ".");
  const std::vector<std::string> bytes = copias::Comprobar(copias, copia);

  std::vector<fs::path> destinos;
  for (const auto& a : copia.archivos) destinos.push_back(a.ruta);
  // The index beside a table put back belongs to the table it replaces,
  // unless the set brings back the table's own.
  std::vector<fs::path> indices;
  for (const auto& a : copia.archivos) {
    if (a.lugar != Lugar::Tablas || text::upperAscii(Texto(a.ruta.extension())) != ".DBF") continue;
    const fs::path mdx = tableIndexFile(a.ruta);
    const bool enCopia = std::any_of(copia.archivos.begin(), copia.archivos.end(), [&](const ArchivoGuardado& x) {
      return text::upperAscii(x.nombre) == text::upperAscii(Texto(mdx.filename()));
    });
    if (!enCopia) indices.push_back(mdx);
  }
  tx.Preparar(destinos);
  std::vector<StagedFile> staged;
  for (std::size_t i = 0; i < copia.archivos.size(); ++i)
    staged.emplace_back(copia.archivos[i].ruta, bytes[i], copia.archivos[i].modo);
  return tx.Confirmar(staged, indices, "restaurar", copia.nombre);
}

}  // namespace zi::io
