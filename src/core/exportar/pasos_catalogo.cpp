// Steps one to five: teachers, courses and groups, subjects, occupations and
// rooms. Each rebuilds its table from one or more lists of the document.
#include <unordered_map>

#include "exportar/codigos.h"
#include "exportar/exportar_run.h"
#include "tables/working_tables.h"
#include "text/Clipper.h"
#include "text/cp1252.h"
#include "xml/itaca_paths.h"

namespace zi {
namespace {

using Datos = std::vector<std::pair<std::string, std::string>>;

// An attribute as the steps use it: trimmed of blanks.

std::string primera(const std::string& s) { return Izquierda(s, 1); }

// Long code of a subject or task name: the first ten characters of a short
// name, the first character and the initials of a long one; only a..z raised.
std::string CodigoLargo(const std::string& nombre) {
  // Names of up to eleven characters keep their first ten, so an eleven-character name loses its
  // last character. Longer names become their first character followed by the initials of the
  // words.
  std::string c = nombre.size() <= 11 ? Izquierda(nombre, 10) : primera(nombre) + Iniciales(nombre, " ");
  return text::upperAscii(c);
}

// First match of a key in document order: later duplicates do not replace it.
using PrimeraCoincidencia = std::unordered_map<std::string, std::string>;

}  // namespace

// Rebuilds PROFT from the teachers' list, one row per element in document order. The code is the
// first letters of the two surnames and the name. The later steps find teachers by DNI, and the
// tutors of ImportarCursosGrupos are found that way too, so this step runs before them.
void ExportarRun::ImportarDocentes() {
  namespace D = itaca::docente;
  crear(tables::PROFT);
  dbf::Table& t = tabla(tables::PROFT);
  CodigosDados dados(true);
  for (const auto& e : DocXML.select(itaca::kDocentes)) {
    const std::string ap1 = e.trimmedAttr(D::apellido1), ap2 = e.trimmedAttr(D::apellido2),
                      nom = e.trimmedAttr(D::nombre);
    const std::string nombre = ap1 + " " + ap2 + ", " + nom;
    // The start date is kept only for teachers of type "D"; every other type gets a blank
    // F_TOMAPOS.
    const std::string fecha = e.trimmedAttr(D::tipo_docente) == "D" ? e.trimmedAttr(D::fecha_ingreso) : "";
    // The first email is used, and the second one only when the first is blank.
    std::string email = e.trimmedAttr(D::email1);
    if (email.empty()) email = e.trimmedAttr(D::email2);
    std::string codigo = primera(ap1) + primera(ap2) + primera(nom);
    // On a clash, dados hands out a free code built from the initials. The initials are at most
    // three characters, so Izquierda keeps them whole.
    if (dados.contiene(codigo)) codigo = dados.primeroLibre(Izquierda(codigo, 3));
    // Every code is added, the first one too, so that a later teacher with the same initials is
    // moved off it.
    dados.add(codigo);
    dbf::RecNo r = t.append();
    t.setText(r, "ABREV", codigo);
    t.setText(r, "NOMBRE", nombre);
    t.setText(r, "EMAIL", email);
    t.setText(r, "DNI", e.trimmedAttr(D::documento));
    t.setText(r, "F_TOMAPOS", fecha);
    t.setText(r, "ENSENANZA", e.trimmedAttr(D::ensenanza));
  }
}

// Reads PROFT to find each group's tutor, so ImportarDocentes must already have filled it.
void ExportarRun::ImportarCursosGrupos() {
  crear(tables::CURSOST);
  crear(tables::GRUPOST);
  dbf::Table& cursos = tabla(tables::CURSOST);
  dbf::Table& grupos = tabla(tables::GRUPOST);
  dbf::Table& profes = tabla(tables::PROFT);

  // emplace keeps the first abbreviation of each teaching branch; later duplicates in the list are
  // ignored.
  PrimeraCoincidencia nivelDe;  // teaching branch -> its short name
  for (const auto& e : DocXML.select(itaca::kEnsenanzas))
    nivelDe.emplace(e.trimmedAttr(itaca::ensenanza::ensenanza), e.trimmedAttr(itaca::ensenanza::abreviatura));
  auto nivel = [&](const std::string& ensenanza) {
    auto it = nivelDe.find(ensenanza);
    return it == nivelDe.end() ? std::string() : it->second;
  };

  namespace C = itaca::curso;
  for (const auto& e : DocXML.select(itaca::kCursos)) {
    const std::string abreviatura = e.trimmedAttr(C::abreviatura);
    const bool cifra = !abreviatura.empty() && abreviatura[0] >= '0' && abreviatura[0] <= '9';
    // A course with a parent is always taken. A course without one is taken only when its
    // abbreviation starts with a digit: "1ESO" is taken, "ESO" is skipped with a warning.
    if (e.trimmedAttr(C::padre).empty() && !cifra) {
      avisos_.add(TipoAviso::CursoSinDigito, {{"curso", e.trimmedAttr(C::codigo)}, {"abreviatura", abreviatura}},
                  "Un curso sin curso padre cuya abreviatura no empieza por una cifra no se toma.");
      continue;
    }
    dbf::RecNo r = cursos.append();
    // ABREV keeps the first three characters of the abbreviation, and CURSO keeps its first
    // character, the leading digit for parentless courses.
    cursos.setText(r, "ABREV", Izquierda(abreviatura, 3));
    cursos.setText(r, "TURNO", TurnoSel);
    cursos.setText(r, "NIVEL", nivel(e.trimmedAttr(C::ensenanza)));
    cursos.setText(r, "CURSO", primera(abreviatura));
    cursos.setText(r, "CLAVE", e.trimmedAttr(C::codigo));
    cursos.setText(r, "ESTUD", abreviatura);
  }

  // Maps each group key to its course key; a group that is listed twice keeps its first course.
  PrimeraCoincidencia cursoDeGrupo;
  for (const auto& e : DocXML.select(itaca::kCursosGrupo))
    cursoDeGrupo.emplace(e.trimmedAttr(itaca::curso_grupo::grupo), e.trimmedAttr(itaca::curso_grupo::curso));

  namespace G = itaca::grupo;
  CodigosDados dados(true);
  for (const auto& e : DocXML.select(itaca::kGrupos)) {
    const std::string clave = e.trimmedAttr(G::codigo);
    const std::string ensenanza = e.trimmedAttr(G::ensenanza);
    auto cg = cursoDeGrupo.find(clave);
    std::string tutor = e.trimmedAttr(G::tutor_ppal);
    // The main tutor is used, or the secondary one when the main one is blank. A blank tutor gives
    // no warning and no TUTOR.
    if (tutor.empty()) tutor = e.trimmedAttr(G::tutor_sec);
    std::string abrevTutor;
    if (auto p = profes.locate("DNI", tutor)) {
      abrevTutor = profes.getText(*p, "ABREV");
    } else if (!tutor.empty()) {
      avisos_.add(TipoAviso::TutorNoEncontrado, {{"grupo", clave}, {"tutor", tutor}},
                  "El tutor del grupo no está entre los docentes: el grupo queda sin tutor.");
    }

    std::string codigo = clave;
    // A repeated key gets a free code from dados, based on its first nine characters when it is
    // ten or longer. A code still longer than ten then keeps its first eight and last two
    // characters: "ABCDEFGHIJKL" becomes "ABCDEFGHKL".
    if (dados.contiene(codigo)) codigo = dados.primeroLibre(codigo.size() >= 10 ? Izquierda(codigo, 9) : codigo);
    if (codigo.size() > 10) codigo = Izquierda(codigo, 8) + Derecha(codigo, 2);
    dados.add(codigo);

    dbf::RecNo r = grupos.append();
    grupos.setText(r, "ABREV", codigo);
    grupos.setText(r, "TURNO", e.trimmedAttr(G::turno));
    grupos.setText(r, "NIVEL", nivel(ensenanza));
    // CURSO is the key's first character and GRUPO its last.
    grupos.setText(r, "CURSO", primera(clave));
    grupos.setText(r, "GRUPO", Derecha(clave, 1));
    grupos.setText(r, "DESCRIP", e.trimmedAttr(G::nombre));
    grupos.setText(r, "MARCO", "0");
    grupos.setText(r, "CLAVE", clave);
    // GenerarAsignaciones collects the groups of a course by this field. A group left blank here
    // belongs to no content's course and gets no default assignments.
    grupos.setText(r, "CLAVECURSO", cg == cursoDeGrupo.end() ? std::string() : cg->second);
    grupos.setText(r, "ENSENANZA", ensenanza);
    grupos.setText(r, "TUTOR", abrevTutor);
  }
}

// Fills ASIGNOMT with one subject per content code and needs CURSOST for level and course. It
// fills CodigosUsados, NombresUsados and ContenidosUsados, which ImportarOcupaciones reads and
// then clears, so this step must come first.
void ExportarRun::ImportarContenidos() {
  namespace C = itaca::contenido;
  crear(tables::ASIGNOMT);
  dbf::Table& asig = tabla(tables::ASIGNOMT);
  dbf::Table& cursos = tabla(tables::CURSOST);
  const bool valenciano = ComboBoxValCast == kValencia;
  // Thousands of contents: their attributes read in one pass, the fields
  // named once.
  const xml::AttrNames nombres{C::codigo, C::curso, valenciano ? C::nombre_val : C::nombre_cas};
  std::string valores[3];
  const int nivelDe = cursos.requireField("NIVEL"), cursoDe = cursos.requireField("CURSO");
  const int cod = asig.requireField("COD"), codlargo = asig.requireField("CODLARGO"),
            nombreDe = asig.requireField("NOMBRE"), estarea = asig.requireField("ESTAREA"),
            denivel = asig.requireField("DENIVEL"), decurso = asig.requireField("DECURSO"),
            abrevItaca = asig.requireField("ABREV_ITACA");
  DocXML.forEach(itaca::kContenidos, [&](const xml::Element& e) {
    e.attrs(nombres, valores);
    for (auto& v : valores) QuitarBlancosEn(v);
    const std::string& c = valores[0];
    std::string nivel, curso;
    // Level and course come from the CURSOST row whose CLAVE is the content's course; when there
    // is none, both stay blank.
    if (auto r = cursos.locate("CLAVE", valores[1])) {
      nivel = cursos.getText(*r, nivelDe);
      curso = cursos.getText(*r, cursoDe);
    }
    const std::string& nombre = valores[2];
    // Every name is recorded, even when the content is refused below, so that an occupation with
    // the same name is refused later.
    NombresUsados.insert(nombre);
    if (!ContenidosUsados.count(c)) {
      // Codes over ten characters keep their first eight and last two characters. Two long codes
      // that share those characters clash on the same short code.
      const std::string corto = c.size() > 10 ? Izquierda(c, 8) + Derecha(c, 2) : c;
      if (CodigosUsados.count(corto)) {
        avisos_.add(TipoAviso::ContenidoCodigoOcupado, {{"contenido", c}, {"nombre", nombre}, {"código", corto}},
                    "Su código corto ya lo tiene otra asignatura: el contenido no entra en ASIGNOMT.");
        // The refused code is not added to ContenidosUsados, so each later element with that code
        // tries again and warns again.
        return;
      }
      CodigosUsados.insert(corto);
      ContenidosUsados.insert(c);
      dbf::RecNo r = asig.append();
      asig.setText(r, cod, corto);
      asig.setText(r, codlargo, CodigoLargo(nombre));
      asig.setText(r, nombreDe, nombre);
      asig.setLogical(r, estarea, false);
      asig.setText(r, denivel, nivel);
      asig.setText(r, decurso, curso);
      asig.setText(r, abrevItaca, c);
    } else if (auto r = asig.locate("ABREV_ITACA", c)) {
      // The same content in another course: level and course number are kept
      // only while every element agrees on them.
      if (asig.getText(*r, denivel) != nivel) asig.setText(*r, denivel, "");
      if (asig.getText(*r, decurso) != curso) asig.setText(*r, decurso, "");
    }
  });
}

// Appends the occupations to the ASIGNOMT built by ImportarContenidos, marked as tasks, and checks
// them against that step's names and codes.
void ExportarRun::ImportarOcupaciones() {
  namespace O = itaca::ocupacion;
  dbf::Table& asig = tabla(tables::ASIGNOMT);
  const bool valenciano = ComboBoxValCast == kValencia;
  for (const auto& e : DocXML.select(itaca::kOcupaciones)) {
    const std::string c = e.trimmedAttr(O::codigo);
    const std::string nombre = e.trimmedAttr(valenciano ? O::nombre_val : O::nombre_cas);
    // The task code is an asterisk plus the last three characters of the code: "12479" gives
    // "*479".
    std::string tarea = "*" + Derecha(c, 3);
    // An occupation whose name is already used is skipped before it takes any code.
    if (NombresUsados.count(nombre)) {
      avisos_.add(TipoAviso::OcupacionNombreRepetido, {{"ocupación", c}, {"nombre", nombre}},
                  "Ya hay una asignatura u ocupación con ese nombre: la ocupación no entra como tarea.");
      continue;
    }
    NombresUsados.insert(nombre);
    if (CodigosUsados.count(tarea)) {
      const std::string base = Izquierda(tarea, 3);
      std::string libre;
      // The first three characters are kept and the fourth is tried from 'A' up through every byte
      // value to 0xFF, so "*479" taken leads to "*47A", then "*47B" and so on, until one is free.
      for (int letra = 'A'; letra <= 0xFF && libre.empty(); ++letra) {
        std::string candidato = base + static_cast<char>(letra);
        if (!CodigosUsados.count(candidato)) libre = candidato;
      }
      if (libre.empty()) {
        avisos_.add(TipoAviso::OcupacionSinCodigoLibre, {{"ocupación", c}, {"nombre", nombre}},
                    "No queda ningún código de tarea libre con la base " + text::cp1252ToUtf8(base) + ".");
        continue;
      }
      tarea = libre;
    }
    CodigosUsados.insert(tarea);
    dbf::RecNo r = asig.append();
    asig.setText(r, "COD", tarea);
    asig.setText(r, "CODLARGO", CodigoLargo(nombre));
    asig.setText(r, "NOMBRE", nombre);
    asig.setText(r, "CODTAREA", c);
    asig.setLogical(r, "ESTAREA", true);
    asig.setText(r, "ABREV_ITACA", c);
  }
  // These sets serve only steps three and four, and no later step reads them.
  CodigosUsados.clear();
  NombresUsados.clear();
  ContenidosUsados.clear();
}

// Rebuilds AULAT from the rooms' list; ImportarHorariosGrupo later finds rooms by ABREV_ITACA.
void ExportarRun::ImportarAulas() {
  namespace A = itaca::aula;
  crear(tables::AULAT);
  dbf::Table& t = tabla(tables::AULAT);
  CodigosDados dados(true);
  for (const auto& e : DocXML.select(itaca::kAulas)) {
    const std::string nombre = e.trimmedAttr(A::nombre);
    const std::string itaca = e.trimmedAttr(A::codigo);
    // The ITACA code is the room's code, or the first four characters of its name when the ITACA
    // code is blank.
    std::string codigo = itaca.empty() ? Izquierda(nombre, 4) : itaca;
    if (dados.contiene(codigo)) codigo = dados.primeroLibre(codigo.size() > 10 ? Izquierda(codigo, 9) : codigo);
    // A code still over ten characters, one that had no clash, is replaced by a free code from
    // dados based on its first eight characters.
    if (codigo.size() > 10) codigo = dados.primeroLibre(Izquierda(codigo, 8));
    dados.add(codigo);
    dbf::RecNo r = t.append();
    t.setText(r, "ABREV", codigo);
    t.setText(r, "NOMBRE", nombre);
    // The ITACA code is kept as read, blank when the document has none, even when ABREV was
    // derived from the name.
    t.setText(r, "ABREV_ITACA", itaca);
  }
}

}  // namespace zi
