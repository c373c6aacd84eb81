#include "flujo/flujo.h"

#include <exception>
#include <functional>

#include "exportar/exportar_run.h"
#include "importar/importar_run.h"
#include "io/atomic_file.h"
#include "run/errores.h"
#include "tables/working_tables.h"

namespace zi::flujo {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAvisoImportar =
    "Deberá Abrir el fichero XML de ITACA,\r\ndesde el cual realizó la Importación a Zarvelon";

// importar with the template dialog left without a template.
constexpr const char* kSinPlantilla =
    "No se ha elegido plantilla horaria: sin ella el horario no tiene periodos en los que escribirse. "
    "No se ha cambiado nada.";

// Runs `pasos`; false once what stopped them has been handed to the front
// end: a missing input file sets the flag to -1. Other failures (no memory
// left, a fault of the program) become the family's error naming `archivo`.
bool Pasos(Interfaz& ui, Fin& fin, const fs::path& archivo, const std::function<void()>& pasos) {
  try {
    EnLaFamilia(archivo, pasos);
    return true;
  } catch (const ArchivoNoExiste& e) {
    fin.transformado = -1;
    ui.FaltaArchivo(e.what(), e.ruta());
  } catch (const Error& e) {
    ui.Error(e);
  }
  return false;
}

// Whether the working folder is there: when it is not, the front end says
// so, and may make it.
bool Directorio(Interfaz& ui, const fs::path& trabajo) {
  std::error_code ec;
  if (fs::is_directory(trabajo, ec)) return true;
  return ui.FaltaDirectorio(trabajo) && fs::is_directory(trabajo, ec);
}

// The working folder's lock, taken for the whole run, and what the recovery
// that comes with it finished or set aside.
void Tomar(Interfaz& ui, std::optional<trabajo::Transaccion>& tx, const fs::path& trabajo) {
  tx.emplace(trabajo);
  ui.Recuperado(tx->recuperado());
}

// A table the run replaces, and the index beside it, free (io::comprobarLibre:
// a file that is not there is free).
void TablaLibre(const fs::path& dir, std::string_view nombre) {
  const fs::path tabla = tables::tableFile(dir, nombre);
  io::comprobarLibre(tabla);
  io::comprobarLibre(tables::tableIndexFile(tabla));
}

// The run, with the hourglass; false when it refused a hollow result, which
// goes to the front end.
template <class Run>
bool Correr(Interfaz& ui, Run& run, trabajo::Transaccion& tx) {
  struct Reloj {
    Interfaz& ui;
    ~Reloj() { ui.Trabajando(false); }
  } reloj{ui};
  ui.Trabajando(true);
  try {
    run.Ejecutar(tx);
    return true;
  } catch (const ResultadoVacio& e) {
    ui.Trabajando(false);
    ui.Rechazado(e, run.comprobacion());
  }
  return false;
}

}  // namespace

Fin Exportar(Interfaz& ui, const Opciones& o) {
  Fin fin;
  if (!Directorio(ui, o.trabajo)) return fin;
  ExportarRun run(o.trabajo, ui);
  std::optional<trabajo::Transaccion> tx;
  const bool listo =
      Pasos(ui, fin, {},
            [&] {
              Tomar(ui, tx, o.trabajo);
              for (const auto& t : tables::builtTables()) TablaLibre(o.trabajo, t);
            }) &&
      Pasos(ui, fin, {},
            [&] {
              fin.archivo = ui.ElegirArchivo();
              run.CargarDocumento(fin.archivo);
            }) &&
      Pasos(ui, fin, fin.archivo, [&] {
        // Without templates in the file (or none chosen) the run keeps the
        // one it had.
        const CatalogoPlantillas catalogo(run.documento());
        const std::string propuesta = catalogo.vacio() ? std::string() : catalogo.codigos().front();
        fin.plantilla = ui.ElegirPlantilla(Direccion::Exportar, catalogo, propuesta, o.idioma);
        const Plantilla tomada = fin.plantilla.value_or(Plantilla{o.anterior, o.idioma});
        run.AplicarPlantilla(tomada.eleccion, tomada.idioma);
        run.Forzar = o.forzar;
        if (Correr(ui, run, *tx)) fin.informe = InformeExportar(run, o.informeCompleto);
      });
  if (listo && fin.informe) fin.transformado = 1;
  return fin;
}

Fin Importar(Interfaz& ui, const Opciones& o) {
  Fin fin;
  if (!Directorio(ui, o.trabajo)) return fin;
  ImportarRun run(o.trabajo, &ui);
  std::optional<trabajo::Transaccion> tx;
  const bool listo =
      Pasos(ui, fin, {},
            [&] {
              Tomar(ui, tx, o.trabajo);
              // The tables it reads, there and free, and the one it replaces free.
              run.ComprobarTablas();
              TablaLibre(o.trabajo, tables::DIASHORAST);
            }) &&
      Pasos(ui, fin, {},
            [&] {
              ui.Avisar(kAvisoImportar);
              fin.archivo = ui.ElegirArchivo();
              run.Preparar(fin.archivo);
              // Its result: never the file itself, in a folder no other run
              // is writing to, not held open.
              ComprobarResultadoAparte(fin.archivo);
              tx->TomarResultado(run.ArchivoResultado().parent_path());
              io::comprobarLibre(run.ArchivoResultado());
            }) &&
      Pasos(ui, fin, fin.archivo, [&] {
        const CatalogoPlantillas catalogo(run.documento());
        std::string propuesta = run.PlantillaAnterior();
        if (propuesta.empty() || !catalogo.contiene(propuesta))
          propuesta = catalogo.vacio() ? std::string() : catalogo.codigos().front();
        fin.plantilla = ui.ElegirPlantilla(Direccion::Importar, catalogo, propuesta, o.idioma);
        // Without a template there are no periods to write the timetable in.
        if (!fin.plantilla) throw RunError(kSinPlantilla);
        run.AplicarPlantilla(fin.plantilla->eleccion, fin.plantilla->idioma);
        fin.curso = ui.ElegirCurso(run.CursoDelArchivo());
        run.CursoDestino = fin.curso;
        run.Forzar = o.forzar;
        if (Correr(ui, run, *tx)) fin.informe = InformeImportar(run);
      });
  if (listo && fin.informe) fin.transformado = 1;
  return fin;
}

std::vector<trabajo::CopiaGuardada> Copias(const fs::path& trabajo, std::vector<std::string>& frases) {
  ComprobarDirectorio(trabajo);
  // Under the lock, so that no run is half-way through a set; what a killed
  // run left is finished first.
  trabajo::BloqueoCarpeta bloqueo(trabajo);
  frases = bloqueo.apartado();
  const auto r = trabajo::Recuperar(trabajo);
  frases.insert(frases.end(), r.begin(), r.end());
  return trabajo::ListarCopias(trabajo);
}

std::optional<Restaurado> Restaurar(InterfazRestaurar& ui, const fs::path& trabajo) {
  std::optional<Restaurado> hecho;
  try {
    EnLaFamilia(trabajo, [&] {
      ComprobarDirectorio(trabajo);
      trabajo::Transaccion tx(trabajo);
      ui.Recuperado(tx.recuperado());
      const auto copias = trabajo::ListarCopias(trabajo);
      const auto i = ui.ElegirCopia(copias);
      if (!i) return;
      const trabajo::CopiaGuardada& copia = copias.at(*i);
      if (!copia.dano.empty())
        throw RunError("La copia " + copia.nombre + " está dañada (" + copia.dano +
                       "): no se puede restaurar. Elija otra.");
      if (ui.Confirmar(PreguntaRestaurar(copia)) != Respuesta::Si) return;
      hecho = Restaurado{copia, trabajo::Restaurar(tx, copia)};
    });
  } catch (const Error& e) {
    ui.Error(e);
  }
  return hecho;
}

std::optional<std::size_t> Buscar(const std::vector<trabajo::CopiaGuardada>& copias, const std::string& nombre) {
  std::optional<std::size_t> r;
  for (std::size_t i = 0; i < copias.size(); ++i) {
    const auto& c = copias[i];
    if (nombre.empty() ? c.orden != "restaurar" : (c.nombre == nombre || std::to_string(c.numero) == nombre)) r = i;
  }
  return r;
}

std::string QueGuarda(const trabajo::CopiaGuardada& c) {
  return c.orden == "exportar"   ? "antes de exportar " + c.origen
         : c.orden == "importar" ? "antes de importar " + c.origen
                                 : "antes de restaurar la copia " + c.origen;
}

std::string Describir(const trabajo::CopiaGuardada& c) { return c.nombre + "  " + c.fecha + "  " + QueGuarda(c); }

std::string Archivos(const trabajo::CopiaGuardada& c) {
  std::string r;
  for (const auto& a : c.archivos) {
    if (!r.empty()) r += ", ";
    r += a.lugar == trabajo::estado::Lugar::Tablas ? a.nombre : io::nombreArchivo(a.ruta);
  }
  return r;
}

std::vector<std::string> TextoRestaurado(const Restaurado& r) {
  std::vector<std::string> l = {"Restaurada la copia " + Describir(r.copia) + ":", "  " + Archivos(r.copia)};
  if (!r.hecho.copia.empty()) {
    const std::string nombre = io::nombreArchivo(r.hecho.copia.filename());
    const auto numero = trabajo::estado::NumeroDeCopia(nombre);
    l.push_back("Lo que había se guarda en la copia " + (numero ? std::to_string(*numero) : nombre) + " (" +
                io::nombreArchivo(r.hecho.copia) + "), que lo devuelve.");
  }
  for (const auto& n : r.hecho.notas) l.push_back("Nota: " + n);
  return l;
}

std::string PreguntaRestaurar(const trabajo::CopiaGuardada& c) {
  return "¿Restaurar la copia " + Describir(c) + "?\r\nSe reemplazarán: " + Archivos(c) +
         ".\r\nLo que hay ahora se guarda antes en una copia más.";
}

}  // namespace zi::flujo
