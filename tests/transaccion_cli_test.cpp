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

#include "support/archivos.h"
#include "support/escuela.h"
#include "support/proceso.h"
#include "support/solucion.h"
#include "trabajo/transaccion.h"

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
    for (const auto& c : trabajo::ListarCopias(raiz / "ZTEMP"))
      r.push_back(c.nombre + (c.dano.empty() ? "" : " (dañada)"));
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
    trabajo::BloqueoCarpeta::Forma forma;
    std::vector<std::string> orden;
  };
  const std::vector<Caso> casos = {
      {"exportar, working folder held", raiz_ / "ZTEMP", trabajo::BloqueoCarpeta::Forma::Trabajo, Exportar(raiz_)},
      {"importar, working folder held", raiz_ / "ZTEMP", trabajo::BloqueoCarpeta::Forma::Trabajo, Importar(raiz_)},
      {"importar, result folder held", raiz_, trabajo::BloqueoCarpeta::Forma::Otra, Importar(raiz_)},
      {"restaurar, working folder held", raiz_ / "ZTEMP", trabajo::BloqueoCarpeta::Forma::Trabajo, {"restaurar"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    trabajo::BloqueoCarpeta otra(c.carpeta, c.forma);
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
  auto copias = trabajo::ListarCopias(raiz_ / "ZTEMP");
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
  EXPECT_EQ(trabajo::ListarCopias(raiz_ / "ZTEMP").size(), trabajo::kCopiasGuardadas);
  EXPECT_EQ(Restos(raiz_), std::vector<std::string>{});
}

// What the tool reads back from its own folder is untrusted: the working
// folder may be a shared one where others can write. A journal, a list or a
// set planted there, or a link where the tool keeps a file or a folder, is
// set aside with a message and never obeyed: nothing outside the working
// folder and the result's folder is changed, created or read into them.
class EstadoHostil : public Transaccion {
 public:
  void SetUp() override {
    Transaccion::SetUp();
    w_ = raiz_ / "ZTEMP";
    s_ = w_ / ".transzarvelonitaca";
    // Another user's files, beside the school's.
    fs::create_directories(fuera_ / "docs");
    test::Escribir(fuera_ / "secret.txt", kSecreto);
#ifndef _WIN32
    fs::permissions(fuera_ / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
#endif
    test::Escribir(fuera_ / "docs" / "carta.txt", "una carta");
    test::Escribir(fuera_ / "PROFT.DBF", "una tabla de otro");
    test::Escribir(fuera_ / "ResultadoZarvelonotro.xml", "un resultado de otro");
    // Sets 1 and 2 of exportar, 3 of importar with a result.
    for (const auto& o : {Exportar(raiz_), Exportar(raiz_, true), Importar(raiz_), Importar(raiz_, "castellano")}) {
      const auto s = Cli(raiz_, o);
      ASSERT_EQ(s.codigo, 0) << s.texto;
    }
    ASSERT_EQ(trabajo::ListarCopias(w_).size(), 3u);
  }

  // Whether links can be made here (Windows without the privilege cannot).
  bool HayEnlaces() {
    std::error_code ec;
    fs::create_symlink(fuera_ / "secret.txt", raiz_ / "prueba-enlace", ec);
    fs::remove(raiz_ / "prueba-enlace");
    return !ec;
  }

  // Every entry below `dir`, links as links: its kind, bytes and mode.
  static std::map<std::string, std::string> Arbol(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (fs::recursive_directory_iterator it(dir), fin; it != fin; ++it) {
      const auto st = fs::symlink_status(it->path());
      std::string v = std::to_string(static_cast<int>(st.permissions()));
      if (fs::is_symlink(st)) v += " -> " + Utf8(fs::read_symlink(it->path()));
      else if (fs::is_regular_file(st)) v += " " + test::Leer(it->path());
      m[Utf8(fs::relative(it->path(), dir))] = v;
    }
    return m;
  }

  // Whether a file below `dir` (never through a link) holds the other
  // user's secret.
  static bool Filtrado(const fs::path& dir) {
    for (fs::recursive_directory_iterator it(dir), fin; it != fin; ++it)
      if (fs::is_regular_file(fs::symlink_status(it->path())) &&
          test::Leer(it->path()).find(kSecreto) != std::string::npos)
        return true;
    return false;
  }

  // What was set aside in `dir` under the name `nombre`.
  static bool Apartado(const fs::path& dir, const std::string& nombre) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string n = Utf8(e.path().filename());
      if (n.rfind("rechazado-", 0) == 0 && fs::exists(fs::symlink_status(e.path() / nombre))) return true;
      if (n.rfind(".transzarvelonitaca-rechazado-", 0) == 0 && nombre == n.substr(0, 19)) return true;
    }
    return false;
  }

  // A state file of the tool's, as a planter writes it.
  static void Plantar(const fs::path& p, const std::string& cabecera, const std::vector<std::string>& lineas) {
    std::string t = cabecera + "\n";
    for (const auto& l : lineas) t += l + "\n";
    test::Escribir(p, t + "fin\n");
  }

  static constexpr const char* kSecreto = "secreto de otro usuario";
  fs::path w_, s_, fuera_ = raiz_ / "fuera";

  // The places of one case: its root, working folder, the tool's folder in
  // it, and the other user's folder.
  struct Lugares {
    fs::path raiz_, w_, s_, fuera_;
  };
};

TEST_F(EstadoHostil, PlantedStateIsSetAsideAndNothingOutsideIsTouchedOrRead) {
  // Windows (and Wine) may not let a program make links: those cases skip.
  const bool enlaces = HayEnlaces();
  const std::string diario = "TransZarvelonItaca diario 2", pendiente = "TransZarvelonItaca pendiente 2";
  const std::string afuera = Utf8(fuera_);
  const std::string set = trabajo::ListarCopias(raiz_ / "ZTEMP").back().nombre;
  struct Caso {
    const char* nombre;
    bool enlace;  // it plants a link
    std::function<void(const Lugares&)> plantar;
    const char* apartado;  // the name set aside in the state folder ("" for none)
    const char* mensaje;
    std::vector<std::string> orden = {"restaurar", "--lista"};
    int codigo = 0;
  };
  const std::vector<Caso> casos = {
      {"a journal removing a file outside", false,
       [&](const Lugares& t) { Plantar(t.s_ / "diario", diario, {"borrar\ttablas\t" + afuera + "/secret.txt"}); },
       "diario", "no es de fiar"},
      {"a journal of the old kind, with full paths", false,
       [&](const Lugares& t) {
         Plantar(t.s_ / "diario", "TransZarvelonItaca diario 1", {"borrar\t" + afuera + "/secret.txt"});
       },
       "diario", "no es de fiar"},
      {"a journal moving a file in from outside", false,
       [&](const Lugares& t) {
         Plantar(t.s_ / "diario", diario, {"mover\ttablas\t../fuera/PROFT.DBF.tmp-0123abcd\tPROFT.DBF"});
       },
       "diario", "no es de fiar"},
      {"a journal with a relative path", false,
       [&](const Lugares& t) {
         Plantar(t.s_ / "diario", diario, {"mover\ttablas\tsub/PROFT.DBF.tmp-0123abcd\tsub/PROFT.DBF"});
       },
       "diario", "no es de fiar"},
      {"a journal naming another folder as the result's", false,
       [&](const Lugares& t) {
         Plantar(t.s_ / "diario", diario,
                 {"resultado\t" + afuera, "mover\tresultado\tsecret.txt.tmp-0123abcd\tsecret.txt"});
       },
       "diario", "no es de fiar"},
      {"a journal whose staged file is a link", true,
       [&](const Lugares& t) {
         fs::create_symlink(t.fuera_ / "secret.txt", t.w_ / "PROFT.DBF.tmp-0123abcd");
         Plantar(t.s_ / "diario", diario, {"mover\ttablas\tPROFT.DBF.tmp-0123abcd\tPROFT.DBF"});
       },
       "diario", "no es de fiar"},
      {"a journal that is a link", true, [&](const Lugares& t) { fs::create_symlink(t.fuera_ / "secret.txt", t.s_ / "diario"); },
       "diario", "no es de fiar"},
      {"a journal that is a folder", false, [&](const Lugares& t) { fs::create_directories(t.s_ / "diario" / "x"); }, "diario",
       "no es de fiar"},
      {"a list of staged files outside", false,
       [&](const Lugares& t) {
         test::Escribir(t.fuera_ / "PROFT.DBF.tmp-0123abcd", "de otro");
         Plantar(t.s_ / "pendiente", pendiente, {"destino\ttablas\t../fuera/PROFT.DBF"});
       },
       "pendiente", "no es de fiar"},
      {"a list that is a link", true,
       [&](const Lugares& t) { fs::create_symlink(t.fuera_ / "secret.txt", t.s_ / "pendiente"); }, "pendiente",
       "no es de fiar"},
      {"the tool's folder a link to another", true,
       [&](const Lugares& t) {
         fs::remove_all(t.s_);
         fs::create_directories(t.fuera_ / "estado");
         fs::create_directory_symlink(t.fuera_ / "estado", t.s_);
       },
       ".transzarvelonitaca", "se ha apartado", {"exportar"}},
      {"the tool's folder a file", false,
       [&](const Lugares& t) {
         fs::remove_all(t.s_);
         test::Escribir(t.s_, "x");
       },
       ".transzarvelonitaca", "se ha apartado"},
      {"the lock file a link to a missing file", true,
       [&](const Lugares& t) {
         fs::remove(t.s_ / "bloqueo");
         fs::create_symlink(t.fuera_ / "nuevo.txt", t.s_ / "bloqueo");
       },
       "bloqueo", "se ha apartado"},
      {"the lock file a folder", false,
       [&](const Lugares& t) {
         fs::remove(t.s_ / "bloqueo");
         fs::create_directory(t.s_ / "bloqueo");
       },
       "bloqueo", "se ha apartado"},
      {"the folder of sets a link to another user's documents", true,
       [&](const Lugares& t) {
         fs::rename(t.s_ / "copias", t.raiz_ / "copias-reales");
         fs::create_directory_symlink(t.fuera_ / "docs", t.s_ / "copias");
       },
       "copias", "se ha apartado"},
      {"a set a link to another user's documents", true,
       [&](const Lugares& t) { fs::create_directory_symlink(t.fuera_ / "docs", t.s_ / "copias" / "9_2026-01-01_000000"); },
       "9_2026-01-01_000000", "no es de fiar"},
      {"a staged set a link to another user's documents", true,
       [&](const Lugares& t) {
         fs::create_directory_symlink(t.fuera_ / "docs", t.s_ / "copias" / "9_2026-01-01_000000.tmp-0123abcd");
       },
       "", ""},
      {"a file of a set a link to a private file", true,
       [&](const Lugares& t) {
         const fs::path f = t.s_ / "copias" / set / "DIASHORAST.DBF";
         fs::remove(f);
         fs::create_symlink(t.fuera_ / "secret.txt", f);
       },
       set.c_str(), "no es de fiar"},
      {"a set's list naming a file outside", false,
       [&](const Lugares& t) {
         const fs::path c = t.s_ / "copias" / set / "contenido";
         std::string l = test::Leer(c);
         const std::size_t i = l.find("DIASHORAST.DBF");
         l.replace(i, 14, "../../../../fuera/secret.txt");
         test::Escribir(c, l);
       },
       set.c_str(), "no es de fiar"},
      {"restaurar with a set's file a link to a private file", true,
       [&](const Lugares& t) {
         const fs::path f = t.s_ / "copias" / set / "DIASHORAST.DBF";
         fs::remove(f);
         fs::create_symlink(t.fuera_ / "secret.txt", f);
       },
       set.c_str(), "no es de fiar", {"restaurar"}},
      {"restaurar with a set whose result would go to another user's folder", false,
       [&](const Lugares& t) {
         const fs::path nueva = t.s_ / "copias" / "9_2026-01-01_000000";
         fs::create_directory(nueva);
         test::CopiarArbol(t.s_ / "copias" / set, nueva);
         fs::rename(nueva / "ResultadoZarveloncentro.xml", nueva / "ResultadoZarvelonnada.xml");
         std::string l = test::Leer(nueva / "contenido");
         l.replace(l.find("ResultadoZarveloncentro.xml"), 27, "ResultadoZarvelonnada.xml");
         const std::size_t r = l.find("resultado\t");
         l.replace(r, l.find('\n', r) - r, "resultado\t../fuera");
         test::Escribir(nueva / "contenido", l);
       },
       "", "junto al archivo de ITACA nada.xml", {"restaurar", "9"}, 1},
      {"exportar with a table a link to a private file", true,
       [&](const Lugares& t) {
         fs::remove(t.w_ / "AULAT.DBF");
         fs::create_symlink(t.fuera_ / "secret.txt", t.w_ / "AULAT.DBF");
       },
       "", "es un enlace", {"exportar"}, 1},
      {"restaurar with a table a link to a private file", true,
       [&](const Lugares& t) {
         fs::remove(t.w_ / "DIASHORAST.DBF");
         fs::create_symlink(t.fuera_ / "secret.txt", t.w_ / "DIASHORAST.DBF");
       },
       "", "es un enlace", {"restaurar"}, 1},
  };
  const auto base = test::DirTemporal();
  test::CopiarArbol(raiz_, base.path());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (c.enlace && !enlaces) continue;
    test::DirTemporal dir;
    test::CopiarArbol(base.path(), dir.path());
    const Lugares t{dir.path(), dir.path() / "ZTEMP", dir.path() / "ZTEMP" / ".transzarvelonitaca",
                    dir.path() / "fuera"};
    c.plantar(t);
    const auto fuera = Arbol(t.fuera_);
    std::vector<std::string> orden = c.orden;
    if (orden.front() == "exportar") orden = Exportar(t.raiz_);
    const auto s = Cli(t.raiz_, orden);
    EXPECT_EQ(s.codigo, c.codigo) << s.texto;
    EXPECT_NE(s.texto.find(c.mensaje), std::string::npos) << s.texto;
    EXPECT_EQ(Arbol(t.fuera_), fuera) << s.texto;
    EXPECT_FALSE(fs::exists(t.fuera_ / "nuevo.txt"));
    EXPECT_FALSE(Filtrado(t.w_)) << s.texto;
    EXPECT_FALSE(Filtrado(t.raiz_ / "ZTEMP")) << s.texto;
    if (*c.apartado) {
      const bool propia = std::string(c.apartado) == ".transzarvelonitaca";
      EXPECT_TRUE(Apartado(propia ? t.w_ : t.s_, c.apartado) ||
                  (fs::exists(t.s_ / "copias") && Apartado(t.s_, c.apartado)))
          << s.texto;
    }
    // Set aside once: the next command has nothing to say, and works.
    const auto l = Cli(t.raiz_, {"restaurar", "--lista"});
    EXPECT_EQ(l.codigo, 0) << l.texto;
    EXPECT_EQ(l.texto.find("apartado"), std::string::npos) << l.texto;
    EXPECT_EQ(Arbol(t.fuera_), fuera);
  }
}

// The seven tables of a working folder, each by its size and a hash of its
// bytes ("" when missing).
std::map<std::string, std::string> Tablas(const fs::path& w) {
  std::map<std::string, std::string> m;
  for (const auto& t : kTablas) {
    if (!fs::exists(w / t)) continue;
    const std::string b = test::Leer(w / t);
    m[t] = std::to_string(b.size()) + " " + std::to_string(std::hash<std::string>()(b));
  }
  return m;
}

// A copy set is found by the folder it is in, not by where it was made: a
// working folder copied or moved (a shared drive under another letter) puts
// its sets back into itself, and a result beside it where it now is.
TEST_F(EstadoHostil, ACopiedOrMovedFolderRestoresIntoItself) {
  const auto tablas = Tablas(w_);
  const std::string resultado = test::Leer(raiz_ / "ResultadoZarveloncentro.xml");
  const fs::path copia = raiz_ / "ZTEMP copia";
  fs::create_directory(copia);
  test::CopiarArbol(w_, copia);
  auto s = test::Ejecutar({ZI_CLI, "restaurar", "1", "--dir", Utf8(copia)});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(Tablas(copia), tablas);
  EXPECT_EQ(Tablas(w_), tablas);
  const auto restauradas = Tablas(copia);

  const fs::path movida = raiz_ / "Cap d'estudis";
  fs::rename(copia, movida);
  // Set 4 is what restaurar 1 replaced.
  s = test::Ejecutar({ZI_CLI, "restaurar", "4", "--dir", Utf8(movida)});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(Tablas(movida), tablas);
  EXPECT_EQ(Tablas(w_), tablas);

  // The school's folder moved as a whole: the set of importar puts the
  // result back beside the ITACA file, where that now is.
  test::DirTemporal otra;
  test::CopiarArbol(raiz_, otra.path());
  fs::remove(otra.path() / "ResultadoZarveloncentro.xml");
  s = test::Ejecutar({ZI_CLI, "restaurar", "3", "--dir", Utf8(otra.path() / "ZTEMP")});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(fs::exists(otra.path() / "ResultadoZarveloncentro.xml")) << s.texto;
  EXPECT_EQ(test::Leer(raiz_ / "ResultadoZarveloncentro.xml"), resultado);
  EXPECT_EQ(Tablas(w_), tablas);
  EXPECT_NE(restauradas, tablas);
}

// A set whose files are not as they were kept is never restored, and says
// which file is wrong; nothing changes. The list marks it.
TEST_F(EstadoHostil, ADamagedSetIsListedAndNeverRestored) {
  const auto tablas = Tablas(w_);
  const fs::path set = s_ / "copias" / trabajo::ListarCopias(w_).front().nombre;
  struct Caso {
    const char* nombre;
    std::function<void()> danar;
    const char* lista;  // what --lista says of it ("" when it cannot tell)
    const char* error;
  };
  const std::vector<Caso> casos = {
      {"a file cut short", [&] { test::Escribir(set / "PROFT.DBF", "0123456789"); }, "PROFT.DBF tiene 10 bytes",
       "PROFT.DBF"},
      {"a file changed, its size kept",
       [&] {
         std::string b = test::Leer(set / "AULAT.DBF");
         b[b.size() / 2] ^= 0x55;
         test::Escribir(set / "AULAT.DBF", b);
       },
       "", "AULAT.DBF no es como se guard"},
      {"a file gone", [&] { fs::remove(set / "ASIGT.DBF"); }, "le falta ASIGT.DBF", "le falta ASIGT.DBF"},
  };
  const auto antes = test::DirTemporal();
  test::CopiarArbol(s_ / "copias", antes.path());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove_all(s_ / "copias");
    fs::create_directory(s_ / "copias");
    test::CopiarArbol(antes.path(), s_ / "copias");
    c.danar();
    auto s = Cli(raiz_, {"restaurar", "--lista"});
    EXPECT_EQ(s.codigo, 0) << s.texto;
    if (*c.lista) {
      EXPECT_NE(s.texto.find("Da\xC3\xB1" "ada, no se puede restaurar: " + std::string(c.lista)), std::string::npos)
          << s.texto;
    }
    s = Cli(raiz_, {"restaurar", "1"});
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_NE(s.texto.find(c.error), std::string::npos) << s.texto;
    EXPECT_EQ(Tablas(w_), tablas);
    EXPECT_TRUE(fs::exists(set)) << "a damaged set is kept";
  }
}

// The set's list as other programs may leave it: line ends of Windows,
// blanks at the ends of lines and its last line lost are read as they were
// meant. A list that lost one of its files is damaged, and stays, listed,
// however many runs come after it.
TEST_F(EstadoHostil, ASetsListWithOtherLineEndsOrCutIsReadOrReportedNeverDeleted) {
  const std::string nombre = trabajo::ListarCopias(w_).front().nombre;
  const fs::path lista = s_ / "copias" / nombre / "contenido";
  const std::string original = test::Leer(lista);
  auto conLineas = [&](const std::function<std::string(const std::string&)>& cambiar) {
    std::string r;
    std::size_t i = 0;
    while (i < original.size()) {
      const std::size_t f = original.find('\n', i);
      r += cambiar(original.substr(i, f - i));
      i = f + 1;
    }
    return r;
  };
  const std::vector<std::pair<const char*, std::string>> legibles = {
      {"CRLF", conLineas([](const std::string& l) { return l + "\r\n"; })},
      {"blanks at the ends", conLineas([](const std::string& l) { return l + "  \t \n"; })},
      {"the last line lost", original.substr(0, original.size() - 4)},
      {"the last line end lost", original.substr(0, original.size() - 1)},
  };
  const auto tablas = Tablas(w_);
  std::map<std::string, std::string> restauradas;
  for (const auto& [que, texto] : legibles) {
    SCOPED_TRACE(que);
    test::Escribir(lista, texto);
    const auto copias = trabajo::ListarCopias(w_);
    ASSERT_EQ(copias.front().nombre, nombre);
    EXPECT_EQ(copias.front().dano, "");
    EXPECT_EQ(copias.front().archivos.size(), kTablas.size());
    const auto s = Cli(raiz_, {"restaurar", nombre});
    ASSERT_EQ(s.codigo, 0) << s.texto;
    if (restauradas.empty()) restauradas = Tablas(w_);
    EXPECT_NE(Tablas(w_), tablas);
    EXPECT_EQ(Tablas(w_), restauradas);
  }
  // Cut in the middle of its list of files.
  const std::size_t ultimo = original.rfind("archivo\t");
  test::Escribir(lista, original.substr(0, ultimo + 12));
  auto s = Cli(raiz_, {"restaurar", "--lista"});
  EXPECT_NE(s.texto.find("sin nombrarlo en su lista"), std::string::npos) << s.texto;
  s = Cli(raiz_, {"restaurar", nombre});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  for (int i = 0; i < 11; ++i) ASSERT_EQ(Cli(raiz_, Exportar(raiz_, i % 2)).codigo, 0);
  const auto copias = trabajo::ListarCopias(w_);
  EXPECT_TRUE(fs::exists(lista));
  ASSERT_EQ(copias.size(), trabajo::kCopiasGuardadas + 1);  // ten sound ones, and the damaged one
  EXPECT_EQ(copias.front().nombre, nombre);
  EXPECT_NE(copias.front().dano, "");
}

// Sets go by their number, not by the clock: with the clock set back (the
// autumn change, a machine with another time), the last run's set is still
// the newest, listed last and the one plain restaurar takes.
TEST_F(EstadoHostil, SetsFollowTheirNumberWhenTheClockGoesBack) {
  auto exportar = [&](const char* tz, bool conservar) {
    const auto s = test::Ejecutar(Orden(raiz_, Exportar(raiz_, conservar)), {{"TZ", tz}});
    ASSERT_EQ(s.codigo, 0) << s.texto;
  };
  exportar("AAA-5", false);  // five hours ahead of the next run's clock
  exportar("BBB+0", true);
  const auto copias = trabajo::ListarCopias(w_);
  ASSERT_EQ(copias.size(), 5u);
  const auto& penultima = copias[3];
  const auto& ultima = copias[4];
  if (ultima.nombre.substr(ultima.nombre.find('_')) > penultima.nombre.substr(penultima.nombre.find('_')))
    GTEST_SKIP() << "the clock could not be set back here (" << penultima.nombre << ", " << ultima.nombre << ")";
  const auto tablas = Tablas(w_);
  auto s = Cli(raiz_, {"restaurar", "--lista"});
  EXPECT_LT(s.texto.find(penultima.nombre), s.texto.find(ultima.nombre)) << s.texto;
  s = Cli(raiz_, {"restaurar"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Restaurada la copia " + ultima.nombre), std::string::npos) << s.texto;
  EXPECT_NE(Tablas(w_), tablas);
}

// The guards: no report among the tool's own files; restaurar takes the
// result folder's lock as importar does; a restored result has the
// permissions it had when it was kept.
TEST_F(EstadoHostil, TheGuardsOfTheStateHold) {
  const std::string set = trabajo::ListarCopias(w_).front().nombre;
  for (const fs::path& informe : {s_ / "diario", s_ / "copias" / set / "contenido", s_ / "informe.html"}) {
    SCOPED_TRACE(Utf8(informe));
    auto o = Exportar(raiz_);
    o.insert(o.end(), {"--informe", Utf8(informe)});
    const auto s = Cli(raiz_, o);
    EXPECT_EQ(s.codigo, 2) << s.texto;
    EXPECT_NE(s.texto.find("donde la conversi\xC3\xB3n guarda lo suyo"), std::string::npos) << s.texto;
  }
  EXPECT_EQ(trabajo::ListarCopias(w_).size(), 3u);

  // The newest set holds a result: its folder is another run's for now.
  const std::string resultado = test::Leer(raiz_ / "ResultadoZarveloncentro.xml");
  const auto tablas = Tablas(w_);
  {
    trabajo::BloqueoCarpeta otra(raiz_, trabajo::BloqueoCarpeta::Forma::Otra);
    const auto s = Cli(raiz_, {"restaurar"});
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_NE(test::Barras(s.texto).find("Otra conversi\xC3\xB3n est\xC3\xA1 usando la carpeta " +
                                         test::Barras(Utf8(raiz_))),
              std::string::npos)
        << s.texto;
  }
  EXPECT_EQ(test::Leer(raiz_ / "ResultadoZarveloncentro.xml"), resultado);
  EXPECT_EQ(Tablas(w_), tablas);

#ifndef _WIN32
  // A private result, replaced, deleted, and put back: private again.
  fs::permissions(raiz_ / "ResultadoZarveloncentro.xml", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(Cli(raiz_, Importar(raiz_)).codigo, 0);
  fs::remove(raiz_ / "ResultadoZarveloncentro.xml");
  const auto s = Cli(raiz_, {"restaurar"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(fs::status(raiz_ / "ResultadoZarveloncentro.xml").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

#if !defined(_WIN32) && defined(ZI_STRACE)

// The calls a command makes, in order, as strace prints them.
std::vector<std::string> Llamadas(const std::vector<std::string>& orden, const std::string& cuales) {
  test::DirTemporal d;
  std::vector<std::string> args = {ZI_STRACE, "-f", "-o", Utf8(d / "llamadas"), "-e", "trace=" + cuales};
  args.insert(args.end(), orden.begin(), orden.end());
  test::Ejecutar(args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  std::vector<std::string> r;
  const std::string texto = test::Leer(d / "llamadas");
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t f = texto.find('\n', i);
    const std::string l = texto.substr(i, f - i);
    i = f == std::string::npos ? texto.size() : f + 1;
    if (l.find("resumed>") == std::string::npos && l.find('(') != std::string::npos) r.push_back(l);
  }
  return r;
}

// The index (from 1) among the calls named `llamada` of the first one whose
// line holds `que`.
int Indice(const std::vector<std::string>& llamadas, const std::string& llamada, const std::string& que) {
  int n = 0;
  for (const auto& l : llamadas) {
    if (l.find(" " + llamada + "(") == std::string::npos) continue;
    ++n;
    if (l.find(que) != std::string::npos) return n;
  }
  return 0;
}

// A run killed after its set is complete but before its journal: no set
// appears (none that plain restaurar would take and find nothing to do).
TEST_F(EstadoHostil, ARunKilledBeforeItsJournalLeavesNoSet) {
  const auto antes = trabajo::ListarCopias(w_);
  const auto tablas = Tablas(w_);
  test::DirTemporal prueba;
  test::CopiarArbol(raiz_, prueba.path());
  const int diario = Indice(Llamadas(Orden(prueba.path(), Exportar(prueba.path())), "renameat"), "renameat",
                            "\"diario\")");
  ASSERT_GT(diario, 0);
  std::vector<std::string> args = {ZI_STRACE, "-f", "-o", "/dev/null", "-e",
                                    "inject=renameat:signal=KILL:when=" + std::to_string(diario)};
  const auto o = Orden(raiz_, Exportar(raiz_));
  args.insert(args.end(), o.begin(), o.end());
  ASSERT_NE(test::Ejecutar(args, {{"ASAN_OPTIONS", "detect_leaks=0"}}).codigo, 0);
  ASSERT_EQ(Cli(raiz_, {"restaurar", "--lista"}).codigo, 0);
  const auto despues = trabajo::ListarCopias(w_);
  ASSERT_EQ(despues.size(), antes.size());
  for (std::size_t i = 0; i < antes.size(); ++i) EXPECT_EQ(despues[i].nombre, antes[i].nombre);
  EXPECT_EQ(Tablas(w_), tablas);
  EXPECT_EQ(Restos(raiz_), std::vector<std::string>{});
}

// A disk that fills while a file is copied into a set (where no second name
// can be made, as across file systems) says so in those words, and changes
// nothing.
TEST_F(EstadoHostil, AFullDiskWhileKeepingACopySaysSo) {
  const auto antes = trabajo::ListarCopias(w_);
  const auto tablas = Tablas(w_);
  test::DirTemporal prueba;
  test::CopiarArbol(raiz_, prueba.path());
  // The tool's own small files are written with pwrite (a run's tables and
  // the sanitizers' runtime with write): the first one once a second name
  // has been refused is the copy's.
  const auto llamadas = Llamadas(Orden(prueba.path(), Exportar(prueba.path())), "pwrite64,linkat");
  int escrituras = 0;
  for (const auto& l : llamadas) {
    if (l.find(" linkat(") != std::string::npos) break;
    escrituras += l.find(" pwrite64(") != std::string::npos;
  }
  std::vector<std::string> args = {ZI_STRACE, "-f", "-o", "/dev/null", "-e", "inject=linkat:error=EXDEV",
                                    "-e", "inject=pwrite64:error=ENOSPC:when=" + std::to_string(escrituras + 1)};
  const auto o = Orden(raiz_, Exportar(raiz_));
  args.insert(args.end(), o.begin(), o.end());
  const auto s = test::Ejecutar(args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_NE(s.texto.find("no queda espacio en el disco"), std::string::npos) << s.texto;
  EXPECT_EQ(Tablas(w_), tablas);
  EXPECT_EQ(trabajo::ListarCopias(w_).size(), antes.size());
  EXPECT_EQ(Restos(raiz_), std::vector<std::string>{});
}

#endif

}  // namespace
}  // namespace zi
