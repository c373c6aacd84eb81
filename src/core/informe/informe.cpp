// Building the report from a finished run.
#include "informe/informe.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "exportar/exportar_run.h"
#include "importar/importar_run.h"
#include "io/atomic_file.h"
#include "plantillas/dias.h"
#include "tables/dbf_codecs.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"
#include "text/fecha.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace {

std::string U(std::string_view s) { return text::cp1252ToUtf8(s); }


// The run's notices by kind, the kinds in their order of importance.
void Agrupar(const Avisos& avisos, Informe& inf) {
  std::map<TipoAviso, std::vector<Aviso>> porTipo;
  for (const auto& a : avisos.lista()) porTipo[a.tipo].push_back(a);
  for (auto& [tipo, lista] : porTipo) {
    inf.totalAvisos += lista.size();
    inf.avisos.push_back({tipo, TituloAviso(tipo), std::move(lista)});
  }
}

// Code to name of one table (UTF-8 both), the first live row of a code
// deciding, as a locate would.
class Nombres {
 public:
  Nombres(const dbf::Table* t, const char* clave, const char* nombre) {
    if (!t) return;
    const int fc = t->fieldIndex(clave), fn = t->fieldIndex(nombre);
    if (fc < 0 || fn < 0) return;
    for (dbf::RecNo r = 1; r <= t->recordCount(); ++r)
      if (!t->isDeleted(r)) m_.emplace(U(t->getText(r, fc)), U(t->getText(r, fn)));
  }
  std::string operator()(const std::string& codigo) const {
    auto it = m_.find(codigo);
    return it == m_.end() ? std::string() : it->second;
  }

 private:
  std::unordered_map<std::string, std::string> m_;
};

const char* DetalleTabla(const std::string& nombre) {
  static const std::map<std::string, const char*> m = {
      {tables::PROFT, "profesores"},          {tables::CURSOST, "cursos"},
      {tables::GRUPOST, "grupos"},            {tables::ASIGNOMT, "asignaturas y tareas"},
      {tables::AULAT, "aulas"},               {tables::ASIGT, "asignaciones"},
      {tables::DIASHORAST, "tramos horarios"}};
  auto it = m.find(nombre);
  return it == m.end() ? "" : it->second;
}

// Buckets in the order of a table's rows, then any other code in the order
// it first came.
class Cubetas {
 public:
  explicit Cubetas(std::vector<AsignacionesDe>& destino) : v_(destino) {}
  void abrir(const std::string& codigo, const std::string& nombre) {
    if (idx_.emplace(codigo, v_.size()).second) v_.push_back({codigo, nombre, {}, ""});
  }
  AsignacionesDe& de(const std::string& codigo) {
    abrir(codigo, "");
    return v_[idx_.at(codigo)];
  }

 private:
  std::vector<AsignacionesDe>& v_;
  std::unordered_map<std::string, std::size_t> idx_;
};

// The codes of one kind (subject, group, teacher or room) of the elements a
// run wrote, numbered densely in the order they first come, with their text
// in UTF-8 and their name in the table (the first live row of a code
// deciding, as a locate would; empty when none has it). The empty code gets
// a number too: a table may name it.
class Codigos {
 public:
  Codigos(const dbf::Table* t, const char* clave, const char* nombre) {
    if (!t) return;
    const int fc = t->fieldIndex(clave), fn = t->fieldIndex(nombre);
    if (fc < 0 || fn < 0) return;
    for (dbf::RecNo r = 1; r <= t->recordCount(); ++r)
      if (!t->isDeleted(r)) nombres_.emplace(t->getText(r, fc), U(t->getText(r, fn)));
  }
  // The number of a code in Windows-1252, given on its first call.
  std::size_t numero(const std::string& codigo) {
    std::uint32_t& s = slots_[hueco(codigo)];
    if (s != 0) return s - 1;
    s = static_cast<std::uint32_t>(codigo_.size() + 1);
    codigo_.push_back(codigo);
    utf8_.push_back(U(codigo));
    auto n = nombres_.find(codigo);
    nombre_.push_back(n == nombres_.end() ? std::string() : n->second);
    if (2 * codigo_.size() > slots_.size()) crecer();
    return codigo_.size() - 1;
  }
  // The number of a code in Windows-1252 if one of the elements has it.
  std::optional<std::size_t> buscar(const std::string& codigo) const {
    const std::uint32_t s = slots_[hueco(codigo)];
    if (s == 0) return std::nullopt;
    return s - 1;
  }
  std::size_t cuantos() const { return utf8_.size(); }
  // The code in UTF-8 and its name; they stay where they are as codes are
  // added (the report's classes keep views of them).
  const std::string& utf8(std::size_t n) const { return utf8_[n]; }
  const std::string& nombre(std::size_t n) const { return nombre_[n]; }

 private:
  // The numbers by code: an open-addressing table of number + 1 (0 free), a
  // power of two long and at most half full; a class looks its four codes up.
  std::size_t hueco(std::string_view codigo) const {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (unsigned char c : codigo) h = (h ^ c) * 0x100000001B3ULL;
    const std::size_t mascara = slots_.size() - 1;
    for (std::size_t i = (h ^ (h >> 32)) & mascara;; i = (i + 1) & mascara)
      if (slots_[i] == 0 || codigo_[slots_[i] - 1] == codigo) return i;
  }
  void crecer() {
    std::vector<std::uint32_t> viejos(2 * slots_.size(), 0);
    viejos.swap(slots_);
    for (std::uint32_t s : viejos)
      if (s != 0) slots_[hueco(codigo_[s - 1])] = s;
  }

  std::unordered_map<std::string, std::string> nombres_;  // the table's, by code
  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(64, 0);
  std::vector<std::string> codigo_;
  std::deque<std::string> utf8_, nombre_;
};

// The codes and names of the classes of a report of importar.
struct TextosClases {
  explicit TextosClases(const ImportarRun& run)
      : asignatura(run.tabla(tables::ASIGNOMT), "COD", "NOMBRE"),
        grupo(run.tabla(tables::GRUPOST), "ABREV", "DESCRIP"),
        profesor(run.tabla(tables::PROFT), "ABREV", "NOMBRE"),
        aula(run.tabla(tables::AULAT), "ABREV", "NOMBRE") {}
  Codigos asignatura, grupo, profesor, aula;
};

// Per class, its cell in a weekly grid, or kFuera for a class written
// without a day of the week or a period of the template.
constexpr std::uint32_t kFuera = static_cast<std::uint32_t>(-1);

// The weekly grids of the groups, teachers or rooms that have classes, in
// the order of their table, then those missing from it in the order of their
// first class; `numeros` holds each class's code as numbered in `codigos`,
// `celdas` its cell.
std::vector<HorarioSemanal> Horarios(const Informe& inf, const std::vector<std::uint32_t>& celdaDe, const dbf::Table* t,
                                     const char* campoNombre, const Codigos& codigos,
                                     const std::vector<std::size_t>& numeros, std::vector<std::string>* sinClases) {
  const std::size_t n = inf.periodos.size();
  constexpr std::size_t kNinguno = static_cast<std::size_t>(-1);
  // Per code: whether a class in the grids has it, and its grid.
  std::vector<char> usado(codigos.cuantos(), 0);
  for (std::size_t i = 0; i < celdaDe.size(); ++i)
    if (celdaDe[i] != kFuera && !codigos.utf8(numeros[i]).empty()) usado[numeros[i]] = 1;
  std::vector<std::size_t> horario(codigos.cuantos(), kNinguno);

  std::vector<HorarioSemanal> v;
  auto nuevo = [&](std::size_t numero, std::string nombre) {
    horario[numero] = v.size();
    v.push_back({codigos.utf8(numero), std::move(nombre), {}, {}, 0});
  };
  if (t && t->fieldIndex("ABREV") >= 0 && t->fieldIndex(campoNombre) >= 0) {
    std::unordered_set<std::string> vistos;
    for (dbf::RecNo r = 1; r <= t->recordCount(); ++r) {
      if (t->isDeleted(r)) continue;
      const std::string cod = t->getText(r, "ABREV");
      if (!vistos.insert(cod).second) continue;
      const auto numero = codigos.buscar(cod);
      if (numero && usado[*numero]) nuevo(*numero, U(t->getText(r, campoNombre)));
      else if (sinClases) sinClases->push_back(U(cod));
    }
  }
  // The classes counted per cell, the cells' places worked out from the
  // counts, then every class put in its place, in order.
  const std::size_t celdas = 7 * n;
  for (std::size_t i = 0; i < celdaDe.size(); ++i) {
    const std::size_t numero = numeros[i];
    if (celdaDe[i] == kFuera || !usado[numero]) continue;
    if (horario[numero] == kNinguno) nuevo(numero, "");
    HorarioSemanal& h = v[horario[numero]];
    if (h.inicio.empty()) h.inicio.assign(celdas + 1, 0);
    ++h.inicio[celdaDe[i] + 1];
    ++h.clases;
  }
  for (HorarioSemanal& h : v) {
    if (h.inicio.empty()) h.inicio.assign(celdas + 1, 0);
    for (std::size_t k = 0; k < celdas; ++k) h.inicio[k + 1] += h.inicio[k];
    h.enCeldas.resize(h.clases);
  }
  std::vector<std::uint32_t> puestas;  // per grid and cell, the classes put so far
  std::vector<std::size_t> base(v.size());
  for (std::size_t e = 0; e < v.size(); ++e) base[e] = e * celdas;
  puestas.assign(v.size() * celdas, 0);
  for (std::size_t i = 0; i < celdaDe.size(); ++i) {
    if (celdaDe[i] == kFuera || !usado[numeros[i]]) continue;
    const std::size_t e = horario[numeros[i]], k = celdaDe[i];
    HorarioSemanal& h = v[e];
    h.enCeldas[h.inicio[k] + puestas[base[e] + k]++] = i;
  }
  return v;
}

void Choques(const Informe& inf, const std::vector<HorarioSemanal>& horarios, const char* de,
             std::vector<Choque>& choques) {
  for (const auto& h : horarios)
    for (long long d = 1; d <= 7; ++d)
      for (std::size_t p = 0; p < inf.periodos.size(); ++p) {
        const auto celda = inf.celda(h, d, p);
        if (celda.size() > 1) choques.push_back({de, h.codigo, h.nombre, d, p, {celda.begin(), celda.end()}});
      }
}

}  // namespace

std::string NombreDia(long long dia) { return text::cp1252ToUtf8(zi::NombreDia(dia, kCastellano)); }

namespace {

// What both reports begin with: direction, moment, files and template.
template <class Run>
Informe Cabecera(Sentido sentido, const Run& run) {
  Informe inf;
  inf.sentido = sentido;
  inf.fecha = text::AhoraLocal("%d/%m/%Y %H:%M");
  inf.archivo = io::nombreArchivo(run.ArchivoXML);
  inf.directorio = io::nombreArchivo(run.directorio());
  inf.plantilla = U(run.PlantillaSel);
  if (!run.guardado().copia.empty()) inf.copia = io::nombreArchivo(run.guardado().copia);
  inf.notasGuardado = run.guardado().recuperado;
  inf.notasGuardado.insert(inf.notasGuardado.end(), run.guardado().notas.begin(), run.guardado().notas.end());
  return inf;
}

}  // namespace

Informe InformeExportar(const ExportarRun& run, bool completo) {
  Informe inf = Cabecera(Sentido::ItacaAZarvelon, run);
  if (!run.documento().selectFirst(itaca::kHorariosGrupo).valid())
    inf.alcance = "El archivo no trae horarios de grupo";
  else if (run.SoloPlantillaSel == 1)
    inf.alcance = "Solo los horarios de la plantilla " + inf.plantilla;
  else
    inf.alcance = "Los horarios de todas las plantillas";
  for (const auto& nombre : tables::builtTables())
    if (run.tieneTabla(nombre)) inf.recuentos.push_back({nombre + ".DBF", DetalleTabla(nombre), run.tabla(nombre).liveCount()});
  inf.archivoComprobado = run.comprobacion();
  const auto& s = run.sesiones();
  const std::string plantilla = NombrePlantilla(inf.plantilla);
  if (run.SoloPlantillaSel == 1 && s.sinAsignacion > 0)
    inf.archivoComprobado.hallazgos.insert(inf.archivoComprobado.hallazgos.begin(),
        (s.asignadas == 0 ? NingunaSesionAsignada(s.dePlantilla, plantilla) + ": no cuenta ninguna"
                          : std::to_string(s.sinAsignacion) + " de las " + std::to_string(s.dePlantilla) +
                                " sesiones de la plantilla " + plantilla +
                                " no encuentran su asignación y no cuentan") +
        ". Causa probable: " + CausaProbable(inf.archivoComprobado, s.sinAsignacion, s.soloForma) + ".");
  Agrupar(run.avisos(), inf);
  if (!completo || !run.tieneTabla(tables::ASIGT)) return inf;

  const dbf::Table* grupos = run.tieneTabla(tables::GRUPOST) ? &run.tabla(tables::GRUPOST) : nullptr;
  const dbf::Table* profes = run.tieneTabla(tables::PROFT) ? &run.tabla(tables::PROFT) : nullptr;
  const Nombres asignatura(run.tieneTabla(tables::ASIGNOMT) ? &run.tabla(tables::ASIGNOMT) : nullptr, "COD", "NOMBRE");
  const Nombres profesor(profes, "ABREV", "NOMBRE");
  const Nombres aula(run.tieneTabla(tables::AULAT) ? &run.tabla(tables::AULAT) : nullptr, "ABREV", "NOMBRE");

  Cubetas porGrupo(inf.asignacionesPorGrupo), porProfesor(inf.tareasPorProfesor);
  for (dbf::RecNo g = 1; grupos && g <= grupos->recordCount(); ++g)
    if (!grupos->isDeleted(g)) porGrupo.abrir(U(grupos->getText(g, "ABREV")), U(grupos->getText(g, "DESCRIP")));
  for (dbf::RecNo p = 1; profes && p <= profes->recordCount(); ++p)
    if (!profes->isDeleted(p)) porProfesor.abrir(U(profes->getText(p, "ABREV")), U(profes->getText(p, "NOMBRE")));

  const dbf::Table& asig = run.tabla(tables::ASIGT);
  std::unordered_map<std::string, double> horas;  // per bucket, "G" or "P" and the code
  for (dbf::RecNo r = 1; r <= asig.recordCount(); ++r) {
    if (asig.isDeleted(r)) continue;
    AsignacionInforme a;
    a.asignatura = U(asig.getText(r, "CASIG"));
    a.nombreAsignatura = asignatura(a.asignatura);
    a.horas = asig.getText(r, "HORAS");
    a.profesor = U(asig.getText(r, "CPROF"));
    a.nombreProfesor = profesor(a.profesor);
    a.grupo = U(asig.getText(r, "CGRUP"));
    a.aula = U(asig.getText(r, "CAULA"));
    a.nombreAula = aula(a.aula);
    a.sesiones = U(asig.getText(r, "SESIONES"));
    const bool tarea = a.grupo.empty();
    const std::string clave = (tarea ? "P" : "G") + (tarea ? a.profesor : a.grupo);
    horas[clave] += asig.getFloat(r, "HORAS");
    (tarea ? porProfesor.de(a.profesor) : porGrupo.de(a.grupo)).filas.push_back(std::move(a));
  }
  for (auto& g : inf.asignacionesPorGrupo) g.horas = dbf::codec::plainText(horas["G" + g.codigo]);
  std::erase_if(inf.tareasPorProfesor, [](const AsignacionesDe& p) { return p.filas.empty(); });
  for (auto& p : inf.tareasPorProfesor) p.horas = dbf::codec::plainText(horas["P" + p.codigo]);
  return inf;
}

Informe InformeImportar(const ImportarRun& run) {
  Informe inf = Cabecera(Sentido::ZarvelonAItaca, run);
  inf.resultado = io::nombreArchivo(run.ArchivoResultado());
  inf.curso = U(run.CursoDestino);
  inf.recuentos.push_back({"Horarios de grupo", "clases escritas para ITACA", run.horariosGrupo()});
  inf.recuentos.push_back(
      {"Horarios de ocupación", "periodos de ocupación escritos para ITACA", run.horariosOcupacion()});
  const dbf::Table* tramos = run.tabla(tables::DIASHORAST);
  const dbf::Table* soluc = run.tabla(tables::SOLUC);
  if (tramos) inf.recuentos.push_back({"DIASHORAST.DBF", "tramos horarios reescritos", tramos->liveCount()});
  if (soluc) inf.recuentos.push_back({"SOLUC.DBF", "filas leídas de la solución", soluc->liveCount()});
  inf.archivoComprobado = run.comprobacion();
  Agrupar(run.avisos(), inf);

  // The template's periods, from the slots of Monday.
  std::unordered_map<long long, std::size_t> periodoDeHora;
  if (tramos) {
    for (dbf::RecNo r = 1; r <= tramos->recordCount(); ++r) {
      if (tramos->isDeleted(r) || tramos->getText(r, "DIA") != "1" || tramos->getText(r, "MARCO") != "0") continue;
      const long long hora = tramos->getInteger(r, "HORA");
      if (!periodoDeHora.emplace(hora, inf.periodos.size()).second) continue;
      inf.periodos.push_back({hora, U(tramos->getText(r, "SESION_ORDEN")), U(tramos->getText(r, "HORADESDE")),
                              U(tramos->getText(r, "HORAHASTA"))});
    }
  }

  const auto textos = std::make_shared<TextosClases>(run);
  inf.textosClases = textos;
  Codigos &asignatura = textos->asignatura, &grupo = textos->grupo, &profesor = textos->profesor,
          &aula = textos->aula;
  const auto& escritas = run.sesionesEscritas();
  inf.clases.reserve(escritas.size());
  std::vector<std::uint32_t> celdaDe(escritas.size(), kFuera);
  // Each class's group, teacher and room, numbered, for the grids.
  std::vector<std::size_t> deGrupo(escritas.size()), deProfesor(escritas.size()), deAula(escritas.size());
  bool sabado = false, domingo = false;
  for (std::size_t i = 0; i < escritas.size(); ++i) {
    const SesionEscrita& s = escritas[i];
    ClaseInforme& c = inf.clases.emplace_back();
    c.fila = s.fila;
    c.ocupacion = s.ocupacion;
    c.dia = s.dia;
    const std::size_t a = asignatura.numero(s.asignatura), g = grupo.numero(s.grupo),
                      p = profesor.numero(s.profesor), au = aula.numero(s.aula);
    c.asignatura = asignatura.utf8(a);
    c.nombreAsignatura = asignatura.nombre(a);
    c.grupo = grupo.utf8(g);
    c.nombreGrupo = grupo.nombre(g);
    c.profesor = profesor.utf8(p);
    c.nombreProfesor = profesor.nombre(p);
    c.aula = aula.utf8(au);
    c.nombreAula = aula.nombre(au);
    deGrupo[i] = g;
    deProfesor[i] = p;
    deAula[i] = au;
    auto periodo = periodoDeHora.find(s.hora);
    if (periodo != periodoDeHora.end()) c.periodo = periodo->second;
    const bool enCuadricula = s.dia >= 1 && s.dia <= 7 && periodo != periodoDeHora.end();
    if (enCuadricula)
      celdaDe[i] = static_cast<std::uint32_t>(static_cast<std::size_t>(s.dia - 1) * inf.periodos.size() + c.periodo);
    else inf.fueraDeCuadricula.push_back(i);
    sabado |= enCuadricula && s.dia == 6;
    domingo |= enCuadricula && s.dia == 7;
  }
  inf.dias = {1, 2, 3, 4, 5};
  if (sabado) inf.dias.push_back(6);
  if (domingo) inf.dias.push_back(7);

  inf.horariosGrupo =
      Horarios(inf, celdaDe, run.tabla(tables::GRUPOST), "DESCRIP", grupo, deGrupo, &inf.gruposSinClases);
  inf.horariosProfesor = Horarios(inf, celdaDe, run.tabla(tables::PROFT), "NOMBRE", profesor, deProfesor, nullptr);
  const auto horariosAula = Horarios(inf, celdaDe, run.tabla(tables::AULAT), "NOMBRE", aula, deAula, nullptr);
  Choques(inf, inf.horariosProfesor, "Profesor", inf.choques);
  Choques(inf, inf.horariosGrupo, "Grupo", inf.choques);
  Choques(inf, horariosAula, "Aula", inf.choques);
  return inf;
}

}  // namespace zi
