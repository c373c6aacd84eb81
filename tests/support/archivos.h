// Files for the tests: a scratch directory of one test's own, reading and
// writing whole files, and a picture of a directory to compare before and
// after a run.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zi::test {

// A path as UTF-8, and a path from a UTF-8 name, whatever the platform's
// narrow encoding is (on Windows a std::string path is read in the ANSI code
// page, which would turn "Año" into something else).
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
inline std::filesystem::path Ruta(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline void Escribir(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Leer(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A directory of its own for one test, removed with everything in it
// afterwards (even when the test took away its write permission).
class DirTemporal {
 public:
  DirTemporal() {
    static std::atomic<unsigned> n{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("zi-test-" + std::to_string(rd()) + std::to_string(rd()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(path_);
  }
  ~DirTemporal() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  DirTemporal(const DirTemporal&) = delete;
  DirTemporal& operator=(const DirTemporal&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file of the directory and returns its path.
  std::filesystem::path escribir(const std::string& name, std::string_view bytes) const {
    Escribir(path_ / name, bytes);
    return path_ / name;
  }
  // The names in the directory, sorted.
  std::vector<std::string> entradas() const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(path_)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

 private:
  std::filesystem::path path_;
};

// Copies everything below `desde` into the directory `hacia`, which exists
// (std::filesystem::copy refuses an existing directory with MinGW's library).
inline void CopiarArbol(const std::filesystem::path& desde, const std::filesystem::path& hacia) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(desde)) {
    const std::filesystem::path destino = hacia / std::filesystem::relative(e.path(), desde);
    if (e.is_directory())
      std::filesystem::create_directories(destino);
    else
      std::filesystem::copy_file(e.path(), destino, std::filesystem::copy_options::overwrite_existing);
  }
}

// Every file of a directory with its bytes, and every folder as "<carpeta>",
// by name; with `recursivo`, everything below it too, by its path from `dir`.
inline std::map<std::string, std::string> Contenido(const std::filesystem::path& dir, bool recursivo = false) {
  std::map<std::string, std::string> m;
  auto tomar = [&](const std::filesystem::directory_entry& e) {
    m[std::filesystem::relative(e.path(), dir).generic_string()] =
        e.is_directory() ? std::string("<carpeta>") : Leer(e.path());
  };
  if (recursivo) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) tomar(e);
  } else {
    for (const auto& e : std::filesystem::directory_iterator(dir)) tomar(e);
  }
  return m;
}

}  // namespace zi::test
