/*
 * Checks an ITACA document before a run and turns what it finds into sentences. Listas walks each
 * list of the direction once. It records each list's presence and size, collects the values
 * Windows-1252 lacks through BuscarPerdidos, and passes each lesson and occupation period to a
 * Recuento that fills the counts of the same Comprobacion. The Hallazgos functions read only that
 * filled Comprobacion, so they must run after Listas, and their call order is the order of the
 * findings. LineaPlantillas, CausaProbable and AvisarPerdidos reuse the same Comprobacion later.
 */
#include "run/comprobacion.h"

#include <algorithm>
#include <functional>
#include <map>

#include "plantillas/plantillas.h"
#include "text/Clipper.h"
#include "text/cp1252.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace {

// A list the runs read: its path, the attributes read from its elements, and
// what its absence costs, in words for the head of studies.
struct ListaLeida {
  // nombres is built from the member atributos, not from the moved-from parameter a. This works
  // because atributos is declared before nombres, so swapping those two fields would hand
  // AttrNames a moved-from vector.
  ListaLeida(std::string_view r, const char* d, std::vector<std::string_view> a, const char* s)
      : ruta(r), descripcion(d), atributos(std::move(a)), nombres(atributos), sinElla(s) {}
  std::string_view ruta;
  const char* descripcion;
  std::vector<std::string_view> atributos;
  xml::AttrNames nombres;  // the same, to read them in one pass
  const char* sinElla;     // follows "sin ella"; nullptr: its absence is only noted
};

// Places in ListasExportar() of the lists importar reads too, and of the
// lessons (whose attributes are in the order Recuento reads them).
constexpr std::size_t kListaPlantillas = 8, kListaPeriodos = 9, kListaSesiones = 10;

// Built once, on the first call. The order is fixed: kListaPlantillas, kListaPeriodos and
// kListaSesiones index into it (8 plantillas_horario, 9 sesiones_horario, 10 horarios_grupo). Each
// attribute list's order is the order of the values that Recuento and BuscarPerdidos receive.
const std::vector<ListaLeida>& ListasExportar() {
  namespace I = itaca;
  static const std::vector<ListaLeida> l = {
      {I::kDocentes, "la lista de docentes",
       {I::docente::apellido1, I::docente::apellido2, I::docente::nombre, I::docente::tipo_docente,
        I::docente::fecha_ingreso, I::docente::documento, I::docente::ensenanza, I::docente::email1,
        I::docente::email2},
       "no hay profesores: las clases y las tareas quedan sin profesor"},
      {I::kCursos, "la lista de cursos",
       {I::curso::codigo, I::curso::abreviatura, I::curso::padre, I::curso::ensenanza},
       "no hay cursos (CURSOST) y las asignaturas quedan sin nivel ni curso"},
      {I::kEnsenanzas, "la lista de enseñanzas", {I::ensenanza::ensenanza, I::ensenanza::abreviatura},
       "cursos y grupos quedan sin nivel"},
      {I::kCursosGrupo, "la lista de cursos de los grupos", {I::curso_grupo::grupo, I::curso_grupo::curso},
       "ninguna clase puede asignarse a su grupo"},
      {I::kGrupos, "la lista de grupos",
       {I::grupo::codigo, I::grupo::nombre, I::grupo::turno, I::grupo::ensenanza, I::grupo::tutor_ppal,
        I::grupo::tutor_sec},
       "no hay grupos ni asignaciones de clase"},
      {I::kContenidos, "la lista de contenidos",
       {I::contenido::codigo, I::contenido::curso, I::contenido::nombre_val, I::contenido::nombre_cas},
       "no hay asignaturas ni asignaciones de clase"},
      {I::kOcupaciones, "la lista de ocupaciones",
       {I::ocupacion::codigo, I::ocupacion::nombre_val, I::ocupacion::nombre_cas},
       "no hay tareas: los periodos de ocupación quedan sin código de tarea"},
      {I::kAulas, "la lista de aulas", {I::aula::codigo, I::aula::nombre}, "las clases quedan sin aula"},
      {I::kPlantillasHorario, "la lista de plantillas horarias",
       {I::plantilla_horario::codigo, I::plantilla_horario::descripcion_val, I::plantilla_horario::descripcion_cas,
        I::plantilla_horario::turno},
       "no hay plantilla que elegir y la tabla de tramos horarios (DIASHORAST) queda vacía"},
      {I::kSesionesHorario, "la lista de periodos de las plantillas",
       {I::sesion_horario::plantilla, I::sesion_horario::dia_semana, I::sesion_horario::sesion_orden,
        I::sesion_horario::hora_desde, I::sesion_horario::hora_hasta},
       "ninguna plantilla tiene periodos y la tabla de tramos horarios (DIASHORAST) queda vacía"},
      {I::kHorariosGrupo, "la lista de horarios de grupo",
       {I::horario_grupo::plantilla, I::horario_grupo::grupo, I::horario_grupo::curso, I::horario_grupo::contenido,
        I::horario_grupo::docente, I::horario_grupo::aula},
       nullptr},
      {I::kHorariosOcupaciones, "la lista de horarios de ocupaciones",
       {I::horario_ocupacion::ocupacion, I::horario_ocupacion::docente, I::horario_ocupacion::plantilla},
       "no hay tareas del profesorado en las asignaciones"},
  };
  return l;
}

const std::vector<ListaLeida>& ListasImportar() {
  // Import reads only the template list and its periods, copied from the export table so both
  // directions describe them alike. Listas walks its lessons separately, to count templates only.
  static const std::vector<ListaLeida> l = {ListasExportar()[kListaPlantillas], ListasExportar()[kListaPeriodos]};
  return l;
}

// "cursos_grupo" of "/centro/cursos_grupo/curso_grupo"; "/centro/cursos_grupo".
std::string_view Nombre(std::string_view ruta) {
  // Drops the element step, then keeps the last remaining step: "/centro/cursos_grupo/curso_grupo"
  // gives "/centro/cursos_grupo", then "cursos_grupo".
  ruta = ruta.substr(0, ruta.rfind('/'));
  return ruta.substr(ruta.rfind('/') + 1);
}
std::string_view Contenedor(std::string_view ruta) { return ruta.substr(0, ruta.rfind('/')); }
std::string_view Elemento(std::string_view ruta) { return ruta.substr(ruta.rfind('/') + 1); }

// Whether the UTF-8 text holds a character that Windows-1252 lacks.
bool FueraDe1252(std::string_view s) {
  // ASCII bytes always map, so only multibyte characters are decoded. That branch relies on
  // nextUtf8 moving i past the character it reads; otherwise the loop would not advance.
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (text::unicodeToCp1252(text::nextUtf8(s, i)) < 0) return true;
  }
  return false;
}

// What the check counts of the timetables while it walks them: the lessons
// and occupation periods of the chosen template, and the templates lessons
// name.
class Recuento {
 public:
  // The template list is indexed first, so c.plantillas starts in plantillas_horario order with
  // enLista true, and a code listed twice keeps its first place. The chosen code is Windows-1252,
  // like the keys of indice_; only its copy in c.plantilla is UTF-8.
  Recuento(const xml::Document& doc, std::string_view plantilla, Comprobacion& c) : plantilla_(plantilla), c_(c) {
    c.plantilla = text::cp1252ToUtf8(plantilla);
    const CatalogoPlantillas cat(doc);
    for (const auto& codigo : cat.codigos())
      if (indice_.emplace(codigo, c.plantillas.size()).second)
        c.plantillas.push_back({text::cp1252ToUtf8(codigo), 0, true});
    c.periodos = cat.lineasPeriodos(plantilla).size();
    // Lesson counters follow v[1..5] in sesion, with plantilla last at index 5. The occupation
    // counters are docente, then ocupacion.
    c.atributosSesion = {{"grupo"}, {"curso"}, {"contenido"}, {"docente"}, {"aula"}, {"plantilla"}};
    c.atributosOcupacion = {{"docente"}, {"ocupacion"}};
  }
  // A lesson: plantilla, grupo, curso, contenido, docente, aula.
  void sesion(const std::string_view* v) {
    ++c_.sesionesTotal;
    // The reference points into codigo_, which the next Codigo call overwrites.
    const std::string& codigo = Codigo(v[0]);
    if (!codigo.empty()) {
      ++c_.atributosSesion[5].con;
      auto [it, nueva] = indice_.emplace(codigo, c_.plantillas.size());
      if (nueva) c_.plantillas.push_back({text::cp1252ToUtf8(codigo), 0, false});
      ++c_.plantillas[it->second].sesiones;
    }
    // Compares trimmed Windows-1252 codes. With an empty chosen code, lessons without a plantilla
    // attribute count as the chosen template's lessons, which is why HallazgosSesiones reports
    // missing plantilla only when a template is chosen.
    if (codigo != plantilla_) return;
    ++c_.sesiones;
    // v[1..5] are grupo, curso, contenido, docente and aula, added into atributosSesion[0..4].
    // These counts cover only the chosen template's lessons.
    for (std::size_t i = 1; i < 6; ++i) c_.atributosSesion[i - 1].con += ConValor(v[i]);
  }
  // An occupation period: ocupacion, docente, plantilla.
  void ocupacion(const std::string_view* v) {
    // v follows the kHorariosOcupaciones order (ocupacion, docente, plantilla), so the crossed
    // indices below put docente in [0] and ocupacion in [1].
    if (Codigo(v[2]) != plantilla_) return;
    ++c_.periodosOcupacion;
    c_.atributosOcupacion[0].con += ConValor(v[1]);
    c_.atributosOcupacion[1].con += ConValor(v[0]);
  }

 private:
  // An empty value, or one of spaces only, counts as having no value. The bool adds as 0 or 1.
  static bool ConValor(std::string_view v) { return v.find_first_not_of(' ') != std::string_view::npos; }
  // A template code as the runs read it: Windows-1252, trimmed.
  const std::string& Codigo(std::string_view utf8) {
    text::utf8ToCp1252(utf8, codigo_);
    QuitarBlancosEn(codigo_);
    return codigo_;
  }
  std::string_view plantilla_;
  Comprobacion& c_;
  std::map<std::string, std::size_t> indice_;  // Windows-1252 code -> place in c.plantillas
  std::string codigo_;
};

// valores and atributos are parallel. elemento is called only for a value with a lost character,
// so the label is built only then. guardado is the value taken to Windows-1252, trimmed and
// brought back to UTF-8.
void BuscarPerdidos(const std::string_view* valores, const std::vector<std::string_view>& atributos,
                    const std::function<std::string()>& elemento, std::vector<ValorPerdido>& perdidos) {
  for (std::size_t i = 0; i < atributos.size(); ++i) {
    if (!FueraDe1252(valores[i])) continue;
    perdidos.push_back({elemento(), std::string(atributos[i]), std::string(valores[i]),
                        text::cp1252ToUtf8(QuitarBlancos(text::utf8ToCp1252(valores[i])))});
  }
}

// Walks the lists, each once: their presence and size, the values
// Windows-1252 lacks, and what Recuento counts; then the lessons, when the
// direction does not read them, for their templates alone.
void Listas(const xml::Document& doc, const std::vector<ListaLeida>& leidas, std::string_view plantilla,
            Comprobacion& c) {
  // One Recuento serves the whole walk. Its constructor fills the template list and the counters,
  // and its indice_ carries over from one list to the next.
  Recuento recuento(doc, plantilla, c);
  std::vector<std::string_view> v;
  bool sesiones = false;
  for (const auto& l : leidas) {
    // presente asks only whether the container element exists. A list that is present but empty
    // has presente true and elementos 0, and HallazgosListas words that case differently.
    ListaComprobada lc{std::string(Nombre(l.ruta)), l.descripcion, doc.selectFirst(Contenedor(l.ruta)).valid(), 0};
    const std::string elemento(Elemento(l.ruta));
    const bool esSesion = l.ruta == itaca::kHorariosGrupo, esOcupacion = l.ruta == itaca::kHorariosOcupaciones;
    sesiones |= esSesion;
    v.assign(l.atributos.size(), {});
    doc.forEach(l.ruta, [&](const xml::Element& e) {
      ++lc.elementos;
      e.attrsUtf8(l.nombres, v.data());
      // lc.elementos already counts this element, so labels start at 1: the third docente is
      // "docente 3".
      BuscarPerdidos(v.data(), l.atributos, [&] { return elemento + " " + std::to_string(lc.elementos); }, c.perdidos);
      if (esSesion) recuento.sesion(v.data());
      else if (esOcupacion) recuento.ocupacion(v.data());
    });
    c.listas.push_back(std::move(lc));
  }
  // Import lists have no horarios_grupo, so its lessons are walked here without a list entry or a
  // lost-value check, only so Recuento can count templates. Occupation periods are not walked, so
  // their counts stay at zero.
  if (sesiones) return;
  const ListaLeida& l = ListasExportar()[kListaSesiones];
  v.assign(l.atributos.size(), {});
  doc.forEach(l.ruta, [&](const xml::Element& e) {
    e.attrsUtf8(l.nombres, v.data());
    recuento.sesion(v.data());
  });
}

// Whole or part: (5, 5, "sesiones") gives "Las 5 sesiones"; (3, 5, "sesiones") gives "3 de las 5
// sesiones".
std::string Cuantas(std::size_t n, std::size_t de, const std::string& que) {
  if (n == de) return (de == 1 ? "La " : "Las ") + std::to_string(de) + " " + que;
  return std::to_string(n) + " de las " + std::to_string(de) + " " + que;
}

// The findings about lists and templates both directions share.
void HallazgosPlantilla(const Comprobacion& c, std::vector<std::string>& h) {
  if (c.elementos("plantillas_horario") == 0) return;  // said with the lists
  // A chosen template without periods is reported only when sesiones_horario has elements. An
  // empty or absent period list is left to HallazgosListas.
  if (c.plantilla.empty()) {
    h.push_back("No se ha elegido plantilla horaria: la tabla de tramos horarios (DIASHORAST) quedaría vacía.");
  } else if (c.periodos == 0 && c.elementos("sesiones_horario") > 0) {
    h.push_back("La plantilla " + NombrePlantilla(c.plantilla) +
                " no tiene periodos del lunes en la lista de periodos (sesiones_horario): la tabla de tramos "
                "horarios (DIASHORAST) quedaría vacía.");
  }
}

void HallazgosListas(const Comprobacion& c, const std::vector<ListaLeida>& leidas, std::vector<std::string>& h) {
  for (std::size_t i = 0; i < leidas.size(); ++i) {
    // c.listas[i] matches leidas[i] because Listas pushes one entry per list in the same order,
    // and nothing is pushed before it.
    const ListaComprobada& l = c.listas[i];
    if (l.elementos > 0) continue;
    // Every descripcion begins with "la ". substr(3) drops it so a capital "La " can lead: "La
    // lista de aulas (aulas) está vacía".
    std::string s = l.presente ? "La " + l.descripcion.substr(3) + " (" + l.nombre + ") está vacía"
                               : "El fichero no contiene " + l.descripcion + " (" + l.nombre + ")";
    // horarios_grupo is the only list with a null sinElla, so it gets its own sentence about the
    // default assignments.
    if (leidas[i].sinElla) s += std::string(": sin ella ") + leidas[i].sinElla;
    else if (l.nombre == "horarios_grupo")
      s += ": se escriben las asignaciones por omisión (4 horas, sin profesor ni aula) de cada asignatura "
           "con cada grupo de su curso";
    h.push_back(s + ".");
  }
}

void HallazgosSesiones(const Comprobacion& c, std::vector<std::string>& h) {
  if (c.sesionesTotal == 0) return;
  const std::string de = "sesiones de la plantilla " + NombrePlantilla(c.plantilla);
  // With no lesson of the chosen template, each attribute finding below would say "Ninguna de las
  // 0". Instead, the templates that do have lessons are named and the function ends.
  if (c.sesiones == 0) {
    std::string s = "Ninguna de las " + std::to_string(c.sesionesTotal) + " sesiones del fichero (horarios_grupo) es "
                    "de la plantilla " + NombrePlantilla(c.plantilla);
    std::string otras;
    for (const auto& p : c.plantillas)
      if (p.sesiones > 0) otras += (otras.empty() ? "" : ", ") + p.codigo + " (" + std::to_string(p.sesiones) + ")";
    if (!otras.empty()) s += ": son de " + otras;
    h.push_back(s + ".");
    return;
  }
  // Among equals, mejorOtra keeps the first. A template is named only if it has more lessons than
  // the chosen one.
  if (const PlantillaContada* otra = c.mejorOtra(); otra && otra->sesiones > c.sesiones)
    h.push_back(Cuantas(otra->sesiones, c.sesionesTotal, "sesiones del fichero") + " son de la plantilla " +
                otra->codigo + ", no de la elegida (" + std::to_string(c.sesiones) +
                "): solo cuentan las de la elegida.");
  // atributosSesion[5] counts plantilla over all lessons. With no template chosen, lessons without
  // one already count as the chosen template's, so they are not reported then.
  if (const std::size_t sin = c.sesionesTotal - c.atributosSesion[5].con; sin > 0 && !c.plantilla.empty())
    h.push_back(Cuantas(sin, c.sesionesTotal, "sesiones del fichero") +
                " no llevan plantilla: no son de ninguna plantilla y no cuentan.");
  for (const char* a : {"grupo", "curso", "contenido"}) {
    const std::size_t con = c.conAtributo(a);
    // con equals c.sesiones when every lesson of the chosen template carries the attribute. The
    // wording changes when none does.
    if (con == c.sesiones) continue;
    h.push_back(con == 0 ? "Ninguna de las " + std::to_string(c.sesiones) + " " + de + " lleva " + a +
                               " (atributo " + a + " de horario_grupo): sin él ninguna encuentra su asignación."
                         : Cuantas(c.sesiones - con, c.sesiones, de) + " no llevan " + a + " (atributo " + a +
                               " de horario_grupo): sin él no encuentran su asignación.");
  }
  // Lessons missing docente are reported only when all of them lack it.
  if (c.conAtributo("docente") == 0)
    h.push_back("Ninguna de las " + std::to_string(c.sesiones) + " " + de +
                " lleva docente: las clases quedan sin profesor.");
  // One period reads in the singular and more in the plural. The phrase goes unused when there are
  // none.
  const std::string periodos = c.periodosOcupacion == 1
                                   ? std::string("El periodo de ocupación de la plantilla no lleva ")
                                   : "Ninguno de los " + std::to_string(c.periodosOcupacion) +
                                         " periodos de ocupación de la plantilla lleva ";
  if (c.periodosOcupacion > 0 && c.atributosOcupacion[0].con == 0)
    h.push_back(periodos + "docente: las tareas quedan sin profesor.");
  if (c.periodosOcupacion > 0 && c.atributosOcupacion[1].con == 0)
    h.push_back(periodos + "ocupacion: las tareas quedan sin código.");
}

void HallazgoPerdidos(const Comprobacion& c, std::vector<std::string>& h) {
  if (c.perdidos.empty()) return;
  h.push_back(std::to_string(c.perdidos.size()) +
              (c.perdidos.size() == 1 ? " valor tiene" : " valores tienen") +
              " caracteres que Windows-1252 no tiene: se guardan con \"?\" en su lugar (los avisos dicen cuáles).");
}

}  // namespace

const ListaComprobada* Comprobacion::lista(std::string_view nombre) const {
  for (const auto& l : listas)
    if (l.nombre == nombre) return &l;
  return nullptr;
}

std::size_t Comprobacion::elementos(std::string_view nombre) const {
  const ListaComprobada* l = lista(nombre);
  return l ? l->elementos : 0;
}

std::size_t Comprobacion::conAtributo(std::string_view nombre) const {
  for (const auto& a : atributosSesion)
    if (a.nombre == nombre) return a.con;
  return 0;
}

// p.codigo and plantilla are both UTF-8 here. The strict greater-than keeps the first of equals,
// so listed templates win ties over codes that only lessons name.
const PlantillaContada* Comprobacion::mejorOtra(bool deLaLista) const {
  const PlantillaContada* mejor = nullptr;
  for (const auto& p : plantillas)
    if (p.codigo != plantilla && p.sesiones > 0 && (p.enLista || !deLaLista) && (!mejor || p.sesiones > mejor->sesiones))
      mejor = &p;
  return mejor;
}

Comprobacion ComprobarExportar(const xml::Document& doc, std::string_view plantilla) {
  Comprobacion c;
  c.exportar = true;
  Listas(doc, ListasExportar(), plantilla, c);
  // Findings accumulate in call order: template, lists, lessons, lost values.
  HallazgosPlantilla(c, c.hallazgos);
  HallazgosListas(c, ListasExportar(), c.hallazgos);
  HallazgosSesiones(c, c.hallazgos);
  HallazgoPerdidos(c, c.hallazgos);
  return c;
}

Comprobacion ComprobarImportar(const xml::Document& doc, std::string_view plantilla) {
  Comprobacion c;
  c.exportar = false;
  // The root's fields go back into the new file.
  namespace C = itaca::centro;
  // The root's attributes are checked first, so their lost values head c.perdidos under the root
  // element's name. v holds one value per name in raiz.
  static const std::vector<std::string_view> raiz{C::codigo, C::denominacion, C::curso, C::version};
  static const xml::AttrNames nombres(raiz);
  std::string_view v[4];
  doc.root().attrsUtf8(nombres, v);
  BuscarPerdidos(v, raiz, [] { return std::string(itaca::element::centro); }, c.perdidos);
  Listas(doc, ListasImportar(), plantilla, c);
  // Import runs no HallazgosSesiones, because it reads lessons only to count templates.
  HallazgosPlantilla(c, c.hallazgos);
  HallazgosListas(c, ListasImportar(), c.hallazgos);
  HallazgoPerdidos(c, c.hallazgos);
  return c;
}

std::string LineaPlantillas(const Comprobacion& c, std::string_view opcion) {
  auto sesiones = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " sesión" : " sesiones"); };
  std::string s = c.plantilla.empty() ? std::string("Sin plantilla horaria")
                                      : "Sesiones de la plantilla: " + std::to_string(c.sesiones) +
                                            "; periodos por día: " + std::to_string(c.periodos);
  std::string otras;
  // Every template other than the chosen one is listed, including those with no lessons.
  for (const auto& p : c.plantillas)
    if (p.codigo != c.plantilla) otras += (otras.empty() ? "" : ", ") + p.codigo + " (" + sesiones(p.sesiones) + ")";
  if (!otras.empty()) s += std::string(c.plantilla.empty() ? ". En" : ". También en") + " el fichero: " + otras;
  // Only a template from plantillas_horario is suggested, and only if it has more lessons than the
  // chosen one. For example, chosen 60 with 60 lessons and 30 with 365 adds "; use <opcion> 30".
  if (const PlantillaContada* otra = c.mejorOtra(true); otra && !opcion.empty() && otra->sesiones > c.sesiones)
    s += "; use " + std::string(opcion) + " " + otra->codigo;
  return s;
}

std::string NombrePlantilla(std::string_view codigo) {
  return codigo.empty() ? std::string("(ninguna)") : std::string(codigo);
}

void AvisarPerdidos(Avisos& avisos, const Comprobacion& c) {
  for (const auto& p : c.perdidos)
    avisos.addUtf8(TipoAviso::CaracteresPerdidos,
                   {{"elemento", p.elemento}, {"atributo", p.atributo}, {"original", p.original},
                    {"guardado", p.guardado}},
                   "El valor tiene caracteres que Windows-1252 no tiene: se guarda con \"?\" en su lugar.");
}

std::string CausaProbable(const Comprobacion& c, std::size_t sinAsignacion, std::size_t soloForma) {
  // The first of these lists found absent or empty is the cause. Without any one of them, lessons
  // cannot reach an assignment.
  for (const char* l : {"grupos", "cursos_grupo", "contenidos"}) {
    const ListaComprobada* lista = c.lista(l);
    if (lista && lista->elementos == 0)
      return (lista->presente ? "la " + lista->descripcion.substr(3) + " (" + lista->nombre + ") está vacía"
                              : "el fichero no contiene " + lista->descripcion + " (" + lista->nombre + ")");
  }
  for (const char* a : {"curso", "grupo", "contenido"}) {
    // std::min keeps the unsigned subtraction from wrapping.
    const std::size_t sin = c.sesiones - std::min(c.sesiones, c.conAtributo(a));
    // An attribute is named when its missing count exceeds half the unassigned lessons, or covers
    // all of them. With 10 unassigned, 6 missing curso is named (12 > 10), but 4 is not.
    if (sin * 2 > sinAsignacion || (sin > 0 && sin >= sinAsignacion))
      return (sin == c.sesiones ? std::string("ninguna lleva ") + a
                                : std::to_string(sin) + " no llevan " + a) +
             " (atributo " + a + " de horario_grupo)";
  }
  // Differences in case or blanks are named when they explain at least half: 5 of 10 is enough (10
  // >= 10).
  if (soloForma > 0 && soloForma * 2 >= sinAsignacion)
    return std::to_string(soloForma) + " tienen códigos de grupo, curso o contenido que solo difieren en "
           "mayúsculas o blancos de los de una asignación";
  return "su contenido no es del curso de su grupo, o el grupo o el contenido no están en el fichero";
}

namespace {
std::string MensajeVacio(const std::vector<std::string>& causas) {
  // Each cause follows the first line on its own line, after "  - ".
  std::string s = "No se ha cambiado nada: el resultado quedaría vacío.";
  for (const auto& c : causas) s += "\n  - " + c;
  return s;
}
}  // namespace

std::string SinPeriodos(const std::string& plantilla) {
  return "La plantilla " + plantilla + " no tiene periodos del lunes en el fichero (sesiones_horario): DIASHORAST "
         "quedaría vacía";
}

// The base class is built before causas_, so MensajeVacio reads causas before it is moved into the
// member.
ResultadoVacio::ResultadoVacio(std::vector<std::string> causas)
    : RunError(MensajeVacio(causas)), causas_(std::move(causas)) {}

}  // namespace zi
