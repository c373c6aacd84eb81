// What the command line promises about the files a run replaces: a run
// killed or failing at any step of its commit leaves, once the next command
// has started, every old file or every new one, byte for byte, and nothing
// staged; two runs at once on one folder never mix (the second is refused);
// and the files a run replaced come back with `restaurar`.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "io/transaccion.h"
#include "support/archivos.h"
#include "support/escuela.h"
#include "support/proceso.h"
#include "support/solucion.h"

namespace zi {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

const std::vector<std::string> kTablas = {"ASIGNOMT.DBF", "ASIGT.DBF",   "AULAT.DBF", "CURSOST.DBF",
                                          "DIASHORAST.DBF", "GRUPOST.DBF", "PROFT.DBF"};

class Transaccion : public ::testing::Test {
 public:
  void SetUp() override { Preparar(dir_.path()); }

  // A school, its working tables and the host's solution, in `raiz`.
  static void Preparar(const fs::path& raiz) {
    fs::create_directories(raiz / "ZTEMP");
    test::Escribir(raiz / "centro.xml", test::Centro(test::EscuelaPequena()));
    test::TablaSoluc({{"2001", "*479", 1, 1, "0", "1A", "PGA", "A12"}, {"*070", "*070", 2, 2, "0", "", "PGA1", ""}})
        .writeFile(raiz / "ZTEMP" / "SOLUC.DBF");
  }

  static std::vector<std::string> Orden(const fs::path& raiz, const std::vector<std::string>& args) {
    std::vector<std::string> o = {ZI_CLI};
    o.insert(o.end(), args.begin(), args.end());
    o.insert(o.end(), {"--dir", Utf8(raiz / "ZTEMP")});
    return o;
  }
  static test::Salida Cli(const fs::path& raiz, const std::vector<std::string>& args) {
    return test::Ejecutar(Orden(raiz, args));
  }
  static std::vector<std::string> Exportar(const fs::path& raiz, bool conservar = false) {
    std::vector<std::string> a = {"exportar", Utf8(raiz / "centro.xml"), "--plantilla", "MAT"};
    if (conservar) a.push_back("--conservar-sin-clases");
    return a;
  }
  static std::vector<std::string> Importar(const fs::path& raiz, const char* idioma = "valencia") {
    return {"importar", Utf8(raiz / "centro.xml"), "--plantilla", "MAT", "--idioma", idioma};
  }

  // The files a direction replaces, with their bytes ("" when missing).
  static std::map<std::string, std::string> Foto(const fs::path& raiz, bool importar) {
    std::map<std::string, std::string> m;
    const std::vector<std::string> nombres =
        importar ? std::vector<std::string>{"ZTEMP/DIASHORAST.DBF", "ResultadoZarveloncentro.xml"} : [] {
          std::vector<std::string> v;
          for (const auto& t : kTablas) v.push_back("ZTEMP/" + t);
          v.push_back("ZTEMP/PROFT.MDX");  // the host's index of the old table goes with it
          return v;
        }();
    for (const auto& n : nombres) {
      std::string bytes = fs::exists(raiz / n) ? test::Leer(raiz / n) : std::string();
      // The result says when it was written, to the second.
      const std::size_t f = bytes.find("fecha_exportacion=\"");
      if (f != std::string::npos) bytes.replace(f, bytes.find('"', f + 19) - f, "fecha_exportacion=");
      m[n] = bytes;
    }
    return m;
  }

  // Whatever is left of a run: staged files, a journal, a copy set without
  // its list.
  static std::vector<std::string> Restos(const fs::path& raiz) {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
      const std::string n = Utf8(e.path().filename());
      const fs::path padre = e.path().parent_path();
      if (n.find(".tmp-") != std::string::npos || n == "diario" || n == "pendiente" ||
          (padre.filename() == "copias" && !fs::exists(e.path() / "contenido")))
        r.push_back(Utf8(fs::relative(e.path(), raiz)));
    }
    return r;
  }

  // The sets kept in a case's working folder, by name.
  static std::vector<std::string> Copias(const fs::path& raiz) {
    std::vector<std::string> r;
    for (const auto& c : io::ListarCopias(raiz / "ZTEMP")) r.push_back(c.nombre + (c.dano.empty() ? "" : " (dañada)"));
    return r;
  }

  test::DirTemporal dir_;
  fs::path raiz_ = dir_.path();
};

// Kills the command line at every rename, link and removal of its run, and
// makes each of them fail instead, one at a time; then starts the next
// command. The folders must hold every old file or every new one, and nothing
// left over.
TEST_F(Transaccion, KilledOrFailingAtAnyStepLeavesAllOldOrAllNew) {
#if defined(_WIN32) || !defined(ZI_STRACE)
  GTEST_SKIP() << "needs strace to stop the process at a chosen system call";
#else
  // The old state: a working folder and an earlier result, each file with
  // bytes of its own, so that a single file of either state shows.
  ASSERT_EQ(Cli(raiz_, Exportar(raiz_)).codigo, 0);
  for (bool importar : {false, true}) {
    const auto orden = [&](const fs::path& r) { return importar ? Importar(r) : Exportar(r); };
    test::DirTemporal base;
    test::CopiarArbol(raiz_, base.path());
    for (const auto& [nombre, bytes] : Foto(base.path(), importar))
      test::Escribir(base.path() / nombre, "antes: " + nombre);
    const auto antes = Foto(base.path(), importar);
    test::DirTemporal limpio;
    test::CopiarArbol(base.path(), limpio.path());
    const auto s = Cli(limpio.path(), orden(limpio.path()));
    ASSERT_EQ(s.codigo, 0) << s.texto;
    const auto despues = Foto(limpio.path(), importar);
    for (const auto& [nombre, bytes] : despues) ASSERT_NE(bytes, antes.at(nombre)) << nombre;
    if (!importar) {
      ASSERT_EQ(despues.at("ZTEMP/PROFT.MDX"), "");
    }
    const auto copiasAntes = Copias(base.path());
    // Every call that names, renames or removes a file or a folder, and every
    // flush to disk.
    for (const std::string llamada : {"renameat", "linkat", "unlinkat", "mkdirat", "fsync"}) {
      for (const std::string como : {"signal=KILL", "error=EIO"}) {
        bool completo = false;
        int n = 1;
        for (; n < 80 && !completo; ++n) {
          SCOPED_TRACE((importar ? "importar, " : "exportar, ") + llamada + " " + como + " at call " +
                       std::to_string(n));
          test::DirTemporal caso;
          test::CopiarArbol(base.path(), caso.path());
          std::vector<std::string> args = {ZI_STRACE, "-f", "-o", "/dev/null", "-e", "trace=" + llamada,
                                           "-e", "inject=" + llamada + ":" + como + ":when=" + std::to_string(n)};
          const auto resto = Orden(caso.path(), orden(caso.path()));
          args.insert(args.end(), resto.begin(), resto.end());
          // The leak check at exit cannot work under a tracer.
          const auto r = test::Ejecutar(args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
          completo = r.codigo == 0;
          if (como == "error=EIO" && !completo) {
            // A failure is reported and undone by the run itself.
            EXPECT_EQ(r.codigo, 1) << r.texto;
            EXPECT_EQ(Foto(caso.path(), importar), antes) << r.texto;
          }
          // The next command finishes what the killed run left.
          const auto l = Cli(caso.path(), {"restaurar", "--lista"});
          EXPECT_EQ(l.codigo, 0) << l.texto;
          auto ahora = Foto(caso.path(), importar);
          // An index that could not be removed is a note, not a failure.
          if (completo && r.texto.find("No se ha podido borrar") != std::string::npos) {
            EXPECT_NE(r.texto.find("PROFT.MDX"), std::string::npos) << r.texto;
            ahora["ZTEMP/PROFT.MDX"] = "";
          }
          EXPECT_TRUE(ahora == antes || ahora == despues) << r.texto << l.texto;
          if (completo) {
            EXPECT_EQ(ahora, despues);
          }
          // A set of what was replaced exactly when the run committed, and
          // never one cut short.
          const auto copias = Copias(caso.path());
          if (ahora == despues) {
            EXPECT_EQ(copias.size(), copiasAntes.size() + 1) << r.texto << l.texto;
          } else {
            EXPECT_EQ(copias, copiasAntes) << r.texto << l.texto;
          }
          EXPECT_EQ(l.texto.find("no es de fiar"), std::string::npos) << l.texto;
          EXPECT_EQ(Restos(caso.path()), std::vector<std::string>{}) << r.texto << l.texto;
        }
        EXPECT_TRUE(completo) << "the run never got to its end";
        // The run made such calls: it was killed at the first one at least.
        // (A failing link is replaced by a copy, and a removal that fails
        // after the commit is a note: those runs may end well at once.)
        if (como == "signal=KILL") {
          EXPECT_GT(n, 2) << llamada;
        }
        EXPECT_TRUE(completo) << "the run never got to its end";
      }
    }
  }
#endif
}

// A folder another run holds is refused at once and nothing changes: the
// working folder for both directions, the result's folder for importar.
TEST_F(Transaccion, ASecondRunOnTheSameFolderIsRefused) {
  ASSERT_EQ(Cli(raiz_, Exportar(raiz_)).codigo, 0);
  ASSERT_EQ(Cli(raiz_, Importar(raiz_)).codigo, 0);
  const auto antes = test::Contenido(raiz_, true);
  struct Caso {
    const char* nombre;
    fs::path carpeta;
    io::BloqueoCarpeta::Forma forma;
    std::vector<std::string> orden;
  };
  const std::vector<Caso> casos = {
      {"exportar, working folder held", raiz_ / "ZTEMP", io::BloqueoCarpeta::Forma::Trabajo, Exportar(raiz_)},
      {"importar, working folder held", raiz_ / "ZTEMP", io::BloqueoCarpeta::Forma::Trabajo, Importar(raiz_)},
      {"importar, result folder held", raiz_, io::BloqueoCarpeta::Forma::Otra, Importar(raiz_)},
      {"restaurar, working folder held", raiz_ / "ZTEMP", io::BloqueoCarpeta::Forma::Trabajo, {"restaurar"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    io::BloqueoCarpeta otra(c.carpeta, c.forma);
    const auto s = Cli(raiz_, c.orden);
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_NE(test::Barras(s.texto).find("Otra conversi\xC3\xB3n est\xC3\xA1 usando la carpeta " +
                                         test::Barras(Utf8(c.carpeta))),
              std::string::npos)
        << s.texto;
    EXPECT_EQ(s.texto.find("Proceso finalizado"), std::string::npos);
    EXPECT_TRUE(test::Contenido(raiz_, true) == antes);
  }
  // Once the other run has ended, the folder is free again.
  EXPECT_EQ(Cli(raiz_, Exportar(raiz_)).codigo, 0);
}

// Two command lines started together on one folder, over and over: each
// pair ends with the tables of one run or the other, never a mix.
TEST_F(Transaccion, RunsStartedTogetherNeverMix) {
  test::DirTemporal a, b;
  for (auto* d : {&a, &b}) test::CopiarArbol(raiz_, d->path());
  ASSERT_EQ(Cli(a.path(), Exportar(a.path(), true)).codigo, 0);
  ASSERT_EQ(Cli(b.path(), Exportar(b.path(), false)).codigo, 0);
  const auto conservando = Foto(a.path(), false), quitando = Foto(b.path(), false);
  ASSERT_NE(conservando, quitando);
  int rechazos = 0;
  for (int i = 0; i < 12; ++i) {
    test::Salida x, y;
    std::thread t([&] { x = Cli(raiz_, Exportar(raiz_, true)); });
    y = Cli(raiz_, Exportar(raiz_, false));
    t.join();
    for (const auto* s : {&x, &y}) {
      EXPECT_TRUE(s->codigo == 0 || s->texto.find("Otra conversi\xC3\xB3n") != std::string::npos) << s->texto;
      rechazos += s->codigo != 0;
    }
    const auto ahora = Foto(raiz_, false);
    EXPECT_TRUE(ahora == conservando || ahora == quitando);
    EXPECT_EQ(Restos(raiz_), std::vector<std::string>{});
  }
  RecordProperty("rechazos", rechazos);
}

// restaurar brings back, byte for byte, what the run before replaced; the
// files it replaces are kept in turn, and only the last ten sets stay.
TEST_F(Transaccion, RestaurarBringsBackWhatTheRunReplaced) {
  ASSERT_EQ(Cli(raiz_, Exportar(raiz_, true)).codigo, 0);
  ASSERT_EQ(Cli(raiz_, Importar(raiz_, "castellano")).codigo, 0);
  const auto tablasPrimeras = Foto(raiz_, false);
  const auto resultadoPrimero = Foto(raiz_, true);

  auto s = Cli(raiz_, Exportar(raiz_));
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Las tablas anteriores se guardan en "), std::string::npos) << s.texto;
  const auto tablasSegundas = Foto(raiz_, false);
  ASSERT_NE(tablasPrimeras, tablasSegundas);

  s = Cli(raiz_, {"restaurar"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(Foto(raiz_, false), tablasPrimeras) << s.texto;
  // Again: the most recent set of a run, not the one restaurar made.
  ASSERT_EQ(Cli(raiz_, {"restaurar"}).codigo, 0);
  EXPECT_EQ(Foto(raiz_, false), tablasPrimeras);
  // The set restaurar made brings back what it replaced.
  auto copias = io::ListarCopias(raiz_ / "ZTEMP");
  ASSERT_GE(copias.size(), 3u);
  EXPECT_EQ(copias.back().orden, "restaurar");
  s = Cli(raiz_, {"restaurar", copias[copias.size() - 2].nombre});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(Foto(raiz_, false), tablasSegundas) << s.texto;

  // importar: the earlier result and DIASHORAST.DBF.
  ASSERT_EQ(Cli(raiz_, Exportar(raiz_, true)).codigo, 0);
  ASSERT_EQ(Cli(raiz_, Importar(raiz_, "castellano")).codigo, 0);
  const auto antesImportar = Foto(raiz_, true);
  s = Cli(raiz_, Importar(raiz_));
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("El resultado y la tabla DIASHORAST.DBF anteriores se guardan en "), std::string::npos);
  ASSERT_NE(Foto(raiz_, true), antesImportar);
  ASSERT_EQ(Cli(raiz_, {"restaurar"}).codigo, 0);
  EXPECT_EQ(Foto(raiz_, true), antesImportar);
  EXPECT_EQ(resultadoPrimero, antesImportar);

  // The list, and a name that is no set.
  s = Cli(raiz_, {"restaurar", "--lista"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_NE(s.texto.find("antes de importar centro.xml"), std::string::npos) << s.texto;
  EXPECT_NE(s.texto.find("ResultadoZarveloncentro.xml"), std::string::npos) << s.texto;
  s = Cli(raiz_, {"restaurar", "1999-01-01_000000"});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_NE(s.texto.find("No hay ninguna copia 1999-01-01_000000"), std::string::npos) << s.texto;

  for (int i = 0; i < 12; ++i) ASSERT_EQ(Cli(raiz_, Exportar(raiz_, i % 2)).codigo, 0);
  EXPECT_EQ(io::ListarCopias(raiz_ / "ZTEMP").size(), io::kCopiasGuardadas);
  EXPECT_EQ(Restos(raiz_), std::vector<std::string>{});
}

}  // namespace
}  // namespace zi
