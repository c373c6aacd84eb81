/*
 * Turns the working tables and a chosen template into an ITACA result file beside the ITACA file
 * and a new DIASHORAST table. Preparar must run first: it checks the file and SOLUC and loads the
 * XML. ejecutar then resets the per-run state and has LeerTablas load every table and the SOLUC
 * field indexes into shared members (tablas_, soluc_, tramos_). It then writes class rows, then
 * occupation rows, into one root writer, and refuses a hollow result before anything is saved.
 * Skipped rows go to avisos_, written rows to escritas_, and both writers share one slot cache
 * that maps each hour and frame to its slot.
 */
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
#include "tables/por_clave.h"
#include "tables/working_tables.h"
#include "text/Clipper.h"
#include "text/cp1252.h"
#include "text/fecha.h"
#include "trabajo/estado.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace fs = std::filesystem;

// Rows of SOLUC that the run makes room for before it writes them.
constexpr std::size_t kFilasReservadas = std::size_t{1} << 20;

ImportarRun::ImportarRun(fs::path directorio, Preguntas* preguntas) : Ejecucion(std::move(directorio), preguntas) {}

// A path that is empty or not a regular file raises ArchivoNoExiste with the file's name, which
// the flow turns into the flag -1. SOLUC is checked before the XML is parsed, so a missing table
// is reported first. ArchivoXML is set only after the load succeeds.
void ImportarRun::Preparar(const fs::path& archivo) {
  std::error_code ec;
  if (archivo.empty() || !fs::is_regular_file(archivo, ec))
    throw ArchivoNoExiste(kNoExisteArchivoXmlOSolucion, io::nombreArchivo(archivo));
  ComprobarSoluc();
  DocXML = xml::Document::load(archivo);
  ArchivoXML = archivo;
}

// Needs Preparar first, since it reads the root of the loaded document.
std::string ImportarRun::CursoDelArchivo() const { return DocXML.root().trimmedAttr(itaca::centro::curso); }

// Returns MARCOXML of the first record that is not deleted. If the field is missing, f is negative
// and the loop never runs. A table that is missing, a link or unreadable fails inside the try, so
// exceptions derived from std::exception also yield "".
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

fs::path ImportarRun::ArchivoResultado() const { return ResultadoDe(ArchivoXML); }

// Same folder as the ITACA file, with the prefix glued onto the file name: `+=` extends the last
// component and adds no separator. So `d/centro.xml` becomes `d/` + prefix + `centro.xml`.
fs::path ResultadoDe(const fs::path& archivo) {
  fs::path resultado = archivo.parent_path() / io::rutaDeUtf8(std::string(trabajo::estado::kPrefijoResultado));
  resultado += archivo.filename();
  return resultado;
}

void ComprobarResultadoAparte(const fs::path& archivo) {
  // An ITACA file that is (a link to) its own result would be overwritten by
  // it, the only copy of the school's data lost.
  std::error_code ec;
  const fs::path resultado = ResultadoDe(archivo);
  // With an error_code, equivalent gives false when either path does not exist, so a result not
  // yet written passes.
  if (fs::equivalent(archivo, resultado, ec))
    throw MismoArchivoQueResultado("El archivo de ITACA " + io::nombreArchivo(archivo) +
                                   " es el mismo archivo que su resultado " + io::nombreArchivo(resultado) +
                                   ": no se puede escribir el resultado sobre él.");
}

void ImportarRun::ComprobarSoluc() const {
  std::error_code ec;
  const fs::path soluc = tables::tableFile(dir_, tables::SOLUC);
  if (!fs::is_regular_file(soluc, ec)) throw ArchivoNoExiste(kNoExisteArchivoXmlOSolucion, io::nombreArchivo(soluc));
}

// SOLUC must exist, and each of the five tables read must be a plain file, not a link, and not
// held open. DIASHORAST, which is replaced and not read, is checked by the caller.
void ImportarRun::ComprobarTablas() const {
  ComprobarSoluc();
  for (const char* t : {tables::SOLUC, tables::GRUPOST, tables::PROFT, tables::AULAT, tables::ASIGNOMT})
    io::comprobarLibre(tablaLegible(t));
}

// The link test looks at the folder entry itself, before is_regular_file, which would follow the
// link. An is_regular_file error counts as a missing table.
fs::path ImportarRun::tablaLegible(const std::string& nombre) const {
  const fs::path p = tables::tableFile(dir_, nombre);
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

// Fails on the first required field that is absent, naming the table and the field.
dbf::Table ImportarRun::leerTabla(const std::string& nombre, std::initializer_list<const char*> campos) const {
  const fs::path p = tablaLegible(nombre);
  dbf::Table t = dbf::Table::readFile(p);
  for (const char* c : campos)
    if (t.fieldIndex(c) < 0) throw RunError(io::nombreArchivo(p) + ": falta el campo " + c + ".");
  return t;
}

// Null when the table was not loaded. The pointer lasts only until the next LeerTablas clears
// tablas_.
const dbf::Table* ImportarRun::tabla(const std::string& nombre) const {
  auto it = tablas_.find(nombre);
  return it == tablas_.end() ? nullptr : &it->second;
}

// Repeats the self-result check on the file loaded by Preparar.
void ImportarRun::ComprobarAntes() const { ComprobarResultadoAparte(ArchivoXML); }

std::optional<fs::path> ImportarRun::CarpetaResultado() const { return ArchivoResultado().parent_path(); }

// Every piece of per-run state is reset first, so that a second ejecutar on the same object starts
// clean.
void ImportarRun::ejecutar(trabajo::Transaccion& tx) {
  guardado_ = {};
  avisos_.clear();
  // Warnings about encoding fallback and about data the template loses come before any row
  // warnings.
  AvisarCodificacion(avisos_, DocXML.fellBackTo1252(), ArchivoXML);
  comprobacion_ = ComprobarImportar(DocXML, PlantillaSel);
  AvisarPerdidos(avisos_, comprobacion_);
  escritas_.clear();
  horariosGrupo_ = horariosOcupacion_ = 0;
  LeerTablas();
  // At most one element per live row of SOLUC: room for them all at once
  // (within reason: a table of millions of rows grows as it must).
  escritas_.reserve(std::min<std::size_t>(soluc_.tabla->liveCount(), kFilasReservadas));
  xml::RootWriter centro = NuevoCentro();
  EscribirHorariosGrupo(centro);
  EscribirHorariosOcupacion(centro);
  // Runs before Guardar, so a refusal leaves nothing staged or replaced.
  RechazarVacio();
  Guardar(tx, centro.finish());
}

// Collects the reasons the result would be hollow and hands them all to RechazarSi. A missing
// template and a template without periods are mutually exclusive.
void ImportarRun::RechazarVacio() {
  std::vector<std::string> causas;
  const std::string plantilla = NombrePlantilla(text::cp1252ToUtf8(PlantillaSel));
  if (PlantillaSel.empty())
    causas.push_back("No se ha elegido plantilla horaria: DIASHORAST quedaría vacía y ninguna "
                     "clase tendría periodo.");
  else if (ListBoxPlanti.empty())
    causas.push_back(SinPeriodos(plantilla) + " y ninguna clase tendría periodo.");
  const dbf::Table& soluc = *soluc_.tabla;
  // Only reasons that drop rows are counted. FilaSinDocente and FilaSinAula still write the row.
  if (soluc.liveCount() > 0 && horariosGrupo_ + horariosOcupacion_ == 0) {
    // The reasons, by how many rows each left out.
    std::vector<std::pair<std::size_t, TipoAviso>> motivos;
    for (TipoAviso t : {TipoAviso::FilaSinTramo, TipoAviso::FilaSinGrupo, TipoAviso::FilaSinAsignatura,
                        TipoAviso::FilaOcupacionSinDocente, TipoAviso::FilaSinDiaHora})
      if (const std::size_t n = avisos_.cuantos(t)) motivos.emplace_back(n, t);
    // Largest count first, and stable_sort keeps the listed order on ties. For example, 2
    // FilaSinGrupo and 1 FilaSinTramo give ": <FilaSinGrupo title>, 2; <FilaSinTramo title>, 1".
    std::stable_sort(motivos.begin(), motivos.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string detalle;
    for (const auto& [n, t] : motivos)
      detalle += (detalle.empty() ? ": " : "; ") + std::string(TituloAviso(t)) + ", " + std::to_string(n);
    causas.push_back("SOLUC.DBF tiene " + std::to_string(soluc.liveCount()) +
                     (soluc.liveCount() == 1 ? " fila y no se escribiría" : " filas y no se escribiría ninguna") +
                     detalle + ".");
  }
  RechazarSi(std::move(causas));
}

// DIASHORAST is built from the chosen template, not read from disk: it is the table Guardar
// writes. tramos_ is cleared because its slots come from that rebuilt table.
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
  tramos_.clear();
  plantillaEscrita_ = xml::RootWriter::attrText(itaca::horario_grupo::plantilla, PlantillaSel);
  // Entries 1 to 7 are the week's days, and entry 0 is used for any day outside that range.
  for (long long d = 0; d < 8; ++d)
    diasEscritos_[d] = xml::RootWriter::attrText(itaca::horario_grupo::dia_semana, LetraDia(d));
  // The field order must match the members of soluc_. requireField throws if a field is absent,
  // although leerTabla has already checked them.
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

// code, denominacion and version are copied from the old root. curso is CursoDestino, as set by
// the caller, and the export date is the local time now.
xml::RootWriter ImportarRun::NuevoCentro() const {
  namespace C = itaca::centro;
  const xml::Element viejo = DocXML.root();
  xml::RootWriter centro(DocXML, itaca::element::centro);
  // An element takes some 250 bytes: room for every live row of SOLUC, so
  // that the text is not moved as it grows (room not written costs nothing).
  centro.reserve(std::min<std::size_t>(soluc_.tabla->liveCount(), kFilasReservadas) * 320 + 4096);
  centro.attr(C::codigo, viejo.trimmedAttr(C::codigo));
  centro.attr(C::denominacion, viejo.trimmedAttr(C::denominacion));
  centro.attr(C::curso, CursoDestino);
  centro.attr(C::fecha_exportacion, text::AhoraLocal("%d/%m/%Y %H:%M:%S"));
  centro.attr(C::version, viejo.trimmedAttr(C::version));
  return centro;
}

namespace {

std::string Atributo(std::string_view nombre, std::string_view valor) {
  return xml::RootWriter::attrText(nombre, valor);
}

}  // namespace

// Gives the row's context for a warning, as text. The row number comes first.
std::vector<std::pair<std::string, std::string>> ImportarRun::datosFila(dbf::RecNo r) const {
  const dbf::Table& t = *soluc_.tabla;
  return {{"fila", std::to_string(r)},           {"asignatura", t.getText(r, soluc_.asig)},
          {"grupo", t.getText(r, soluc_.grupo)}, {"profesor", t.getText(r, soluc_.prof)},
          {"día", t.getText(r, soluc_.dia)},     {"hora", t.getText(r, soluc_.hora)},
          {"marco", t.getText(r, soluc_.marco)}};
}

// A row counts as a class when ASIG differs from TAREA, and as an occupation when they are equal.
// Each field reads into its own buffer (0 asig, 1 tarea, 2 grupo, 3 prof, 4 aula, 5 marco) because
// readText returns views that must all stay valid for the row.
bool ImportarRun::exportable(dbf::RecNo r, bool deClase, Fila& fila) {
  const dbf::Table& t = *soluc_.tabla;
  if (t.isDeleted(r)) return false;
  fila.asig = t.readText(r, soluc_.asig, fila.buffer[0]);
  fila.tarea = t.readText(r, soluc_.tarea, fila.buffer[1]);
  if ((fila.asig != fila.tarea) != deClase) return false;
  fila.dia = t.getInteger(r, soluc_.dia);
  // The hour is read only when the day is nonzero, so a day of 0 or an hour of 0 gives one warning
  // and the row is skipped.
  if (fila.dia == 0 || (fila.hora = t.getFloat(r, soluc_.hora)) == 0) {
    avisos_.add(TipoAviso::FilaSinDiaHora, datosFila(r), "La fila no tiene día u hora: no se exporta.");
    return false;
  }
  return true;
}

std::optional<long long> ImportarRun::elementoEnTramo(xml::RootWriter& seccion, std::string_view nombre,
                                                     dbf::RecNo r, bool deClase, Fila& fila) {
  const dbf::Table& t = *soluc_.tabla;
  // Only the first character of the frame takes part in the slot key and in the lookup.
  const std::string_view marco = fila.marco = t.readText(r, soluc_.marco, fila.buffer[5]).substr(0, 1);
  // Both kinds of element begin with the same five attributes.
  namespace G = itaca::horario_grupo;
  namespace O = itaca::horario_ocupacion;
  static_assert(G::plantilla == O::plantilla && G::dia_semana == O::dia_semana &&
                G::sesion_orden == O::sesion_orden && G::hora_desde == O::hora_desde &&
                G::hora_hasta == O::hora_hasta);
  // The slot depends on the hour and the frame alone.
  claveTramo_.assign(reinterpret_cast<const char*>(&fila.hora), sizeof fila.hora);
  claveTramo_ += marco;
  auto en = tramos_.find(claveTramo_);
  if (en == tramos_.end()) {
    // Misses are cached too, as nullopt, so each unknown hour and frame pair searches DIASHORAST
    // only once per run.
    en = tramos_.emplace(claveTramo_, std::nullopt).first;
    const dbf::Table& tramos = tablas_.at(tables::DIASHORAST);
    if (const auto s = tramos.locate("HORA;MARCO", {dbf::codec::plainText(fila.hora), marco}))
      en->second = TramoEscrito{Atributo(G::sesion_orden, tramos.getText(*s, "SESION_ORDEN")) +
                                    Atributo(G::hora_desde, tramos.getText(*s, "HORADESDE")) +
                                    Atributo(G::hora_hasta, tramos.getText(*s, "HORAHASTA")),
                                tramos.getInteger(*s, "HORA")};
  }
  const std::optional<TramoEscrito>& tramo = en->second;
  if (!tramo) {
    avisos_.add(TipoAviso::FilaSinTramo, datosFila(r),
                deClase ? "Ningún tramo de la plantilla tiene esa hora en el marco 0: la clase no se exporta."
                        : "Ningún tramo de la plantilla tiene esa hora en el marco 0: la ocupación no se exporta.");
    return std::nullopt;
  }
  // The element is opened only once the slot is known, so a skipped row leaves no open element.
  // The caller adds the rest of the attributes and closes it.
  seccion.open(nombre);
  seccion.attrs(plantillaEscrita_);
  seccion.attrs(diasEscritos_[fila.dia >= 1 && fila.dia <= 7 ? fila.dia : 0]);
  seccion.attrs(tramo->atributos);
  // The slot's HORA, as an integer, which is what escritas_ records.
  return tramo->hora;
}

// Each lookup built by dbf::Recordar yields the attribute text to write for a code, or nothing
// when the code has no row in its table. A missing group or subject drops the row. A missing
// teacher or room only warns, and only when the code is not blank, and then writes an empty
// attribute.
void ImportarRun::EscribirHorariosGrupo(xml::RootWriter& centro) {
  const dbf::Table& soluc = *soluc_.tabla;
  const dbf::Table& grupos = tablas_.at(tables::GRUPOST);
  const dbf::Table& profes = tablas_.at(tables::PROFT);
  const dbf::Table& aulas = tablas_.at(tables::AULAT);
  const dbf::Table& nom = tablas_.at(tables::ASIGNOMT);
  namespace G = itaca::horario_grupo;
  auto grupo = dbf::Recordar(grupos, "ABREV", [&](dbf::RecNo g) {
    return Atributo(G::grupo, grupos.getText(g, "CLAVE")) + Atributo(G::ensenanza, grupos.getText(g, "ENSENANZA")) +
           Atributo(G::curso, grupos.getText(g, "CLAVECURSO"));
  });
  auto asignatura = dbf::Recordar(nom, "COD", [&](dbf::RecNo a) {
    return Atributo(G::contenido, nom.getText(a, "ABREV_ITACA"));
  });
  auto docente = dbf::Recordar(profes, "ABREV", [&](dbf::RecNo p) {
    return Atributo(G::docente, profes.getText(p, "DNI"));
  });
  auto aula = dbf::Recordar(aulas, "ABREV", [&](dbf::RecNo a) {
    return Atributo(G::aula, aulas.getText(a, "ABREV_ITACA"));
  });
  const std::string sinDocente = Atributo(G::docente, ""), sinAula = Atributo(G::aula, ""),
                    idioma = Atributo(G::idioma, "");
  centro.open(itaca::element::horarios_grupo);
  Fila fila;
  for (dbf::RecNo r = 1; r <= soluc.recordCount(); ++r) {
    if (!exportable(r, true, fila)) continue;
    fila.grupo = soluc.readText(r, soluc_.grupo, fila.buffer[2]);
    const auto& g = grupo(fila.grupo);
    if (!g) {
      avisos_.add(TipoAviso::FilaSinGrupo, datosFila(r), "El grupo no está en GRUPOST: la clase no se exporta.");
      continue;
    }
    const auto& a = asignatura(fila.asig);
    if (!a) {
      avisos_.add(TipoAviso::FilaSinAsignatura, datosFila(r),
                  "La asignatura no está en ASIGNOMT: la clase no se exporta.");
      continue;
    }
    fila.prof = soluc.readText(r, soluc_.prof, fila.buffer[3]);
    fila.aula = soluc.readText(r, soluc_.aula, fila.buffer[4]);
    // Teacher and room are read only after the group and subject pass, so rows that are already
    // dropped cost no more reads.
    const auto& p = docente(fila.prof);
    if (!p && !fila.prof.empty())
      avisos_.add(TipoAviso::FilaSinDocente, datosFila(r), "El profesor no está en PROFT: la clase va sin docente.");
    const auto& au = aula(fila.aula);
    if (!au && !fila.aula.empty())
      avisos_.add(TipoAviso::FilaSinAula, datosFila(r), "El aula no está en AULAT: la clase va sin aula.");
    const auto hora = elementoEnTramo(centro, itaca::element::horario_grupo, r, true, fila);
    if (!hora) continue;
    centro.attrs(*g);
    centro.attrs(*a);
    centro.attrs(p ? *p : sinDocente);
    centro.attrs(au ? *au : sinAula);
    centro.attrs(idioma);
    centro.close();
    // false marks a class. The teacher and room are kept only when they were found, matching what
    // was written.
    escritas_.push_back({r, false, fila.dia, *hora, std::string(fila.grupo), std::string(p ? fila.prof : ""),
                         std::string(au ? fila.aula : ""), std::string(fila.asig)});
    ++horariosGrupo_;
  }
  centro.close();
}

// Here the teacher is required: without a PROFT row the occupation is dropped. Its attribute text
// also carries PROFT's ENSENANZA.
void ImportarRun::EscribirHorariosOcupacion(xml::RootWriter& centro) {
  const dbf::Table& soluc = *soluc_.tabla;
  const dbf::Table& profes = tablas_.at(tables::PROFT);
  const dbf::Table& nom = tablas_.at(tables::ASIGNOMT);
  namespace O = itaca::horario_ocupacion;
  auto ocupacion = dbf::Recordar(nom, "COD", [&](dbf::RecNo a) {
    return Atributo(O::ocupacion, nom.getText(a, "ABREV_ITACA"));
  });
  auto docente = dbf::Recordar(profes, "ABREV", [&](dbf::RecNo p) {
    return Atributo(O::docente, profes.getText(p, "DNI")) + Atributo(O::ensenanza, profes.getText(p, "ENSENANZA"));
  });
  centro.open(itaca::element::horarios_ocupaciones);
  Fila fila;
  for (dbf::RecNo r = 1; r <= soluc.recordCount(); ++r) {
    if (!exportable(r, false, fila)) continue;
    const auto& a = ocupacion(fila.asig);
    if (!a) {
      avisos_.add(TipoAviso::FilaSinAsignatura, datosFila(r),
                  "La tarea no está en ASIGNOMT: la ocupación no se exporta.");
      continue;
    }
    fila.prof = soluc.readText(r, soluc_.prof, fila.buffer[3]);
    const auto& p = docente(fila.prof);
    if (!p) {
      avisos_.add(TipoAviso::FilaOcupacionSinDocente, datosFila(r),
                  "El profesor no está en PROFT: la ocupación no se exporta.");
      continue;
    }
    const auto hora = elementoEnTramo(centro, itaca::element::horario_ocupacion, r, false, fila);
    if (!hora) continue;
    centro.attrs(*p);
    centro.attrs(*a);
    centro.close();
    // true marks an occupation, which has no group or room.
    escritas_.push_back({r, true, fila.dia, *hora, "", std::string(fila.prof), "", std::string(fila.asig)});
    ++horariosOcupacion_;
  }
  centro.close();
}

// The result and DIASHORAST are both prepared in the transaction, then committed together. The
// table's index file is passed separately to Confirmar. "importar" and the ITACA file's name label
// the set the transaction keeps.
void ImportarRun::Guardar(trabajo::Transaccion& tx, const std::string& resultado) {
  // Both files are staged before either replaces its old one.
  const fs::path tramos = tables::tableFile(dir_, tables::DIASHORAST);
  tx.Preparar({ArchivoResultado(), tramos});
  std::vector<io::StagedFile> archivos;
  archivos.emplace_back(ArchivoResultado(), resultado);
  archivos.emplace_back(tramos, tablas_.at(tables::DIASHORAST).serialize());
  guardado_ =
      tx.Confirmar(archivos, {tables::tableIndexFile(tramos)}, "importar", io::nombreArchivo(ArchivoXML.filename()));
}

}  // namespace zi
