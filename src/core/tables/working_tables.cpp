/*
 * Holds the field layout of each working table the tool builds, keyed by table name, and derives
 * from it new empty tables, the order of a full run and the paths of a table's file and of the
 * index beside it. fieldsOf is the one lookup, and newTable goes through it, so a name outside the
 * seven throws before any table is made.
 */
#include "tables/working_tables.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "io/atomic_file.h"

namespace zi::tables {

std::filesystem::path DirectorioTrabajo() {
#ifdef _WIN32
  return std::filesystem::path("C:\\ZTEMP");
#else
  // An empty ZTEMP counts as unset and falls through to the home directory.
  if (const char* z = std::getenv("ZTEMP"); z && *z) return std::filesystem::path(z);
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / "ZTEMP";
#endif
}
namespace {

using dbf::FieldDef;
using dbf::FieldType;

// Shorthands for the four field types; only Float takes decimals, and Logical is always one byte
// wide.
FieldDef C(const char* n, int w) { return {n, FieldType::Text, w, 0}; }
FieldDef L(const char* n) { return {n, FieldType::Logical, 1, 0}; }
FieldDef F(const char* n) { return {n, FieldType::Float, kFloatWidth, kFloatDecimals}; }
FieldDef I(const char* n) { return {n, FieldType::Integer, kIntegerWidth, 0}; }

const std::map<std::string, std::vector<FieldDef>>& all() {
  // Built once, on the first call, and shared by every later lookup; a std::map keeps its keys
  // sorted, so run order comes from builtTables and not from this map.
  static const std::map<std::string, std::vector<FieldDef>> m = {
      {ASIGNOMT,
       {C("COD", 10), C("CODLARGO", 10), C("NOMBRE", 80), C("MATERIA", 8), C("CODTAREA", 12), L("ESTAREA"),
        C("DENIVEL", 5), C("DECURSO", 3), C("ABREV_ITACA", 20)}},
      {PROFT,
       {C("ABREV", 10), C("NOMBRE", 80), C("DEPART", 40), C("EMAIL", 100), C("DNI", 14), C("X_EMPLEADO", 10),
        C("F_TOMAPOS", 10), C("ENSENANZA", 5)}},
      {CURSOST, {C("ABREV", 3), C("TURNO", 1), C("NIVEL", 5), C("CURSO", 3), C("CLAVE", 10), C("ESTUD", 40)}},
      {GRUPOST,
       {C("ABREV", 10), C("TURNO", 1), C("NIVEL", 5), C("CURSO", 3), C("GRUPO", 2), C("DESCRIP", 80), C("MARCO", 1),
        C("CLAVE", 10), C("CLAVECURSO", 10), C("ENSENANZA", 10), C("TUTOR", 10)}},
      {AULAT,
       {C("ABREV", 10), C("NOMBRE", 80), C("EDIFICIO", 1), I("MAXALUM"), C("DEPCENTRO", 10),
        C("ABREV_ITACA", 20)}},
      {ASIGT,
       {C("CASIG", 10), C("CPROF", 10), C("CGRUP", 10), C("CAULA", 10), C("TURNO", 1), C("NIVEL", 5),
        C("CURSO", 3), C("GRUPO", 2), F("HORAS"), C("SESIONES", 20), C("NCONEX", 4), C("CLAVE", 10),
        C("CLAVECURSO", 10), C("CTAREA", 10), C("ASIG_ITACA", 20)}},
      {DIASHORAST,
       {C("DIHO", 10), C("CODDIHO", 10), C("DIA", 20), C("TEXTODIA", 20), C("HORA", 8), C("TEXTOHOR", 15),
        C("HORADESDE", 8), C("HORAHASTA", 8), C("MINUTOS", 8), C("MARCO", 1), C("MARCOXML", 10),
        I("SESION_ORDEN")}},
  };
  return m;
}

}  // namespace

const std::vector<dbf::FieldDef>& fieldsOf(const std::string& table) {
  auto it = all().find(table);
  if (it == all().end()) throw std::invalid_argument("no es una tabla de trabajo: " + table);
  return it->second;
}

const std::vector<std::string>& builtTables() {
  // This is not the map's order: PROFT comes first here, while the map sorts ASIGNOMT ahead of it.
  static const std::vector<std::string> order = {PROFT, CURSOST, GRUPOST, ASIGNOMT, AULAT, ASIGT, DIASHORAST};
  return order;
}

dbf::Table newTable(const std::string& table) { return dbf::Table(table, fieldsOf(table)); }

std::filesystem::path tableFile(const std::filesystem::path& dir, std::string_view nombre) {
  return io::findFile(dir, std::string(nombre) + kTableExtension);
}

std::filesystem::path tableIndexFile(const std::filesystem::path& table) {
  std::filesystem::path mdx = table;
  // For "dir/PROFT.DBF" this gives PROFT.MDX, looked for in the same directory as the table.
  mdx.replace_extension(kIndexExtension);
  return io::findFile(table.parent_path(), io::nombreArchivo(mdx.filename()));
}

}  // namespace zi::tables
