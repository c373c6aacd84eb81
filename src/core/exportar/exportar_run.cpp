// The frame of a run: loading, the order of the steps, writing the tables.
#include "exportar/exportar_run.h"

#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include "exportar/lista_lecciones.h"
#include "io/atomic_file.h"
#include "plantillas/tramos.h"
#include "run/errores.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace fs = std::filesystem;

ExportarRun::ExportarRun(fs::path directorio, Preguntas& preguntas) : Ejecucion(std::move(directorio), &preguntas) {}

// Out of line: the lesson reader is complete only here.
ExportarRun::~ExportarRun() = default;

void ExportarRun::CargarDocumento(const fs::path& archivo) {
  std::error_code ec;
  if (archivo.empty() || !fs::is_regular_file(archivo, ec)) throw ArchivoNoExiste(kNoExisteArchivo, io::nombreArchivo(archivo));
  UsarDocumento(xml::Document::load(archivo), archivo);
}

void ExportarRun::UsarDocumento(xml::Document documento, const fs::path& archivo) {
  DocXML = std::move(documento);
  ArchivoXML = archivo;
  AvisarCodificacion(avisos_, DocXML.fellBackTo1252(), ArchivoXML);
}

bool ExportarRun::tienePlantillas() const { return DocXML.selectFirst(itaca::kPlantillasHorario).valid(); }

void ExportarRun::AplicarPlantilla(const EleccionPlantilla& eleccion, std::string_view idioma) {
  Ejecucion::AplicarPlantilla(eleccion, idioma);
  TurnoSel = eleccion.turno;
}

void ExportarRun::ejecutar(trabajo::Transaccion& tx) {
  guardado_ = {};
  // A run starts from empty lists, tables and notices, also after a run that
  // failed.
  tablas_.clear();
  avisos_.clear();
  AvisarCodificacion(avisos_, DocXML.fellBackTo1252(), ArchivoXML);
  comprobacion_ = ComprobarExportar(DocXML, PlantillaSel);
  AvisarPerdidos(avisos_, comprobacion_);
  sesiones_ = {};
  CodigosUsados.clear();
  NombresUsados.clear();
  ContenidosUsados.clear();

  // The lesson list is the largest part of the document to read; a second
  // thread reads it from now on. Nothing changes the document during a run,
  // and the reading stops and is waited for however the run ends.
  try {
    lecturaLecciones_ = std::make_unique<LecturaLecciones>(DocXML);
  } catch (const std::system_error&) {
    // No thread to be had: the step reads the list itself.
  }
  struct Espera {
    std::unique_ptr<LecturaLecciones>& lectura;
    ~Espera() { lectura.reset(); }
  } espera{lecturaLecciones_};

  ImportarDocentes();
  ImportarCursosGrupos();
  ImportarContenidos();
  ImportarOcupaciones();
  ImportarAulas();
  GenerarAsignaciones();
  ImportarHorariosGrupo();
  ImportarHorariosOcupaciones();
  QuitarSinClases();
  CrearTramos();
  RechazarVacio();
  GuardarTablas(tx);
}

std::string NingunaSesionAsignada(std::size_t sesiones, const std::string& plantilla) {
  return "Ninguna de las " + std::to_string(sesiones) + " sesiones de la plantilla " + plantilla +
         " encuentra su asignación";
}

void ExportarRun::RechazarVacio() {
  const Comprobacion& c = comprobacion_;
  const std::string plantilla = NombrePlantilla(text::cp1252ToUtf8(PlantillaSel));
  std::vector<std::string> causas;
  if (SoloPlantillaSel == 1 && sesiones_.dePlantilla > 0 && sesiones_.asignadas == 0)
    causas.push_back(NingunaSesionAsignada(sesiones_.dePlantilla, plantilla) + ": " +
                     CausaProbable(c, sesiones_.sinAsignacion, sesiones_.soloForma) + ".");
  // Why a table the file has data for would be empty.
  auto porque = [&](TipoAviso quitados) {
    if (avisos_.cuantos(quitados) == 0) return std::string();
    std::string s = std::string(": todos se quitarían por no tener clases en la plantilla ") + plantilla;
    if (sesiones_.dePlantilla == 0 && c.sesionesTotal > 0) {
      s += ", y ninguna sesión del fichero es de ella";
      if (const PlantillaContada* otra = c.mejorOtra())
        s += " (" + std::to_string(otra->sesiones) + " son de la plantilla " + otra->codigo + ")";
    }
    return s;
  };
  const std::size_t grupos = c.elementos("grupos"), docentes = c.elementos("docentes");
  if (grupos > 0 && tabla(tables::GRUPOST).liveCount() == 0)
    causas.push_back("El fichero tiene " + std::to_string(grupos) + (grupos == 1 ? " grupo" : " grupos") +
                     ", pero GRUPOST quedaría vacía" + porque(TipoAviso::GrupoQuitado) + ".");
  if (docentes > 0 && tabla(tables::PROFT).liveCount() == 0)
    causas.push_back("El fichero tiene " + std::to_string(docentes) + (docentes == 1 ? " docente" : " docentes") +
                     ", pero PROFT quedaría vacía" + porque(TipoAviso::DocenteQuitado) + ".");
  if (c.elementos("plantillas_horario") > 0 && ListBoxPlanti.empty())
    causas.push_back(SinPeriodos(plantilla) + ".");
  RechazarSi(std::move(causas));
}

void ExportarRun::crear(const std::string& nombre) { tablas_.insert_or_assign(nombre, tables::newTable(nombre)); }

dbf::Table& ExportarRun::tabla(const std::string& nombre) {
  auto it = tablas_.find(nombre);
  if (it == tablas_.end()) throw RunError("La tabla " + nombre + " no se ha creado en esta ejecución.");
  return it->second;
}

const dbf::Table& ExportarRun::tabla(const std::string& nombre) const {
  auto it = tablas_.find(nombre);
  if (it == tablas_.end()) throw RunError("La tabla " + nombre + " no se ha creado en esta ejecución.");
  return it->second;
}

void ExportarRun::CrearTramos() {
  tablas_.insert_or_assign(tables::DIASHORAST, ConstruirTramos(ListBoxPlanti, PlantillaSel, ComboBoxValCast));
}

void ExportarRun::GuardarTablas(trabajo::Transaccion& tx) {
  // Every file is staged first; only when all are written do they replace the
  // old ones, all or none, so a failure while writing or replacing leaves every
  // table as it was.
  // The files are written and flushed to disk side by side (stageAll).
  // Each table goes to its file straight from memory, a block at a time.
  // The index the host keeps beside a table goes with the old table.
  std::vector<std::pair<fs::path, io::Producer>> archivos;
  std::vector<fs::path> destinos, indices;
  for (const auto& nombre : tables::builtTables()) {
    auto it = tablas_.find(nombre);
    if (it == tablas_.end()) continue;
    const dbf::Table* t = &it->second;
    destinos.push_back(tables::tableFile(dir_, nombre));
    indices.push_back(tables::tableIndexFile(destinos.back()));
    archivos.emplace_back(destinos.back(),
                          [t](const std::function<void(std::string_view)>& put) { t->serializeTo(put); });
  }
  tx.Preparar(destinos);
  std::vector<io::StagedFile> staged = io::stageAll(archivos);
  guardado_ = tx.Confirmar(staged, indices, "exportar", io::nombreArchivo(ArchivoXML.filename()));
}

}  // namespace zi
