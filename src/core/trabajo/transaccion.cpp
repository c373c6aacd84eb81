#include "trabajo/transaccion.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "tables/working_tables.h"
#include "text/cp1252.h"
#include "trabajo/estado.h"

namespace zi::trabajo {
namespace fs = std::filesystem;

using io::Carpeta;
using io::FileError;
using io::StagedFile;
using io::comprobarLibre;
using io::mismaCarpeta;
using io::nombreArchivo;
using io::razon;
using io::rutaDeUtf8;
using io::sufijo;

using estado::Lugar;
using estado::Registro;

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
    throw FileError("No se puede escribir en " + nombreArchivo(r) + ": la conversión ya escribe su resultado en " +
                    nombreArchivo(*resultado_) + ".");
  bloqueos_.emplace_back(r, BloqueoCarpeta::Forma::Otra);
  resultado_ = r;
}

namespace {

// Which of the transaction's folders `p` is in, and its name there.
std::pair<Lugar, std::string> Situar(const fs::path& p, const fs::path& trabajo,
                                     const std::optional<fs::path>& resultado) {
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const std::string nombre = nombreArchivo(p.filename());
  Lugar lugar;
  if (mismaCarpeta(dir, trabajo)) lugar = Lugar::Tablas;
  else if (resultado && mismaCarpeta(dir, *resultado)) lugar = Lugar::Resultado;
  else throw FileError("No se puede escribir " + nombreArchivo(p) + ": no está en la carpeta de trabajo de la conversión.");
  if (!estado::NombrePropio(nombre, lugar))
    throw FileError("No se puede escribir " + nombreArchivo(p) + ": no es uno de los archivos que escribe la conversión.");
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
  EscribirEstado(AbrirPropia(trabajo, true, frases), estado::kPendiente, diario::kCabeceraPendiente, r);
}

namespace {

// One commit, phase by phase (the numbered steps of transaccion.h).
class Commit {
 public:
  Commit(const fs::path& trabajo, const std::optional<fs::path>& resultado)
      : rutaTrabajo_(trabajo),
        rutaResultado_(resultado),
        trabajo_(Carpeta::Abrir(trabajo)),
        propia_(AbrirPropia(trabajo_, true, frases_)),
        resultado_(resultado ? Carpeta::Abrir(*resultado) : Carpeta()),
        c_{trabajo_, propia_, resultado_.abierta() ? &resultado_ : nullptr} {}

  // Where each file goes, by name, the result last: a rename that fails
  // before it leaves it untouched, and none comes after it. A target another
  // program holds open, a folder or a link stops it before anything changes.
  void Situar(const std::vector<StagedFile>& archivos, const std::vector<fs::path>& indices);
  // 2. The files replaced and the indexes removed, kept in a new staged set.
  void GuardarLoReemplazado(const std::string& orden, const std::string& origen);
  // 3. The journal: the commit point.
  void EscribirDiario();
  // 4. The renames. One that fails undoes those done (Deshacer) and is thrown.
  void Renombrar(std::vector<std::string>& notas);
  // 4–5. The stale indexes removed, the set given its name, the journal
  // removed; a step that fails is a note, and the next command completes it.
  void Terminar(Confirmado& hecho);

 private:
  struct Archivo {
    Lugar lugar;
    std::string nombre, preparado;
    bool existe = false, soloLectura = false;
  };
  // Whether the target `nombre` of `lugar` is there; throws when it cannot be replaced.
  bool Comprobar(Lugar lugar, const std::string& nombre) const;
  // Puts back, through a journal of its own, the first `dados` files renamed.
  void Deshacer(std::size_t dados);
  // A set of a commit that does not happen goes. Its files are other names
  // of the files in place, which on Windows lose the read-only attribute
  // with them: it is put back.
  void QuitarCopia();

  fs::path rutaTrabajo_;
  std::optional<fs::path> rutaResultado_;
  std::vector<std::string> frases_;
  Carpeta trabajo_, propia_, resultado_, copias_;
  diario::Carpetas c_;
  std::vector<Archivo> lista_;
  std::vector<std::string> quitar_;  // the stale indexes
  std::optional<copias::Nueva> nueva_;
  diario::Diario diario_;
  std::size_t movidos_ = 0;  // the journal's steps that are renames
};

bool Commit::Comprobar(Lugar lugar, const std::string& nombre) const {
  const fs::path p = *c_.en(lugar) / nombre;
  const auto tipo = c_.en(lugar)->ver(nombre).tipo;
  if (tipo == Carpeta::Tipo::Carpeta) throw FileError("No se puede reemplazar " + nombreArchivo(p) + ": " + razon(EISDIR));
  if (tipo == Carpeta::Tipo::Enlace || tipo == Carpeta::Tipo::Otro)
    throw FileError("No se puede reemplazar " + nombreArchivo(p) + ": " + QueEs(tipo) +
                    ", y la conversión no lo sigue. Ponga en su lugar el archivo mismo, o bórrelo, y vuelva a "
                    "intentarlo.");
  if (tipo == Carpeta::Tipo::Archivo) comprobarLibre(p);
  return tipo == Carpeta::Tipo::Archivo;
}

void Commit::Situar(const std::vector<StagedFile>& archivos, const std::vector<fs::path>& indices) {
  for (const auto& f : archivos) {
    const auto [lugar, nombre] = zi::trabajo::Situar(f.target(), rutaTrabajo_, rutaResultado_);
    const std::string preparado = nombreArchivo(f.staged().filename());
    if (!diario::EsPreparadoDe(preparado, nombre) || f.staged().parent_path() != f.target().parent_path())
      throw FileError("No se puede reemplazar " + nombreArchivo(f.target()) + ": su archivo nuevo no está a su lado.");
    Archivo a{lugar, nombre, preparado};
    a.existe = Comprobar(lugar, nombre);
    a.soloLectura = a.existe && io::soloLectura(f.target());
    lista_.push_back(std::move(a));
  }
  std::stable_partition(lista_.begin(), lista_.end(),
                        [](const Archivo& a) { return !estado::NombrePropio(a.nombre, Lugar::Resultado); });
  for (const auto& i : indices) {
    const auto [lugar, nombre] = zi::trabajo::Situar(i, rutaTrabajo_, rutaResultado_);
    if (lugar == Lugar::Tablas && Comprobar(lugar, nombre)) quitar_.push_back(nombre);
  }
}

void Commit::GuardarLoReemplazado(const std::string& orden, const std::string& origen) {
  const bool algo = !quitar_.empty() || std::any_of(lista_.begin(), lista_.end(), [](const Archivo& a) { return a.existe; });
  if (!algo) return;
  const bool conResultado =
      std::any_of(lista_.begin(), lista_.end(), [](const Archivo& a) { return a.existe && a.lugar == Lugar::Resultado; });
  copias_ = diario::AbrirCopias(propia_, true);
  nueva_.emplace(copias_, rutaTrabajo_, orden, origen, conResultado ? rutaResultado_ : std::nullopt);
  try {
    for (const auto& a : lista_)
      if (a.existe) nueva_->Guardar(*c_.en(a.lugar), a.lugar, a.nombre);
    for (const auto& q : quitar_) nueva_->Guardar(trabajo_, Lugar::Tablas, q);
    nueva_->Cerrar();
  } catch (...) {
    QuitarCopia();
    throw;
  }
}

void Commit::EscribirDiario() {
  for (const auto& a : lista_) diario_.pasos.push_back({diario::Paso::Mover, a.lugar, a.preparado, a.nombre});
  movidos_ = diario_.pasos.size();
  for (const auto& q : quitar_) diario_.pasos.push_back({diario::Paso::Borrar, Lugar::Tablas, {}, q});
  if (nueva_) diario_.pasos.push_back({diario::Paso::Copia, Lugar::Tablas, nueva_->preparado(), nueva_->nombre()});
  if (std::any_of(lista_.begin(), lista_.end(), [](const Archivo& a) { return a.lugar == Lugar::Resultado; }))
    diario_.resultado = estado::RegistroResultado(rutaTrabajo_, *rutaResultado_);
  try {
    EscribirEstado(propia_, estado::kDiario, diario::kCabeceraDiario, diario::RegistrosDe(diario_));
  } catch (...) {
    QuitarCopia();
    throw;
  }
}

void Commit::Renombrar(std::vector<std::string>& notas) {
  std::size_t dados = 0;
  try {
    for (; dados < movidos_; ++dados) {
      const diario::Paso& p = diario_.pasos[dados];
      const Carpeta& d = *c_.en(p.lugar);
      // Here, unlike in a recovery, a staged file that is gone was never
      // renamed: something removed it.
      if (d.ver(p.desde).tipo != Carpeta::Tipo::Archivo)
        throw FileError("No se puede reemplazar " + nombreArchivo(d / p.hasta) + ": " + razon(ENOENT));
      diario::Dar(p, c_, notas);
      if (lista_[dados].soloLectura) io::marcarSoloLectura(nueva_->carpeta() / p.hasta);
    }
  } catch (...) {
    Deshacer(dados);
    throw;
  }
}

void Commit::Deshacer(std::size_t dados) {
  // Undone through a journal of its own, which replaces the commit's, so
  // that a kill while undoing also ends with every old file: each file
  // replaced gets back its old contents (a new name of its copy), each new
  // one goes. No result is among them: it is renamed last. Should the
  // undoing not even be prepared, the commit's journal stays with every
  // staged file, and the next run completes the commit.
  diario::Diario deshacer;
  std::vector<std::pair<const Carpeta*, std::string>> vueltas;
  bool listo = true;
  for (std::size_t i = 0; i < dados && listo; ++i) {
    const Archivo& a = lista_[i];
    const Carpeta& d = *c_.en(a.lugar);
    if (!a.existe) {
      deshacer.pasos.push_back({diario::Paso::Borrar, a.lugar, {}, a.nombre});
      continue;
    }
    const std::string vuelta = a.nombre + sufijo();
    std::error_code e = nueva_->carpeta().enlazar(a.nombre, d, vuelta);
    if (e) {
      std::string bytes;
      e = nueva_->carpeta().leer(a.nombre, bytes);
      if (!e) e = d.crear(vuelta, bytes, nueva_->carpeta().ver(a.nombre).modo);
    }
    listo = !e;
    if (listo) {
      vueltas.emplace_back(&d, vuelta);
      deshacer.pasos.push_back({diario::Paso::Mover, a.lugar, vuelta, a.nombre});
    }
  }
  if (listo) {
    try {
      EscribirEstado(propia_, estado::kDiario, diario::kCabeceraDiario, diario::RegistrosDe(deshacer));
    } catch (...) {
      listo = false;
    }
  }
  if (!listo) {
    for (const auto& [d, v] : vueltas) d->borrar(v);
    return;
  }
  for (std::size_t i = dados; i < movidos_; ++i) c_.en(diario_.pasos[i].lugar)->borrar(diario_.pasos[i].desde);
  try {
    std::vector<std::string> notas;
    diario::Completar(deshacer.pasos, c_, notas);
    propia_.borrar(estado::kDiario);
    propia_.sincronizar();
    QuitarCopia();
  } catch (...) {
    // What could not be undone stays in the journal, for the next run.
  }
}

void Commit::Terminar(Confirmado& hecho) {
  // The data are in place: what is left is no reason to report a failure.
  if (nueva_) nueva_->Soltar();  // Windows renames no folder held open
  c_.copias = copias_.abierta() ? &copias_ : nullptr;
  try {
    diario::Completar(std::vector<diario::Paso>(diario_.pasos.begin() + static_cast<std::ptrdiff_t>(movidos_),
                                                diario_.pasos.end()),
                      c_, hecho.notas);
    if (auto e = propia_.borrar(estado::kDiario))
      throw FileError("No se puede borrar " + nombreArchivo(propia_ / estado::kDiario) + ": " + razon(e));
    propia_.sincronizar();
  } catch (const FileError& e) {
    hecho.notas.push_back(std::string(e.what()) + " La próxima orden en esta carpeta lo terminará.");
  }
  propia_.borrar(estado::kPendiente);
  if (nueva_) {
    hecho.copia = copias_.ruta() / rutaDeUtf8(nueva_->nombre());
    copias::Podar(copias_, rutaTrabajo_);
  }
}

void Commit::QuitarCopia() {
  if (!nueva_) return;
  nueva_->Quitar();
  nueva_.reset();
  for (const auto& a : lista_)
    if (a.soloLectura) io::marcarSoloLectura(*c_.en(a.lugar) / a.nombre);
}

}  // namespace

Confirmado Transaccion::Confirmar(std::vector<StagedFile>& archivos, const std::vector<fs::path>& indices,
                                  const std::string& orden, const std::string& origen) {
  Commit commit(trabajo_, resultado_);
  commit.Situar(archivos, indices);                // 1
  commit.GuardarLoReemplazado(orden, origen);      // 2
  commit.EscribirDiario();                         // 3
  for (auto& f : archivos) f.release();  // the journal renames them now
  Confirmado hecho;
  hecho.recuperado = recuperado_;
  commit.Renombrar(hecho.notas);                   // 4
  commit.Terminar(hecho);                          // 4, 5
  return hecho;
}

Confirmado Restaurar(Transaccion& tx, const CopiaGuardada& copia) {
  if (copia.resultado) {
    std::error_code ec;
    if (!fs::is_directory(*copia.resultado, ec))
      throw FileError("No se puede restaurar la copia " + copia.nombre + ": no existe la carpeta de su resultado " +
                      nombreArchivo(*copia.resultado) + ".");
    // A result goes back only beside the ITACA file it was made from: a
    // set cannot make the tool write in a folder that is no school's.
    const Carpeta r = Carpeta::Abrir(*copia.resultado);
    for (const auto& a : copia.archivos) {
      if (a.lugar != Lugar::Resultado) continue;
      const std::string itaca = a.nombre.substr(estado::kPrefijoResultado.size());
      if (r.ver(itaca).tipo != Carpeta::Tipo::Archivo)
        throw FileError("No se puede restaurar la copia " + copia.nombre + ": su resultado " + nombreArchivo(a.ruta) +
                        " va junto al archivo de ITACA " + itaca + ", que no está en " + nombreArchivo(*copia.resultado) +
                        ".");
    }
    tx.TomarResultado(*copia.resultado);
  }
  // Every file as it was kept, read from the set before anything changes.
  const Carpeta trabajo = Carpeta::Abrir(tx.trabajo());
  std::vector<std::string> frases;
  const Carpeta copias = diario::AbrirCopias(AbrirPropia(trabajo, false, frases), false);
  if (!copias.abierta()) throw FileError("No hay ninguna copia " + copia.nombre + ".");
  const std::vector<std::string> bytes = copias::Comprobar(copias, copia);

  std::vector<fs::path> destinos;
  for (const auto& a : copia.archivos) destinos.push_back(a.ruta);
  // The index beside a table put back belongs to the table it replaces,
  // unless the set brings back the table's own.
  std::vector<fs::path> indices;
  for (const auto& a : copia.archivos) {
    if (a.lugar != Lugar::Tablas || text::upperAscii(nombreArchivo(a.ruta.extension())) != tables::kTableExtension)
      continue;
    const fs::path mdx = tables::tableIndexFile(a.ruta);
    const bool enCopia = std::any_of(copia.archivos.begin(), copia.archivos.end(), [&](const ArchivoGuardado& x) {
      return text::upperAscii(x.nombre) == text::upperAscii(nombreArchivo(mdx.filename()));
    });
    if (!enCopia) indices.push_back(mdx);
  }
  tx.Preparar(destinos);
  std::vector<StagedFile> staged;
  for (std::size_t i = 0; i < copia.archivos.size(); ++i)
    staged.emplace_back(copia.archivos[i].ruta, bytes[i], copia.archivos[i].modo);
  return tx.Confirmar(staged, indices, "restaurar", copia.nombre);
}

}  // namespace zi::trabajo
