#include "importar/importar_run.h"

#include <algorithm>
#include <system_error>

#include "io/atomic_file.h"
#include "io/carpeta.h"
#include "plantillas/dias.h"
#include "plantillas/tramos.h"
#include "run/errores.h"
#include "run/preguntas.h"
#include "tables/dbf_codecs.h"
#include "tables/working_tables.h"
#include "text/Clipper.h"
#include "text/cp1252.h"
#include "text/fecha.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace fs = std::filesystem;

ImportarRun::ImportarRun(fs::path directorio, Preguntas* preguntas)
    : dir_(std::move(directorio)), preguntas_(preguntas) {}

void ImportarRun::Preparar(const fs::path& archivo) {
  std::error_code ec;
  const std::string mensaje = kNoExisteArchivoXmlOSolucion;
  if (archivo.empty() || !fs::is_regular_file(archivo, ec)) throw ArchivoNoExiste(mensaje, io::nombreArchivo(archivo));
  const fs::path soluc = io::findFile(dir_, "SOLUC.DBF");
  if (!fs::is_regular_file(soluc, ec)) throw ArchivoNoExiste(mensaje, io::nombreArchivo(soluc));
  DocXML = xml::Document::load(archivo);
  raizNueva_ = false;
  ArchivoXML = archivo;
}

std::string ImportarRun::CursoDelArchivo() const { return DocXML.root().trimmedAttr(itaca::centro::curso); }

std::string ImportarRun::PlantillaAnterior() const {
  try {
    dbf::Table t = leerTabla(tables::DIASHORAST);
    const int f = t.fieldIndex("MARCOXML");
    for (dbf::RecNo r = 1; f >= 0 && r <= t.recordCount(); ++r)
      if (!t.isDeleted(r)) return t.getText(r, f);
  } catch (const std::exception&) {
    // No usable table: no recorded template.
  }
  return "";
}

void ImportarRun::AplicarPlantilla(const EleccionPlantilla& eleccion, std::string_view idioma) {
  PlantillaSel = eleccion.plantilla;
  ListBoxPlanti = eleccion.periodos;
  ComboBoxValCast = std::string(idioma);
}

fs::path ImportarRun::ArchivoResultado() const { return ResultadoDe(ArchivoXML); }

fs::path ResultadoDe(const fs::path& archivo) {
  fs::path resultado = archivo.parent_path() / fs::path(u8"ResultadoZarvelon");
  resultado += archivo.filename();
  return resultado;
}

void ComprobarResultadoAparte(const fs::path& archivo) {
  // An ITACA file that is (a link to) its own result would be overwritten by
  // it, the only copy of the school's data lost.
  std::error_code ec;
  const fs::path resultado = ResultadoDe(archivo);
  if (fs::equivalent(archivo, resultado, ec))
    throw MismoArchivoQueResultado("El archivo de ITACA " + io::nombreArchivo(archivo) +
                                   " es el mismo archivo que su resultado " + io::nombreArchivo(resultado) +
                                   ": no se puede escribir el resultado sobre él.");
}

void ImportarRun::ComprobarTablas() const {
  std::error_code ec;
  const fs::path soluc = io::findFile(dir_, std::string(tables::SOLUC) + ".DBF");
  if (!fs::is_regular_file(soluc, ec)) throw ArchivoNoExiste(kNoExisteArchivoXmlOSolucion, io::nombreArchivo(soluc));
  for (const char* t : {tables::SOLUC, tables::GRUPOST, tables::PROFT, tables::AULAT, tables::ASIGNOMT})
    io::comprobarLibre(tablaLegible(t));
}

fs::path ImportarRun::tablaLegible(const std::string& nombre) const {
  const fs::path p = io::findFile(dir_, nombre + ".DBF");
  // A link where a table should be may lead anywhere: it is not followed.
  if (io::Carpeta::Abrir(dir_).ver(io::nombreArchivo(p.filename())).tipo == io::Carpeta::Tipo::Enlace)
    throw RunError("No se puede leer " + io::nombreArchivo(p) +
                   ": es un enlace, y la conversión no lo sigue. Ponga en su lugar la tabla misma.");
  std::error_code ec;
  if (!fs::is_regular_file(p, ec))
    throw RunError("Falta la tabla de trabajo " + io::nombreArchivo(p) +
                   ": hay que pasar antes los datos de ITACA a Zarvelon.");
  return p;
}

dbf::Table ImportarRun::leerTabla(const std::string& nombre, std::initializer_list<const char*> campos) const {
  const fs::path p = tablaLegible(nombre);
  dbf::Table t = dbf::Table::readFile(p);
  for (const char* c : campos)
    if (t.fieldIndex(c) < 0) throw RunError(io::nombreArchivo(p) + ": falta el campo " + c + ".");
  return t;
}

const dbf::Table* ImportarRun::tabla(const std::string& nombre) const {
  auto it = tablas_.find(nombre);
  return it == tablas_.end() ? nullptr : &it->second;
}

void ImportarRun::Ejecutar() {
  EnLaFamilia(ArchivoXML, [this] {
    ComprobarDirectorio(dir_);
    ComprobarResultadoAparte(ArchivoXML);
    // The locks of the working folder and of the result's, held to the end
    // of the run.
    io::Transaccion tx(dir_, ArchivoResultado().parent_path());
    ejecutar(tx);
  });
}

void ImportarRun::Ejecutar(io::Transaccion& tx) {
  EnLaFamilia(ArchivoXML, [&] {
    ComprobarResultadoAparte(ArchivoXML);
    tx.TomarResultado(ArchivoResultado().parent_path());
    ejecutar(tx);
  });
}

void ImportarRun::ejecutar(io::Transaccion& tx) {
  guardado_ = {};
  avisos_.clear();
  AvisarCodificacion(avisos_, DocXML.fellBackTo1252(), ArchivoXML);
  // An earlier run (one refused, say) replaced the root: the run starts again
  // from the file as it is.
  if (raizNueva_) {
    DocXML = xml::Document::load(ArchivoXML);
    raizNueva_ = false;
  }
  // Before NuevoCentro replaces the root with the lists the check reads.
  comprobacion_ = ComprobarImportar(DocXML, PlantillaSel);
  AvisarPerdidos(avisos_, comprobacion_);
  escritas_.clear();
  horariosGrupo_ = horariosOcupacion_ = 0;
  LeerTablas();
  xml::Element centro = NuevoCentro();
  EscribirHorariosGrupo(centro);
  EscribirHorariosOcupacion(centro);
  RechazarVacio();
  Guardar(tx);
}

void ImportarRun::RechazarVacio() {
  if (Forzar) return;
  std::vector<std::string> causas;
  const std::string plantilla = NombrePlantilla(text::cp1252ToUtf8(PlantillaSel));
  if (PlantillaSel.empty())
    causas.push_back("No se ha elegido plantilla horaria: DIASHORAST quedaría vacía y ninguna "
                     "clase tendría periodo.");
  else if (ListBoxPlanti.empty())
    causas.push_back(SinPeriodos(plantilla) + " y ninguna clase tendría periodo.");
  const dbf::Table& soluc = *soluc_.tabla;
  if (soluc.liveCount() > 0 && horariosGrupo_ + horariosOcupacion_ == 0) {
    // The reasons, by how many rows each left out.
    std::vector<std::pair<std::size_t, TipoAviso>> motivos;
    for (TipoAviso t : {TipoAviso::FilaSinTramo, TipoAviso::FilaSinGrupo, TipoAviso::FilaSinAsignatura,
                        TipoAviso::FilaOcupacionSinDocente, TipoAviso::FilaSinDiaHora})
      if (const std::size_t n = avisos_.cuantos(t)) motivos.emplace_back(n, t);
    std::stable_sort(motivos.begin(), motivos.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string detalle;
    for (const auto& [n, t] : motivos)
      detalle += (detalle.empty() ? ": " : "; ") + std::string(TituloAviso(t)) + ", " + std::to_string(n);
    causas.push_back("SOLUC.DBF tiene " + std::to_string(soluc.liveCount()) +
                     (soluc.liveCount() == 1 ? " fila y no se escribiría" : " filas y no se escribiría ninguna") +
                     detalle + ".");
  }
  if (causas.empty()) return;
  ResultadoVacio vacio(std::move(causas));
  if (!preguntas_ || preguntas_->continuarVacio(vacio.what()) != Respuesta::Si) throw vacio;
}

void ImportarRun::LeerTablas() {
  tablas_.clear();
  tablas_.insert_or_assign(tables::DIASHORAST, ConstruirTramos(ListBoxPlanti, PlantillaSel, ComboBoxValCast));
  tablas_.insert_or_assign(tables::SOLUC, leerTabla(tables::SOLUC, {"ASIG", "TAREA", "DIA", "HORA", "MARCO",
                                                                    "CODGRUPO", "PROF", "AULA"}));
  tablas_.insert_or_assign(tables::GRUPOST, leerTabla(tables::GRUPOST, {"ABREV", "CLAVE", "CLAVECURSO", "ENSENANZA"}));
  tablas_.insert_or_assign(tables::PROFT, leerTabla(tables::PROFT, {"ABREV", "DNI", "ENSENANZA"}));
  tablas_.insert_or_assign(tables::AULAT, leerTabla(tables::AULAT, {"ABREV", "ABREV_ITACA"}));
  tablas_.insert_or_assign(tables::ASIGNOMT, leerTabla(tables::ASIGNOMT, {"COD", "ABREV_ITACA"}));
  const dbf::Table& t = tablas_.at(tables::SOLUC);
  soluc_ = {&t,
            t.requireField("ASIG"),
            t.requireField("TAREA"),
            t.requireField("DIA"),
            t.requireField("HORA"),
            t.requireField("MARCO"),
            t.requireField("CODGRUPO"),
            t.requireField("PROF"),
            t.requireField("AULA")};
}

xml::Element ImportarRun::NuevoCentro() {
  namespace C = itaca::centro;
  const xml::Element viejo = DocXML.root();
  const std::string codigo = viejo.trimmedAttr(C::codigo), denominacion = viejo.trimmedAttr(C::denominacion),
                    version = viejo.trimmedAttr(C::version);
  xml::Element centro = DocXML.replaceRoot(itaca::element::centro);
  raizNueva_ = true;
  centro.setAttr(C::codigo, codigo);
  centro.setAttr(C::denominacion, denominacion);
  centro.setAttr(C::curso, CursoDestino);
  centro.setAttr(C::fecha_exportacion, text::AhoraLocal("%d/%m/%Y %H:%M:%S"));
  centro.setAttr(C::version, version);
  return centro;
}

std::vector<std::pair<std::string, std::string>> ImportarRun::datosFila(dbf::RecNo r) const {
  const dbf::Table& t = *soluc_.tabla;
  return {{"fila", std::to_string(r)},           {"asignatura", t.getText(r, soluc_.asig)},
          {"grupo", t.getText(r, soluc_.grupo)}, {"profesor", t.getText(r, soluc_.prof)},
          {"día", t.getText(r, soluc_.dia)},     {"hora", t.getText(r, soluc_.hora)},
          {"marco", t.getText(r, soluc_.marco)}};
}

bool ImportarRun::exportable(dbf::RecNo r, bool deClase) {
  const dbf::Table& t = *soluc_.tabla;
  if (t.isDeleted(r)) return false;
  if ((t.getText(r, soluc_.asig) != t.getText(r, soluc_.tarea)) != deClase) return false;
  if (t.getInteger(r, soluc_.dia) == 0 || t.getFloat(r, soluc_.hora) == 0) {
    avisos_.add(TipoAviso::FilaSinDiaHora, datosFila(r), "La fila no tiene día u hora: no se exporta.");
    return false;
  }
  return true;
}

std::optional<ImportarRun::EnTramo> ImportarRun::elementoEnTramo(xml::Element seccion, std::string_view nombre,
                                                         dbf::RecNo r, bool deClase) {
  const dbf::Table& t = *soluc_.tabla;
  const dbf::Table& tramos = tablas_.at(tables::DIASHORAST);
  const std::string hora = dbf::codec::plainText(t.getFloat(r, soluc_.hora));
  const std::string marco = Izquierda(t.getText(r, soluc_.marco), 1);
  const auto tramo = tramos.locate("HORA;MARCO", {hora, marco});
  if (!tramo) {
    avisos_.add(TipoAviso::FilaSinTramo, datosFila(r),
                deClase ? "Ningún tramo de la plantilla tiene esa hora en el marco 0: la clase no se exporta."
                        : "Ningún tramo de la plantilla tiene esa hora en el marco 0: la ocupación no se exporta.");
    return std::nullopt;
  }
  // Both kinds of element begin with the same five attributes.
  namespace G = itaca::horario_grupo;
  namespace O = itaca::horario_ocupacion;
  static_assert(G::plantilla == O::plantilla && G::dia_semana == O::dia_semana &&
                G::sesion_orden == O::sesion_orden && G::hora_desde == O::hora_desde &&
                G::hora_hasta == O::hora_hasta);
  xml::Element e = seccion.appendChild(nombre);
  e.setAttr(G::plantilla, PlantillaSel);
  e.setAttr(G::dia_semana, LetraDia(t.getInteger(r, soluc_.dia)));
  e.setAttr(G::sesion_orden, tramos.getText(*tramo, "SESION_ORDEN"));
  e.setAttr(G::hora_desde, tramos.getText(*tramo, "HORADESDE"));
  e.setAttr(G::hora_hasta, tramos.getText(*tramo, "HORAHASTA"));
  return EnTramo{e, tramos.getInteger(*tramo, "HORA")};
}

void ImportarRun::EscribirHorariosGrupo(xml::Element centro) {
  const dbf::Table& soluc = *soluc_.tabla;
  const dbf::Table& grupos = tablas_.at(tables::GRUPOST);
  const dbf::Table& profes = tablas_.at(tables::PROFT);
  const dbf::Table& aulas = tablas_.at(tables::AULAT);
  const dbf::Table& nom = tablas_.at(tables::ASIGNOMT);
  namespace G = itaca::horario_grupo;
  xml::Element seccion = centro.appendChild(itaca::element::horarios_grupo);
  for (dbf::RecNo r = 1; r <= soluc.recordCount(); ++r) {
    if (!exportable(r, true)) continue;
    auto g = grupos.locate("ABREV", soluc.getText(r, soluc_.grupo));
    if (!g) {
      avisos_.add(TipoAviso::FilaSinGrupo, datosFila(r), "El grupo no está en GRUPOST: la clase no se exporta.");
      continue;
    }
    auto a = nom.locate("COD", soluc.getText(r, soluc_.asig));
    if (!a) {
      avisos_.add(TipoAviso::FilaSinAsignatura, datosFila(r),
                  "La asignatura no está en ASIGNOMT: la clase no se exporta.");
      continue;
    }
    std::string dni, aulaItaca;
    const std::string prof = soluc.getText(r, soluc_.prof), aula = soluc.getText(r, soluc_.aula);
    const auto p = profes.locate("ABREV", prof);
    if (p) dni = profes.getText(*p, "DNI");
    else if (!prof.empty())
      avisos_.add(TipoAviso::FilaSinDocente, datosFila(r), "El profesor no está en PROFT: la clase va sin docente.");
    const auto au = aulas.locate("ABREV", aula);
    if (au) aulaItaca = aulas.getText(*au, "ABREV_ITACA");
    else if (!aula.empty())
      avisos_.add(TipoAviso::FilaSinAula, datosFila(r), "El aula no está en AULAT: la clase va sin aula.");
    auto en = elementoEnTramo(seccion, itaca::element::horario_grupo, r, true);
    if (!en) continue;
    xml::Element& e = en->elemento;
    e.setAttr(G::grupo, grupos.getText(*g, "CLAVE"));
    e.setAttr(G::ensenanza, grupos.getText(*g, "ENSENANZA"));
    e.setAttr(G::curso, grupos.getText(*g, "CLAVECURSO"));
    e.setAttr(G::contenido, nom.getText(*a, "ABREV_ITACA"));
    e.setAttr(G::docente, dni);
    e.setAttr(G::aula, aulaItaca);
    e.setAttr(G::idioma, "");
    escritas_.push_back({r, false, soluc.getInteger(r, soluc_.dia), en->hora, soluc.getText(r, soluc_.grupo),
                         p ? prof : std::string(), au ? aula : std::string(), soluc.getText(r, soluc_.asig)});
    ++horariosGrupo_;
  }
}

void ImportarRun::EscribirHorariosOcupacion(xml::Element centro) {
  const dbf::Table& soluc = *soluc_.tabla;
  const dbf::Table& profes = tablas_.at(tables::PROFT);
  const dbf::Table& nom = tablas_.at(tables::ASIGNOMT);
  namespace O = itaca::horario_ocupacion;
  xml::Element seccion = centro.appendChild(itaca::element::horarios_ocupaciones);
  for (dbf::RecNo r = 1; r <= soluc.recordCount(); ++r) {
    if (!exportable(r, false)) continue;
    auto a = nom.locate("COD", soluc.getText(r, soluc_.asig));
    if (!a) {
      avisos_.add(TipoAviso::FilaSinAsignatura, datosFila(r),
                  "La tarea no está en ASIGNOMT: la ocupación no se exporta.");
      continue;
    }
    auto p = profes.locate("ABREV", soluc.getText(r, soluc_.prof));
    if (!p) {
      avisos_.add(TipoAviso::FilaOcupacionSinDocente, datosFila(r),
                  "El profesor no está en PROFT: la ocupación no se exporta.");
      continue;
    }
    auto en = elementoEnTramo(seccion, itaca::element::horario_ocupacion, r, false);
    if (!en) continue;
    xml::Element& e = en->elemento;
    e.setAttr(O::docente, profes.getText(*p, "DNI"));
    e.setAttr(O::ensenanza, profes.getText(*p, "ENSENANZA"));
    e.setAttr(O::ocupacion, nom.getText(*a, "ABREV_ITACA"));
    escritas_.push_back({r, true, soluc.getInteger(r, soluc_.dia), en->hora, "", soluc.getText(r, soluc_.prof), "",
                         soluc.getText(r, soluc_.asig)});
    ++horariosOcupacion_;
  }
}

void ImportarRun::Guardar(io::Transaccion& tx) {
  // Both files are staged before either replaces its old one.
  const fs::path tramos = io::findFile(dir_, std::string(tables::DIASHORAST) + ".DBF");
  tx.Preparar({ArchivoResultado(), tramos});
  std::vector<io::StagedFile> archivos;
  archivos.emplace_back(ArchivoResultado(), DocXML.serialize());
  archivos.emplace_back(tramos, tablas_.at(tables::DIASHORAST).serialize());
  guardado_ = tx.Confirmar(archivos, {io::tableIndexFile(tramos)}, "importar", io::nombreArchivo(ArchivoXML.filename()));
}

}  // namespace zi
