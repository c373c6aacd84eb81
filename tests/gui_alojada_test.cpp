// The docked window against a real host window, under a virtual X server
// (Xvfb) started for the test: the host stand-in (anfitrion_x11) opens a
// window and prints its id, the tool is started with "importar" or
// "exportar" and that id, as the host starts it, from a folder of its own (it
// writes Zarvelon.ini beside its executable). Everything the tool prints on
// its error output is kept: in normal use there must be nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archivos.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

std::string Leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// A program started in the background; killed and reaped when it goes out of
// scope unless it has ended.
class Proceso {
 public:
  // `salida`: a pipe end to take its standard output, or -1; its standard
  // error goes to `error` when given.
  Proceso(const std::vector<std::string>& argv, const std::vector<std::string>& entorno, int salida = -1,
          const fs::path& error = {}, int extra = -1) {
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    if (salida >= 0) posix_spawn_file_actions_adddup2(&acciones, salida, 1);
    if (!error.empty())
      posix_spawn_file_actions_addopen(&acciones, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (extra >= 0) posix_spawn_file_actions_adddup2(&acciones, extra, 3);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), entorno.begin(), entorno.end());
    std::vector<char*> e;
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    if (posix_spawn(&pid_, a[0], &acciones, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acciones);
  }
  ~Proceso() {
    if (pid_ > 0 && !codigo_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  void matar() {
    kill(pid_, SIGKILL);
    esperar(10s);
  }
  // The exit code once it has ended within `plazo`.
  std::optional<int> esperar(std::chrono::milliseconds plazo) {
    const auto fin = Reloj::now() + plazo;
    while (!codigo_) {
      int estado = 0;
      if (waitpid(pid_, &estado, WNOHANG) == pid_) {
        codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
        break;
      }
      if (Reloj::now() >= fin) break;
      std::this_thread::sleep_for(20ms);
    }
    return codigo_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> codigo_;
};

// A line from a pipe, waiting at most a few seconds.
std::string Linea(int fd) {
  std::string s;
  const auto fin = Reloj::now() + 10s;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  char c;
  while (Reloj::now() < fin) {
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return s;
      s += c;
    } else if (n == 0) {
      break;
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  return s;
}

class Alojada : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* xvfb = ZI_XVFB;
    if (!*xvfb) GTEST_SKIP() << "Xvfb is needed (scripts/setup.sh installs it)";
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    servidor_.emplace(std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                                               "tcp"},
                      std::vector<std::string>{}, -1, dir_ / "xvfb.txt", p[1]);
    close(p[1]);
    const std::string numero = Linea(p[0]);
    close(p[0]);
    ASSERT_FALSE(numero.empty()) << Leer(dir_ / "xvfb.txt");
    pantalla_ = ":" + numero;
    x_ = xcb_connect(pantalla_.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x_));

    // The tool in a folder of its own, with its working folder and a private
    // runtime folder (Qt says so on its error output when there is none).
    fs::copy_file(ZI_GUI, dir_ / "TransZarvelonItaca");
    fs::create_directories(dir_ / "ZTEMP");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    if (x_) xcb_disconnect(x_);
  }

  std::vector<std::string> Entorno() const {
    return {"DISPLAY=" + pantalla_, "QT_QPA_PLATFORM=xcb", "ZTEMP=" + (dir_ / "ZTEMP").string(),
            "XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
  }

  // Starts the host stand-in; its window's id as the host passes it.
  std::string Anfitrion() {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    anfitrion_.emplace(std::vector<std::string>{ZI_ANFITRION}, Entorno(), p[1]);
    close(p[1]);
    const std::string id = Linea(p[0]);
    close(p[0]);
    return id;
  }

  std::unique_ptr<Proceso> Herramienta(const std::string& sentido, const std::string& ventana) {
    return std::make_unique<Proceso>(
        std::vector<std::string>{(dir_ / "TransZarvelonItaca").string(), sentido, ventana}, Entorno(), -1,
        dir_ / "error.txt");
  }

  // The children of `padre` that are mapped.
  std::vector<xcb_window_t> Hijas(xcb_window_t padre) {
    std::vector<xcb_window_t> r;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(x_, xcb_query_tree(x_, padre), nullptr);
    if (!t) return r;
    const xcb_window_t* h = xcb_query_tree_children(t);
    for (int i = 0; i < xcb_query_tree_children_length(t); ++i) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, h[i]), nullptr);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) r.push_back(h[i]);
      free(a);
    }
    free(t);
    return r;
  }
  std::string Titulo(xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        x_, xcb_get_property(x_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string s = r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                    static_cast<size_t>(xcb_get_property_value_length(r)))
                      : std::string();
    free(r);
    return s;
  }
  // Waits until a mapped top-level window has a title that starts with
  // `titulo` (WM_NAME is Latin-1: ASCII titles only).
  bool Aparece(const std::string& titulo) {
    const xcb_window_t raiz = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    for (const auto fin = Reloj::now() + 15s; Reloj::now() < fin; std::this_thread::sleep_for(50ms))
      for (xcb_window_t w : Hijas(raiz))
        if (Titulo(w).rfind(titulo, 0) == 0) return true;
    return false;
  }
  // Waits until the host's window holds a mapped window.
  bool Acoplada(const std::string& id) {
    const auto w = static_cast<xcb_window_t>(std::stoul(id, nullptr, 16));
    for (const auto fin = Reloj::now() + 15s; Reloj::now() < fin; std::this_thread::sleep_for(50ms))
      if (!Hijas(w).empty()) return true;
    return false;
  }

  zi::test::DirTemporal dir_;
  std::optional<Proceso> servidor_, anfitrion_;
  std::string pantalla_;
  xcb_connection_t* x_ = nullptr;
};

// Killing the host while the tool is docked ends the tool within a few
// seconds with the flag written as a close would write it; so it does with a
// dialog up (the question about the missing working folder, which the tool
// asks at start).
TEST_F(Alojada, SiElAnfitrionDesapareceLaHerramientaTerminaYDejaElResultado) {
  struct Caso {
    const char* nombre;
    bool sinTrabajo;
  };
  for (const Caso c : {Caso{"acoplada", false}, Caso{"con una pregunta abierta", true}}) {
    SCOPED_TRACE(c.nombre);
    fs::remove(dir_ / "Zarvelon.ini");
    if (c.sinTrabajo) fs::remove_all(dir_ / "ZTEMP");
    const std::string id = Anfitrion();
    ASSERT_FALSE(id.empty());
    auto herramienta = Herramienta("importar", id);
    ASSERT_TRUE(Acoplada(id)) << Leer(dir_ / "error.txt");
    if (c.sinTrabajo) {
      ASSERT_TRUE(Aparece("Confirmaci"));
    }
    std::this_thread::sleep_for(300ms);
    const auto antes = Reloj::now();
    anfitrion_->matar();
    const std::optional<int> codigo = herramienta->esperar(10s);
    ASSERT_TRUE(codigo.has_value()) << "la herramienta sigue en marcha sin su anfitri\xC3\xB3n";
    EXPECT_LT(Reloj::now() - antes, 5s);
    EXPECT_EQ(*codigo, 0);
    EXPECT_EQ(Leer(dir_ / "Zarvelon.ini"), "[Transformadores]\r\nTransformado=0\r\n");
    EXPECT_EQ(Leer(dir_ / "error.txt"), "");
    fs::create_directories(dir_ / "ZTEMP");
  }
}

// A handle that names no window (that of a host gone): a message, and the
// window by itself, with its caption.
TEST_F(Alojada, UnaVentanaQueNoExisteSeDiceYFuncionaSola) {
  const std::string id = Anfitrion();
  ASSERT_FALSE(id.empty());
  anfitrion_->matar();
  auto herramienta = Herramienta("exportar", id);
  EXPECT_TRUE(Aparece("TransZarvelonItaca")) << "no hay mensaje";
  EXPECT_FALSE(herramienta->esperar(500ms).has_value());
  EXPECT_EQ(Leer(dir_ / "error.txt"), "");
}

}  // namespace
