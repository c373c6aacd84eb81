// The rules the tool's own state is read back by: which names it may hold,
// how its small files are read when other programs have touched them, and
// where the folder of a result is found again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/crc32.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"
#include "trabajo/estado.h"

namespace zi::trabajo::estado {
namespace {

namespace fs = std::filesystem;

TEST(Nombres, OnlyTheToolsOwnNamesInTheirFolders) {
  struct Caso {
    std::string nombre;
    bool tablas, resultado;
  };
  const std::vector<Caso> casos = {
      {"PROFT.DBF", true, false},
      {"proft.dbf", true, false},
      {"DIASHORAST.MDX", true, false},
      {"SOLUC.DBF", true, false},
      {"soluc.Mdx", true, false},
      {"ResultadoZarveloncentro.xml", true, true},
      {"ResultadoZarvelonHorari 2025-26 (còpia).XML", true, true},
      {"ResultadoZarvelon", false, false},
      {"OTRA.DBF", false, false},
      {"PROF.DBF", false, false},
      {"PROFT.TXT", false, false},
      {"PROFT", false, false},
      {".DBF", false, false},
      {"PROFT.DBF.tmp-0123abcd", false, false},
      {"secret.txt", false, false},
      {"/etc/PROFT.DBF", false, false},
      {"../PROFT.DBF", false, false},
      {"sub/PROFT.DBF", false, false},
      {"ResultadoZarvelon/../../x.xml", false, false},
      {"..", false, false},
      {"", false, false},
      {std::string("PROFT.DBF\0x", 11), false, false},
#ifdef _WIN32
      {"C:PROFT.DBF", false, false},
      {"PROFT.DBF:flujo", false, false},
      {"..\\PROFT.DBF", false, false},
      {"ResultadoZarvelon\\..\\x.xml", false, false},
#endif
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(NombrePropio(c.nombre, Lugar::Tablas), c.tablas);
    EXPECT_EQ(NombrePropio(c.nombre, Lugar::Resultado), c.resultado);
    EXPECT_EQ(NombrePreparado(c.nombre + ".tmp-0123abcd", Lugar::Tablas), c.tablas);
    EXPECT_FALSE(NombrePreparado(c.nombre + ".tmp-0123ABCD", Lugar::Tablas));
    EXPECT_FALSE(NombrePreparado(c.nombre + ".tmp-0123abc", Lugar::Tablas));
  }
  // Every table the tool writes is among them, with its index.
  for (const auto& t : tables::builtTables())
    for (const std::string& n : {t + ".DBF", t + ".mdx"}) {
      EXPECT_TRUE(NombrePropio(n, Lugar::Tablas)) << n;
      EXPECT_FALSE(NombrePropio(n, Lugar::Resultado)) << n;
    }
}

// What a killed run may have left beside the tables: a table or an index,
// whatever its name or case, with a staged suffix; nothing else.
TEST(Nombres, AStagedTableOrIndexIsKnownWhateverItsTable) {
  for (const char* si : {"PROFT.DBF.tmp-0123abcd", "proft.mdx.tmp-0123abcd", "OTRA.Dbf.tmp-89abcdef"})
    EXPECT_TRUE(PreparadoDeTabla(si)) << si;
  for (const char* no : {"PROFT.DBF", "PROFT.DBF.tmp-0123ABCD", "PROFT.DBF.tmp-0123abc", "PROFT.TXT.tmp-0123abcd",
                         "PROFT.DBFX.tmp-0123abcd", ".DBF.tmp-0123abcd", "sub/PROFT.DBF.tmp-0123abcd",
                         "diario.tmp-0123abcd"})
    EXPECT_FALSE(PreparadoDeTabla(no)) << no;
}

TEST(Nombres, ASetIsNumberedAndDated) {
  EXPECT_EQ(NumeroDeCopia(NombreDeCopia(17, "2026-12-13_103533")), 17u);
  for (const char* malo : {"2026-12-13_103533", "0_2026-12-13_103533", "017_2026-12-13_103533", "17_2026-12-13",
                           "17_2026-12-13_103533_2", "17_2026-12-13_1035x3", "x_2026-12-13_103533", "17",
                           "17_../../x"})
    EXPECT_FALSE(NumeroDeCopia(malo)) << malo;
  EXPECT_TRUE(CopiaPreparada("17_2026-12-13_103533.tmp-0123abcd"));
  EXPECT_FALSE(CopiaPreparada("17_2026-12-13_103533"));
}

// What another program may have done to a small file: other line ends,
// blanks at the ends, its last line or line end lost, cut in a record.
TEST(Registros, ReadAsTheyWereMeantOrSaidToBeIncomplete) {
  const std::string cab = "TransZarvelonItaca prueba 1";
  const std::vector<Registro> registros = {{"archivo", "tablas", "PROFT.DBF"}, {"origen", "centro nuevo.xml"}};
  const std::string texto = Escribir(cab, registros);
  EXPECT_EQ(texto.find(' '), cab.find(' ')) << "no blank but the header's is written as it is";
  struct Caso {
    const char* que;
    std::string texto;
    std::size_t registros;
    bool completo;
  };
  std::string crlf;
  for (char c : texto) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<Caso> casos = {
      {"as written", texto, 2, true},
      {"CRLF", crlf, 2, true},
      {"no last line end", texto.substr(0, texto.size() - 1), 2, true},
      {"its last line lost", texto.substr(0, texto.size() - 4), 2, false},
      {"cut in its last record", texto.substr(0, texto.size() - 10), 1, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const Leido l = Leer(c.texto, cab);
    EXPECT_EQ(l.fallo, "");
    EXPECT_EQ(l.completo, c.completo);
    ASSERT_EQ(l.registros.size(), c.registros);
    EXPECT_EQ(l.registros[0], registros[0]);
  }
  EXPECT_NE(Leer("otra cosa\nfin\n", cab).fallo, "");
  EXPECT_NE(Leer(texto + "mover\tx\n", cab).fallo, "");
  EXPECT_NE(Leer("", cab).fallo, "");
}

// The result's folder is recorded from the working folder: relative when it
// can be, so that both moved together still meet; read back, only a
// relative or a full path.
TEST(Resultado, FoundAgainBesideTheWorkingFolder) {
  const fs::path raiz = Absoluta("escuela");
  const fs::path trabajo = raiz / "ZTEMP", resultado = raiz / "Curs 2025-26";
  const std::string r = RegistroResultado(trabajo, resultado);
  EXPECT_FALSE(fs::path(r).is_absolute()) << r;
  EXPECT_EQ(CarpetaResultado(trabajo, r), resultado);
  const fs::path movida = Absoluta("otra") / "escuela";
  EXPECT_EQ(CarpetaResultado(movida / "ZTEMP", r), movida / "Curs 2025-26");
  EXPECT_EQ(CarpetaResultado(trabajo, io::nombreArchivo(resultado)), resultado);
  EXPECT_FALSE(CarpetaResultado(trabajo, ""));
#ifdef _WIN32
  EXPECT_FALSE(CarpetaResultado(trabajo, "\\raiz"));
  EXPECT_FALSE(CarpetaResultado(trabajo, "D:datos"));
#endif
}

TEST(Crc32, TheKnownValue) {
  EXPECT_EQ(io::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(io::Crc32(""), 0u);
  const std::string largo(100003, 'x');
  EXPECT_EQ(io::Crc32(std::string_view(largo).substr(50000), io::Crc32(std::string_view(largo).substr(0, 50000))),
            io::Crc32(largo));
}

}  // namespace
}  // namespace zi::trabajo::estado
