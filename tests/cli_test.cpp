// zarvelon-itaca from the outside: exit codes, messages, and the tables it
// writes as an independent reader sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "io/error.h"
#include "support/escuela.h"
#include "support/proceso.h"
#include "support/solucion.h"
#include "tables/dbf.h"
#include "tables/working_tables.h"

#ifdef _WIN32
#include <shellapi.h>  // after windows.h
#endif

namespace zi {
namespace {

namespace fs = std::filesystem;
using test::Centro;
using test::Utf8;

// The small school as XML text. Each Cli test writes it to centro.xml.
std::string Escuela() { return Centro(test::EscuelaPequena()); }

// Every test gets a fresh temporary folder holding centro.xml and an empty ZTEMP. cli runs the
// program with the given arguments.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Escribir(dir_ / "centro.xml", Escuela());
    fs::create_directories(dir_ / "ZTEMP");
  }
  test::Salida cli(std::vector<std::string> args) {
    // The program path goes first, so callers pass only the subcommand and its options.
    args.insert(args.begin(), ZI_CLI);
    return test::Ejecutar(args);
  }
  std::string xml() const { return Utf8(dir_ / "centro.xml"); }
  std::string ztemp() const { return Utf8(dir_ / "ZTEMP"); }
  test::DirTemporal dir_;
};

// The tests start the command line with arguments that hold spaces, quotes
// and backslashes: on Windows they go through one command line, and must come
// out of it as they went in.
TEST(Proceso, EveryArgumentReachesTheProgramAsItIs) {
#ifndef _WIN32
  GTEST_SKIP() << "posix_spawn hands the arguments over as they are, with no command line to split";
#else
  // Covers an empty argument, an embedded quote, a trailing backslash that would otherwise escape
  // the closing quote, a UNC path holding quotes, and characters outside Windows-1252.
  // CitarArgumento must quote each one so that the split gives it back unchanged.
  const std::vector<std::wstring> args = {L"zarvelon-itaca.exe", L"a b", L"", L"x\"y", L"C:\\con espacio\\",
                                          L"C:\\sin\\", L"\\\\servidor\\\"x\\\"", L"Val\u00e8ncia \u6642\u9593\u5272.xml"};
  std::wstring linea;
  for (const auto& a : args) linea += (linea.empty() ? L"" : L" ") + test::CitarArgumento(a);
  int n = 0;
  // Splits the joined line the way a Windows program receives it. The returned block is freed with
  // a single LocalFree.
  wchar_t** leidos = CommandLineToArgvW(linea.c_str(), &n);
  ASSERT_NE(leidos, nullptr);
  std::vector<std::wstring> vuelta(leidos, leidos + n);
  LocalFree(leidos);
  EXPECT_TRUE(vuelta == args) << n << " arguments from " << test::Utf8(std::filesystem::path(linea));
#endif
}

TEST_F(Cli, ExportarWritesTheSevenTablesThatAnIndependentReaderOpens) {
  // A leftover index is planted before the export; the run is expected to remove it.
  test::Escribir(dir_ / "ZTEMP" / "PROFT.MDX", "old index");
  auto s = cli({"exportar", xml(), "--dir", ztemp()});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  // rfind with position 0 checks that the output begins with this line.
  EXPECT_EQ(s.texto.rfind("Proceso finalizado\n", 0), 0u) << s.texto;
  EXPECT_FALSE(fs::exists(dir_ / "ZTEMP" / "PROFT.MDX"));
  // Each built table is read back with the project's own reader, and its field names and widths
  // are compared with fieldsOf.
  for (const auto& nombre : tables::builtTables()) {
    SCOPED_TRACE(nombre);
    const fs::path f = dir_ / "ZTEMP" / (nombre + ".DBF");
    ASSERT_TRUE(fs::exists(f));
    // Our reader sees the exact field list.
    dbf::Table t = dbf::Table::readFile(f);
    const auto& defs = tables::fieldsOf(nombre);
    ASSERT_EQ(t.fields().size(), defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
      EXPECT_EQ(t.fields()[i].name, defs[i].name);
      EXPECT_EQ(t.fields()[i].width, defs[i].width);
    }
  }
  // The dBase III tables through dbfread.
#ifdef _WIN32
  GTEST_SKIP() << "the Python reader dbfread runs on Linux only";
#endif
  // A second, outside reader. The test skips when the failure output names dbfread, which is taken
  // as the module being absent.
  auto dump = test::Ejecutar({ZI_PYTHON, std::string(ZI_TEST_TOOLS) + "/dbf_dump.py", Utf8(dir_ / "ZTEMP" / "PROFT.DBF")});
  if (dump.codigo != 0 && dump.texto.find("dbfread") != std::string::npos) GTEST_SKIP() << "no dbfread";
  ASSERT_EQ(dump.codigo, 0) << dump.texto;
  // The JSON escapes for é and ó show that the name came through the DBF as accented text.
  EXPECT_NE(dump.texto.find("\"P\\u00e9rez G\\u00f3mez, Ana\""), std::string::npos) << dump.texto;
  EXPECT_NE(dump.texto.find("\"PGA\""), std::string::npos) << dump.texto;
  EXPECT_NE(dump.texto.find("\"PGA1\""), std::string::npos) << dump.texto;
  auto asig = test::Ejecutar({ZI_PYTHON, std::string(ZI_TEST_TOOLS) + "/dbf_dump.py", Utf8(dir_ / "ZTEMP" / "ASIGT.DBF")});
  ASSERT_EQ(asig.codigo, 0) << asig.texto;
  EXPECT_NE(asig.texto.find("[\"HORAS\", \"N\", 12, 2]"), std::string::npos) << asig.texto;
  EXPECT_NE(asig.texto.find("\"11\""), std::string::npos) << asig.texto;  // SESIONES of two lessons
}

// Without --dir the tables go to the working directory the windows use too:
// $ZTEMP, or $HOME/ZTEMP when it is not set or empty.
TEST_F(Cli, WithoutDirTheTablesGoToTheSharedWorkingDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the working directory is C:\\ZTEMP, not taken from $ZTEMP or $HOME";
#endif
  const fs::path propio = dir_ / "propio", casa = dir_ / "casa";
  fs::create_directories(propio);
  fs::create_directories(casa / "ZTEMP");
  struct Caso {
    std::string nombre;
    test::Entorno entorno;
    fs::path esperado;
  };
  // The variable is set, set but empty, or absent (nullopt). The last two must both fall back to
  // HOME/ZTEMP.
  const std::vector<Caso> casos = {
      {"ZTEMP set", {{"ZTEMP", Utf8(propio)}, {"HOME", Utf8(casa)}}, propio},
      {"ZTEMP empty", {{"ZTEMP", ""}, {"HOME", Utf8(casa)}}, casa / "ZTEMP"},
      {"ZTEMP unset", {{"ZTEMP", std::nullopt}, {"HOME", Utf8(casa)}}, casa / "ZTEMP"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Removing the table first proves each case wrote its own. This matters because the empty and
    // unset cases share the same target folder.
    fs::remove(c.esperado / "PROFT.DBF");
    const auto s = test::Ejecutar({ZI_CLI, "exportar", xml()}, c.entorno);
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_TRUE(fs::exists(c.esperado / "PROFT.DBF"));
  }
}

TEST_F(Cli, BadInputFailsCleanlyAndLeavesTheWorkingTablesAsTheyWere) {
  ASSERT_EQ(cli({"exportar", xml(), "--dir", ztemp()}).codigo, 0);
  // The snapshot of a good export. Every failing case below must leave ZTEMP exactly like this.
  const auto antes = test::Contenido(dir_ / "ZTEMP");
  // A document cut short, one with the wrong root element, and text that is not XML.
  test::Escribir(dir_ / "roto.xml", "<?xml version=\"1.0\"?><centro><docentes>");
  test::Escribir(dir_ / "otra.xml", "<?xml version=\"1.0\"?><escuela/>");
  test::Escribir(dir_ / "texto.xml", "esto no es XML");
  // A single session of template P. The refusal is expected to quote its start time.
  test::Escribir(dir_ / "periodo.xml",
                 Centro({{"plantillas_horario/plantilla_horario", {{{"codigo", "P"}}}},
                         {"sesiones_horario/sesion_horario",
                          {{{"plantilla", "P"}, {"dia_semana", "L"}, {"sesion_orden", "1"}, {"hora_desde", "8:00"},
                            {"hora_hasta", "8:55"}}}}}));
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string mensaje;
  };
  auto en = [&](const char* nombre) { return Utf8(dir_ / nombre); };
  const std::string d = "--dir", z = ztemp();
  // Exit 1 covers input or data the run cannot use; exit 2 covers usage errors such as an unknown
  // language, a missing file argument or an unknown option.
  const std::vector<Caso> casos = {
      {{"exportar", en("nada.xml"), d, z}, 1, "No existe archivo"},
      {{"exportar", en("roto.xml"), d, z}, 1, "roto.xml"},
      {{"exportar", en("otra.xml"), d, z}, 1, "otra.xml"},
      {{"exportar", en("texto.xml"), d, z}, 1, "texto.xml"},
      {{"exportar", en("periodo.xml"), d, z}, 1, "8:00"},
      {{"exportar", xml(), d, z, "--plantilla", "XYZ"}, 1, "XYZ"},
      {{"exportar", xml(), d, en("no")}, 1, "no"},
      {{"exportar", xml(), d, z, "--idioma", "klingon"}, 2, "klingon"},
      {{"exportar"}, 2, "--help"},
      {{"exportar", "a.xml", "--nada"}, 2, "--nada"},
      {{"importar", xml(), d, z}, 1, "No existe archivo XML o Soluci\xC3\xB3n."},
  };
  for (const auto& c : casos) {
    std::string traza;
    for (const auto& a : c.args) traza += a + " ";
    SCOPED_TRACE(traza);
    auto s = cli(c.args);
    EXPECT_EQ(s.codigo, c.codigo) << s.texto;
    EXPECT_NE(s.texto.find(c.mensaje), std::string::npos) << s.texto;
    // Checked after every case, not only once at the end.
    EXPECT_EQ(test::Contenido(dir_ / "ZTEMP"), antes);
  }
}

// After "--" every argument is a file, also one whose name starts with "-".
TEST_F(Cli, TwoDashesEndTheOptions) {
  fs::copy_file(dir_ / "centro.xml", dir_ / "-centro.xml");
  const fs::path antes = fs::current_path();
  // The current folder changes so that a relative name starting with "-" can be passed. It is
  // restored right after the three runs, before any assertion.
  fs::current_path(dir_.path());
  const auto sin = cli({"exportar", "--dir", ztemp(), "-centro.xml"});
  const auto con = cli({"exportar", "--dir", ztemp(), "--", "-centro.xml"});
  const auto tarde = cli({"exportar", "--", "-centro.xml", "--dir", ztemp()});
  fs::current_path(antes);
  EXPECT_EQ(sin.codigo, 2) << sin.texto;
  EXPECT_NE(sin.texto.find("opci\xC3\xB3n desconocida -centro.xml"), std::string::npos) << sin.texto;
  EXPECT_EQ(con.codigo, 0) << con.texto;
  EXPECT_TRUE(fs::exists(dir_ / "ZTEMP" / "PROFT.DBF"));
  EXPECT_EQ(tarde.codigo, 2) << tarde.texto;  // "--dir" is a file name there
}

// An ITACA file that is (a link to) its own result file: importar would write
// the result over the only copy of the school's data, and refuses.
TEST_F(Cli, ImportarRefusesAnItacaFileThatIsItsOwnResult) {
  ASSERT_EQ(cli({"exportar", xml(), "--dir", ztemp()}).codigo, 0);
  // One SOLUC row, so importar has a solution to work with; the refusal must come regardless.
  test::TablaSoluc({{"2001", "*479", 2, 1, "0", "1A", "", ""}}).writeFile(dir_ / "ZTEMP" / "SOLUC.DBF");
  const std::vector<std::string> nombres = {"duro.xml", "enlace.xml"};
  for (const auto& n : nombres) {
    SCOPED_TRACE(n);
    // importar writes "ResultadoZarvelon" plus the input's name beside the input. Here the input
    // is made a hard link or symlink to that very file.
    const fs::path resultado = dir_ / ("ResultadoZarvelon" + n);
    fs::copy_file(dir_ / "centro.xml", resultado);
    std::error_code ec;
    if (n == "duro.xml") fs::create_hard_link(resultado, dir_ / n, ec);
    else fs::create_symlink(resultado, dir_ / n, ec);
    if (ec) continue;  // links this system does not make
    // The whole folder is snapshotted, so the check also covers a result that should not have been
    // written.
    const auto antes = test::Contenido(dir_.path());
    auto s = cli({"importar", Utf8(dir_ / n), "--dir", ztemp()});
    EXPECT_EQ(s.codigo, 2) << s.texto;
    EXPECT_NE(s.texto.find("es el mismo archivo que su resultado"), std::string::npos) << s.texto;
    EXPECT_NE(s.texto.find(n), std::string::npos) << s.texto;
    EXPECT_EQ(test::Contenido(dir_.path()), antes);
  }
}

// Values and names with control characters (a sequence that would retitle the
// window, a bell, a screen clear) reach the terminal escaped, in the summary
// and in messages; the tables keep them as they are.
TEST_F(Cli, ControlCharactersReachTheTerminalEscaped) {
  auto listas = test::EscuelaPequena();
  listas[0].elementos[0][2].second = "Ana\x1b[2J";  // the first teacher's name
  for (auto& l : listas)
    if (l.ruta == "horarios_grupo/horario_grupo")
      l.elementos.push_back({{"plantilla", "MAT"}, {"grupo", "9\x1b]0;T\x07"}, {"curso", "11"}, {"contenido", "2001"}});
  test::Escribir(dir_ / "control.xml", Centro(listas));
  const std::string control = Utf8(dir_ / "control.xml");
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string visto;
  };
  // In what the terminal shows, each control byte appears as \x followed by two hex digits.
  std::vector<Caso> casos = {
      {{"exportar", control, "--dir", ztemp()}, 0, "grupo: 9\\x1b]0;T\\x07, curso: 11"},
      {{"exportar", control, "--dir", ztemp(), "--plantilla", "M\x1b]0;T\x07"}, 1, "La plantilla M\\x1b]0;T\\x07 no"},
      {{"exportar", control, "--dir", ztemp(), "--idioma", "\x1b[2J"}, 2, "idioma desconocido \\x1b[2J"},
  };
#ifndef _WIN32  // Windows has no such file names, nor arguments that are not text
  // 0x9B is the one-byte control sequence introducer. The literal is split so that the hex escape
  // does not take in the '2' that follows.
  casos.push_back({{"exportar", control, "--dir", ztemp(), "--\x9b" "2J"}, 2, "opci\xC3\xB3n desconocida --\\x9b2J"});
  casos.push_back({{"exportar", Utf8(dir_ / "n\x1b[2J.xml"), "--dir", ztemp()}, 1, "n\\x1b[2J.xml)"});
#endif
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.back());
    const auto s = cli(c.args);
    EXPECT_EQ(s.codigo, c.codigo) << s.texto;
    EXPECT_NE(s.texto.find(c.visto), std::string::npos) << s.texto;
    // None of the raw ESC, BEL or 0x9B bytes may appear anywhere in the output.
    for (const char crudo : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(s.texto.find(crudo), std::string::npos) << s.texto;
  }
  dbf::Table proft = dbf::Table::readFile(dir_ / "ZTEMP" / "PROFT.DBF");
  bool crudo = false;
  // Scans every field of every record for the unescaped name.
  for (dbf::RecNo r = 1; r <= proft.recordCount(); ++r)
    for (const auto& f : proft.fields()) crudo |= proft.getText(r, f.name).find("Ana\x1b[2J") != std::string::npos;
  EXPECT_TRUE(crudo) << "the name keeps its control characters in PROFT";
}

TEST_F(Cli, ImportarTakesTheTemplateUsedOnTheWayIn) {
  // Exports with the VES template and --conservar-sin-clases. importar below is not given
  // --plantilla, yet it must still produce the VES session that starts at 15:00.
  ASSERT_EQ(cli({"exportar", xml(), "--dir", ztemp(), "--plantilla", "VES", "--conservar-sin-clases"}).codigo, 0);
  dbf::Table soluc = test::TablaSoluc({{"2001", "*479", 2, 1, "0", "1A", "", ""}});
  soluc.writeFile(dir_ / "ZTEMP" / "SOLUC.DBF");
  // --curso 2027 is expected as the curso attribute of the result.
  auto s = cli({"importar", xml(), "--dir", ztemp(), "--curso", "2027"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  // The result's name is "ResultadoZarvelon" followed by the input's file name.
  const std::string res = test::Leer(dir_ / "ResultadoZarveloncentro.xml");
  EXPECT_NE(res.find("curso=\"2027\""), std::string::npos) << res;
  EXPECT_NE(res.find("plantilla=\"VES\" dia_semana=\"M\" sesion_orden=\"1\" hora_desde=\"15:00\""), std::string::npos)
      << res;
}

// File and folder names in Valencian, in Spanish and outside Windows-1252,
// with spaces, both ways: the tables go into the folder given, the result is
// named after the ITACA file beside it, and the messages name them as they
// are.
TEST_F(Cli, NamesOfEveryAlphabetPassBothWays) {
  struct Caso {
    std::u8string carpeta, archivo;
  };
  // Valencian accents, Spanish Ñ and Ú, and CJK characters that Windows-1252 lacks, each with
  // spaces.
  const Caso casos[] = {
      {u8"horari València 2026", u8"centre Sant Vicent Ferrer València.xml"},
      {u8"AÑO ÑANDÚ", u8"año señal.xml"},
      {u8"時間割 2026", u8"時間割 Ñ.xml"},
  };
  for (const auto& c : casos) {
    const fs::path carpeta = dir_.path() / c.carpeta, xml = carpeta / c.archivo,
                   ztemp = carpeta / u8"ZTEMP Ñ 時間割", informe = carpeta / u8"informe Ñ 時間割.html",
                   resultado = carpeta / (u8"ResultadoZarvelon" + c.archivo);
    // nombreArchivo gives the spelling that the tool's messages are expected to print.
    const std::string nombre = io::nombreArchivo(c.archivo);
    SCOPED_TRACE(nombre);
    fs::create_directories(ztemp);
    test::Escribir(xml, Escuela());

    auto s = cli({"exportar", io::nombreArchivo(xml), "--dir", io::nombreArchivo(ztemp), "--plantilla", "VES",
                  "--conservar-sin-clases"});
    ASSERT_EQ(s.codigo, 0) << s.texto;
    EXPECT_NE(s.texto.find("Filas escritas en " + io::nombreArchivo(ztemp) + ":"), std::string::npos) << s.texto;
    std::set<std::string> tablas;
    for (const auto& e : fs::directory_iterator(ztemp)) tablas.insert(io::nombreArchivo(e.path().filename()));
    // Beside the tables, only the tool's own sub-folder (its lock, journal and copies).
    EXPECT_EQ(tablas, (std::set<std::string>{".transzarvelonitaca", "ASIGNOMT.DBF", "ASIGT.DBF", "AULAT.DBF",
                                             "CURSOST.DBF", "DIASHORAST.DBF", "GRUPOST.DBF", "PROFT.DBF"}));

    // SOLUC is written after the export so that importar finds one row to place.
    test::TablaSoluc({{"2001", "*479", 2, 1, "0", "1A", "", ""}}).writeFile(ztemp / "SOLUC.DBF");
    s = cli({"importar", io::nombreArchivo(xml), "--dir", io::nombreArchivo(ztemp), "--informe",
             io::nombreArchivo(informe)});
    ASSERT_EQ(s.codigo, 0) << s.texto;
    EXPECT_NE(s.texto.find("Escrito " + io::nombreArchivo(resultado) + ":"), std::string::npos) << s.texto;
    EXPECT_NE(s.texto.find("Informe completo: " + io::nombreArchivo(informe)), std::string::npos) << s.texto;
    EXPECT_NE(test::Leer(resultado).find("plantilla=\"VES\" dia_semana=\"M\" sesion_orden=\"1\" hora_desde=\"15:00\""),
              std::string::npos);
    EXPECT_NE(test::Leer(informe).find("ResultadoZarvelon" + nombre), std::string::npos);
    std::set<std::string> junto;
    for (const auto& e : fs::directory_iterator(carpeta)) junto.insert(io::nombreArchivo(e.path().filename()));
    // Beside the input, only the result, the working folder and the report may appear; nothing
    // else is written in the folder.
    EXPECT_EQ(junto, (std::set<std::string>{nombre, "ResultadoZarvelon" + nombre, io::nombreArchivo(ztemp.filename()),
                                            io::nombreArchivo(informe.filename())}));

    // A file that is not there is named as it was given.
    const fs::path falta = carpeta / (u8"falta " + c.archivo);
    s = cli({"importar", io::nombreArchivo(falta), "--dir", io::nombreArchivo(ztemp)});
    EXPECT_EQ(s.codigo, 1);
    // The missing file is expected inside parentheses, spelled as it was passed.
    EXPECT_NE(s.texto.find("(" + io::nombreArchivo(falta) + ")"), std::string::npos) << s.texto;
  }
}

}  // namespace
}  // namespace zi
