// Replacing several files all or none: when one rename fails after others
// have gone through, every file is put back as it was and nothing is left
// behind. A replaced file keeps its permissions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "io/atomic_file.h"
#include "support/abierto.h"
#include "support/escuela.h"
#include "trabajo/transaccion.h"

namespace zi::io {
namespace {

namespace fs = std::filesystem;

// The temporary file staged beside `target`.
fs::path Temporal(const fs::path& target) {
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    if (e.path().filename().string().rfind(target.filename().string() + ".tmp", 0) == 0) return e.path();
  return {};
}

// A run's commit of every file or none, in the folder of its files: the
// transaction is taken first, as a run takes it before staging its files.
// The tool's own sub-folder (its lock, journal and copies) goes once the
// commit is done, so that the test's folder holds only the files themselves.
class Ejecucion {
 public:
  explicit Ejecucion(const fs::path& dir) : propia_(trabajo::CarpetaPropia(dir)) { tx_.emplace(dir); }
  ~Ejecucion() { Terminar(); }

  void ConfirmarTodos(std::vector<StagedFile>& archivos) {
    try {
      tx_->Confirmar(archivos, {}, "exportar", "");
    } catch (...) {
      Terminar();
      throw;
    }
    Terminar();
  }

 private:
  void Terminar() {
    tx_.reset();
    std::error_code ec;
    // Kept copies of read-only files are read-only too (and on Windows no
    // file so marked can be removed).
    for (fs::recursive_directory_iterator it(propia_, ec), fin; !ec && it != fin; it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(propia_, ec);
  }

  fs::path propia_;
  std::optional<trabajo::Transaccion> tx_;
};

TEST(ConfirmarTodos, ARenameThatFailsPutsBackEveryFileAlreadyReplaced) {
  // The file that cannot be replaced stands first, in the middle and last;
  // before it, files that existed and one that did not.
  for (int falla = 0; falla < 4; ++falla) {
    SCOPED_TRACE("failing file " + std::to_string(falla));
    test::DirTemporal dir;
    const std::vector<std::string> nombres = {"ASIGT.DBF", "AULAT.DBF", "GRUPOST.DBF", "CURSOST.DBF"};
    for (const auto& n : nombres)
      if (n != "GRUPOST.DBF") test::Escribir(dir / n, "viejo " + n);
    const auto antes = test::Contenido(dir.path());

    Ejecucion ejecucion(dir.path());
    std::vector<StagedFile> archivos;
    for (const auto& n : nombres) archivos.emplace_back(dir / n, "nuevo " + n);
    // Its temporary file vanishes: the rename of that one fails.
    const fs::path quitado = Temporal(dir / nombres[falla]);
    ASSERT_FALSE(quitado.empty());
    fs::remove(quitado);

    try {
      ejecucion.ConfirmarTodos(archivos);
      ADD_FAILURE() << "the commit did not fail";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(nombres[falla]), std::string::npos) << e.what();
    }
    archivos.clear();
    EXPECT_EQ(test::Contenido(dir.path()), antes);
  }
}

TEST(ConfirmarTodos, AllGoThroughAndNothingIsLeftBeside) {
  test::DirTemporal dir;
  test::Escribir(dir / "ASIGT.DBF", "viejo");
  Ejecucion ejecucion(dir.path());
  std::vector<StagedFile> archivos;
  archivos.emplace_back(dir / "ASIGT.DBF", "nuevo A");
  archivos.emplace_back(dir / "AULAT.DBF", "nuevo B");
  ejecucion.ConfirmarTodos(archivos);
  archivos.clear();
  EXPECT_EQ(test::Contenido(dir.path()), (std::map<std::string, std::string>{{"ASIGT.DBF", "nuevo A"}, {"AULAT.DBF", "nuevo B"}}));
}

// A target another program holds open: the whole commit stops naming that
// file and saying to close it, whether it is the first, a middle or the last
// one; every file stays as it was and no temporary file or kept-aside copy is
// left. One file written alone fares the same.
TEST(ConfirmarTodos, ATargetHeldOpenByAnotherProgramStopsItBeforeAnythingChanges) {
  const std::vector<std::string> nombres = {"ASIGT.DBF", "AULAT.DBF", "GRUPOST.DBF", "CURSOST.DBF"};
  for (const auto retencion : test::Retenciones()) {
    // A classic record lock of this very process is no other program's.
    if (retencion == test::Retencion::bloqueoRegistro) continue;
    for (const std::string abierto : {"ASIGT.DBF", "AULAT.DBF", "CURSOST.DBF", "solo"}) {
      SCOPED_TRACE(test::Nombre(retencion) + ", " + abierto);
      test::DirTemporal dir;
      for (const auto& n : nombres)
        if (n != "GRUPOST.DBF") test::Escribir(dir / n, "viejo " + n);
      const fs::path retenido = dir / (abierto == "solo" ? "ASIGT.DBF" : abierto);
      const auto antes = test::Contenido(dir.path());
      std::string mensaje;
      {
        test::Abierto otro(retenido, retencion);
        ASSERT_TRUE(otro.ok());
        try {
          if (abierto == "solo") {
            writeAtomically(retenido, "nuevo");
          } else {
            Ejecucion ejecucion(dir.path());
            std::vector<StagedFile> archivos;
            for (const auto& n : nombres) archivos.emplace_back(dir / n, "nuevo " + n);
            ejecucion.ConfirmarTodos(archivos);
          }
          ADD_FAILURE() << "the file held open was replaced";
        } catch (const FileError& e) {
          mensaje = e.what();
        }
      }
      EXPECT_EQ(mensaje, "Otro programa tiene abierto " + nombreArchivo(retenido) +
                             ": ci\xC3\xA9rrelo y vuelva a intentarlo.");
      EXPECT_EQ(test::Contenido(dir.path()), antes);
    }
  }
  // Once it is closed, the same files go through.
  test::DirTemporal dir;
  test::Escribir(dir / "ASIGT.DBF", "viejo");
  { test::Abierto otro(dir / "ASIGT.DBF", test::Retenciones().front()); }
  writeAtomically(dir / "ASIGT.DBF", "nuevo");
  EXPECT_EQ(test::Contenido(dir.path()), (std::map<std::string, std::string>{{"ASIGT.DBF", "nuevo"}}));
}

// A file handed over in pieces (a table written a block at a time) whose
// producer fails part way: nothing of the run is left staged, whatever failed.
TEST(StageAll, AProducerThatFailsPartWayLeavesEveryFileAsItWas) {
  struct Fallo {
    const char* que;
    std::function<void()> lanzar;
  };
  const Fallo fallos[] = {
      {"the producer's own error", [] { throw std::runtime_error("tabla ilegible"); }},
      {"a file error", [] { throw FileError("No se puede escribir AULAT.DBF: disco lleno"); }},
  };
  for (const auto& f : fallos) {
    SCOPED_TRACE(f.que);
    test::DirTemporal dir;
    test::Escribir(dir / "ASIGT.DBF", "viejo A");
    test::Escribir(dir / "AULAT.DBF", "viejo B");
    const auto antes = test::Contenido(dir.path());
    std::vector<std::pair<fs::path, Producer>> archivos;
    archivos.emplace_back(dir / "ASIGT.DBF", [](const std::function<void(std::string_view)>& put) {
      put("nuevo ");
      put("A");
    });
    archivos.emplace_back(dir / "AULAT.DBF", [&](const std::function<void(std::string_view)>& put) {
      put(std::string(100000, 'b'));
      f.lanzar();
    });
    EXPECT_ANY_THROW(stageAll(archivos));
    EXPECT_EQ(test::Contenido(dir.path()), antes);
  }
  test::DirTemporal dir;
  Ejecucion ejecucion(dir.path());
  std::vector<std::pair<fs::path, Producer>> archivos;
  archivos.emplace_back(dir / "ASIGT.DBF", [](const std::function<void(std::string_view)>& put) {
    put("nuevo ");
    put("");
    put("A");
  });
  auto staged = stageAll(archivos);
  ejecucion.ConfirmarTodos(staged);
  EXPECT_EQ(test::Contenido(dir.path()), (std::map<std::string, std::string>{{"ASIGT.DBF", "nuevo A"}}));
}

}  // namespace
}  // namespace zi::io

namespace zi::io {
namespace {

// Every code the system may give has a Spanish reason, never the system's own
// English text; the usual ones say what the user can act on.
TEST(Razon, EveryCodeOfTheSystemHasASpanishText) {
  for (int err = 1; err < 256; ++err) {
    SCOPED_TRACE(err);
    const std::string r = razon(err);
    EXPECT_FALSE(r.empty());
    EXPECT_EQ(r.find(std::strerror(err)), std::string::npos) << r;
    EXPECT_EQ(r, razon(std::error_code(err, std::generic_category())));
  }
  const std::vector<std::pair<int, std::string>> conocidos = {
      {ENOENT, "no existe el archivo o la carpeta"},
      {EACCES, "permiso denegado"},
      {ENAMETOOLONG, "el nombre o la ruta es demasiado largo"},
      {ENOSPC, "no queda espacio en el disco"},
      {EROFS, "el disco es de solo lectura"},
      {EFBIG, "el archivo es demasiado grande"},
      {ENOMEM, "no hay memoria suficiente"},
      {EBUSY, "otro programa lo tiene abierto"},
      {0, "error de lectura o escritura en el disco"},  // a call that failed without saying why
  };
  for (const auto& [err, texto] : conocidos) EXPECT_EQ(razon(err), texto) << err;
}

// A name too long for the file system, as the file or as a folder on its way:
// reading and writing say so in Spanish and name the file.
TEST(Razon, ANameTooLongIsToldInSpanishNamingTheFile) {
  test::DirTemporal dir;
  const std::string largo(300, 'n');
  for (const fs::path& p : {dir.path() / (largo + ".xml"), dir.path() / largo / "centro.xml"}) {
    SCOPED_TRACE(p.string());
    const std::vector<std::pair<const char*, std::function<void()>>> operaciones = {
        {"No se puede leer ", [&] { readAll(p); }},
        {"No se puede escribir ", [&] { writeAtomically(p, "x"); }},
    };
    for (const auto& [empieza, hacer] : operaciones) {
      try {
        hacer();
        ADD_FAILURE() << "no error";
      } catch (const FileError& e) {
        const std::string m = e.what();
        EXPECT_EQ(m, empieza + nombreArchivo(p) + ": el nombre o la ruta es demasiado largo") << m;
      }
    }
  }
}

// What is not of the family (no memory, a fault of the program, a call of the
// system) becomes a Spanish message about the file at hand, without the
// library's English text.
TEST(Razon, AFailureOutsideTheFamilyNamesTheFileInSpanish) {
  const fs::path archivo = fs::path("dir") / "Horario 2ºB.xml";
  const std::vector<std::pair<std::exception_ptr, std::string>> casos = {
      {std::make_exception_ptr(std::bad_alloc()), "no hay memoria suficiente para terminar el trabajo"},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_space_on_device), "write")),
       "no queda espacio en el disco"},
      {std::make_exception_ptr(std::out_of_range("vector::_M_range_check: __n (which is 7) >= this->size()")),
       "error interno del programa"},
  };
  for (const auto& [fallo, motivo] : casos) {
    try {
      std::rethrow_exception(fallo);
    } catch (const std::exception& e) {
      EXPECT_EQ(mensajeInesperado(e, archivo), nombreArchivo(archivo) + ": " + motivo + ".") << e.what();
    }
  }
}

// Each layer turns what is not of the family into its own kind of error and
// lets the family through untouched: a finer kind stays itself, with its
// message, and what the work gives back comes back.
TEST(Razon, EachLayerKeepsTheFamilyAndTurnsTheRestIntoItsOwnKind) {
  class Propio : public Error {
   public:
    using Error::Error;
  };
  class MasFino : public RunError {
   public:
    using RunError::RunError;
  };
  const fs::path archivo = fs::path("dir") / "PROFT.DBF";
  const std::string sinMemoria = nombreArchivo(archivo) + ": no hay memoria suficiente para terminar el trabajo.";
  EXPECT_EQ(EnLaFamilia<Propio>(archivo, [] { return std::string("leído"); }), "leído");
  try {
    EnLaFamilia<Propio>(archivo, [] { throw std::bad_alloc(); });
    ADD_FAILURE() << "no error";
  } catch (const Propio& e) {
    EXPECT_EQ(e.what(), sinMemoria);
  }
  try {
    EnLaFamilia(archivo, [] { throw std::bad_alloc(); });
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.what(), sinMemoria);
  }
  try {
    EnLaFamilia<Propio>(archivo, [] { throw MasFino("PROFT.DBF: la fila 3 no se puede leer"); });
    ADD_FAILURE() << "no error";
  } catch (const MasFino& e) {
    EXPECT_STREQ(e.what(), "PROFT.DBF: la fila 3 no se puede leer");
  }
}

}  // namespace
}  // namespace zi::io

namespace zi::io {
namespace {

namespace fs = std::filesystem;

// How a file is replaced: alone, or with others all or none.
enum class Via { solo, todos };

void Reemplazar(Via via, const fs::path& target, const std::string& bytes) {
  if (via == Via::solo) {
    writeAtomically(target, bytes);
  } else {
    Ejecucion ejecucion(target.parent_path());
    std::vector<StagedFile> archivos;
    archivos.emplace_back(target, bytes);
    archivos.emplace_back(target.parent_path() / "ASIGNOMT.DBF", "otro");
    ejecucion.ConfirmarTodos(archivos);
  }
}

bool SinEscritura(const fs::path& p) {
  const auto w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (fs::status(p).permissions() & w) == fs::perms::none;
}

// A read-only table is replaced and stays read-only, on both systems (on
// Windows, the read-only attribute), whichever way it is written.
TEST(Permisos, AReadOnlyFileIsReplacedAndStaysReadOnly) {
  for (const Via via : {Via::solo, Via::todos}) {
    SCOPED_TRACE(via == Via::solo ? "alone" : "all or none");
    test::DirTemporal dir;
    const fs::path t = dir.escribir("PROFT.DBF", "viejo");
    fs::permissions(t, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_TRUE(SinEscritura(t));
    Reemplazar(via, t, "nuevo");
    EXPECT_EQ(test::Leer(t), "nuevo");
    EXPECT_TRUE(SinEscritura(t));
    // A second run replaces it again.
    Reemplazar(via, t, "otra vez");
    EXPECT_EQ(test::Leer(t), "otra vez");
    EXPECT_TRUE(SinEscritura(t));
    const std::vector<std::string> esperadas =
        via == Via::solo ? std::vector<std::string>{"PROFT.DBF"} : std::vector<std::string>{"ASIGNOMT.DBF", "PROFT.DBF"};
    EXPECT_EQ(dir.entradas(), esperadas);
    fs::permissions(t, fs::perms::owner_write, fs::perm_options::add);
  }
}

// A failed all-or-none commit puts a read-only file back read-only, with its
// old contents, and leaves nothing beside it.
TEST(Permisos, AReadOnlyFilePutBackAfterAFailedCommitStaysReadOnly) {
  test::DirTemporal dir;
  const fs::path a = dir.escribir("ASIGT.DBF", "viejo A");
  fs::permissions(a, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Ejecucion ejecucion(dir.path());
  std::vector<StagedFile> archivos;
  archivos.emplace_back(a, "nuevo A");
  archivos.emplace_back(dir / "AULAT.DBF", "nuevo B");
  fs::remove(Temporal(dir / "AULAT.DBF"));  // the second rename fails
  EXPECT_THROW(ejecucion.ConfirmarTodos(archivos), FileError);
  archivos.clear();
  EXPECT_EQ(test::Contenido(dir.path()), (std::map<std::string, std::string>{{"ASIGT.DBF", "viejo A"}}));
  EXPECT_TRUE(SinEscritura(a));
  fs::permissions(a, fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32

unsigned Modo(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A replaced file keeps its exact bits: a table with private data at 0600 is
// never readable by others, not even while staged; a new file gets 0666 less
// the umask.
TEST(Permisos, AReplacedFileKeepsItsModeAndANewOneGetsTheDefault) {
  const mode_t mascara = ::umask(022);
  ::umask(mascara);
  for (const Via via : {Via::solo, Via::todos}) {
    for (const unsigned modo : {0600u, 0640u, 0444u, 0400u, 0755u, 0604u}) {
      SCOPED_TRACE(std::string(via == Via::solo ? "alone" : "all or none") + ", mode " + std::to_string(modo));
      test::DirTemporal dir;
      const fs::path t = dir.escribir("PROFT.DBF", "viejo");
      ASSERT_EQ(::chmod(t.c_str(), modo), 0);
      Reemplazar(via, t, "nuevo");
      EXPECT_EQ(test::Leer(t), "nuevo");
      EXPECT_EQ(Modo(t), modo);
      if (via == Via::todos) {
        EXPECT_EQ(Modo(dir / "ASIGNOMT.DBF"), 0666u & ~mascara);
      }
    }
  }
  // The staged file has the bits before it takes the target's place.
  test::DirTemporal dir;
  const fs::path t = dir.escribir("PROFT.DBF", "viejo");
  ASSERT_EQ(::chmod(t.c_str(), 0600), 0);
  StagedFile staged(t, "nuevo");
  EXPECT_EQ(Modo(Temporal(t)), 0600u);
  staged.commit();
  EXPECT_EQ(Modo(t), 0600u);
}

// The owner and group go with the file where the process may set them (here,
// when the tests run with the rights to give a file away).
TEST(Permisos, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file to another user";
  for (const Via via : {Via::solo, Via::todos}) {
    SCOPED_TRACE(via == Via::solo ? "alone" : "all or none");
    test::DirTemporal dir;
    const fs::path t = dir.escribir("PROFT.DBF", "viejo");
    ASSERT_EQ(::chown(t.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(t.c_str(), 06750), 0);  // a change of owner clears these: they come back
    Reemplazar(via, t, "nuevo");
    struct stat st{};
    ASSERT_EQ(::stat(t.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 06750u);
    EXPECT_EQ(test::Leer(t), "nuevo");
  }
}

#endif

}  // namespace
}  // namespace zi::io
