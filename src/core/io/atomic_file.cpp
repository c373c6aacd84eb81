#include "io/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "io/sistema.h"
#include "text/cp1252.h"

namespace zi::io {
namespace fs = std::filesystem;

namespace {

FileError abiertoPorOtro(const fs::path& p) {
  return FileError("Otro programa tiene abierto " + nombreArchivo(p) + ": ciérrelo y vuelva a intentarlo.");
}

// Puts the staged file `temp` in the place of `target`. A target another
// program holds open is left alone, and the message says so: also one opened
// since the look before the rename, which Windows then refuses.
void reemplazar(const fs::path& temp, const fs::path& target) {
  comprobarLibre(target);
  if (const auto e = sistema::Mover(temp, target)) {
    comprobarLibre(target);
    throw FileError("No se puede reemplazar " + nombreArchivo(target) + ": " + razon(e));
  }
}

}  // namespace

std::string sufijo() {
  // One generator per thread: stageAll names its files from several threads.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char cifras[] = "0123456789abcdef";
  std::string s = ".tmp-";
  auto v = gen();
  for (int i = 0; i < 8; ++i, v >>= 4) s += cifras[v & 0xF];
  return s;
}

bool tieneSufijo(const std::string& nombre) {
  static constexpr std::string_view marca = ".tmp-";
  if (nombre.size() < marca.size() + 8 + 1) return false;
  const std::size_t i = nombre.size() - 8 - marca.size();
  if (nombre.compare(i, marca.size(), marca) != 0) return false;
  for (std::size_t k = i + marca.size(); k < nombre.size(); ++k)
    if (!((nombre[k] >= '0' && nombre[k] <= '9') || (nombre[k] >= 'a' && nombre[k] <= 'f'))) return false;
  return true;
}

void comprobarLibre(const fs::path& p) {
  if (sistema::AbiertoEnOtro(p, true) || sistema::AbiertoEnOtro(p, false)) throw abiertoPorOtro(p);
}

StagedFile::StagedFile(fs::path target, std::string_view bytes, std::optional<unsigned> modo)
    : StagedFile(
          std::move(target), [bytes](const std::function<void(std::string_view)>& put) { put(bytes); }, modo) {}

StagedFile::StagedFile(fs::path target, const Producer& contents, std::optional<unsigned> modo)
    : target_(std::move(target)) {
  auto falla = [&](int err) { return FileError("No se puede escribir " + nombreArchivo(target_) + ": " + razon(err)); };
  // A fresh name beside the target, created exclusively, so that the rename
  // stays within one file system and never meets another writer's file.
  std::FILE* f = nullptr;
  for (int intento = 0; intento < 100 && !f; ++intento) {
    temp_ = target_;
    temp_ += sufijo();
    errno = 0;
    // With the old file's permissions from the start (see above).
    f = sistema::CrearNuevo(temp_, target_, modo);
    if (!f && errno != EEXIST) throw falla(sistema::MotivoAlAbrir(temp_, errno));
  }
  if (!f) throw falla(EEXIST);
  auto quitar = [&] {
    sistema::Borrar(temp_);
    done_ = true;
  };
  try {
    contents([&](std::string_view piece) {
      errno = 0;
      if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) throw falla(errno);
    });
  } catch (...) {
    std::fclose(f);
    quitar();
    throw;
  }
  errno = 0;
  bool ok = std::fflush(f) == 0 && sistema::ADisco(f);
  int err = errno;
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (!ok) {
    quitar();
    throw falla(err);
  }
  // Windows keeps no permission bits, only whether the file is read-only.
  if (modo && !(*modo & 0200)) sistema::MarcarSoloLectura(temp_);
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), done_(o.done_) {
  o.done_ = true;
}

StagedFile::~StagedFile() {
  if (!done_) sistema::Borrar(temp_);
}

void StagedFile::commit() {
  reemplazar(temp_, target_);
  done_ = true;
  sistema::SincronizarCarpeta(target_.parent_path());
}

std::vector<StagedFile> stageAll(const std::vector<std::pair<fs::path, std::string_view>>& files) {
  std::vector<std::pair<fs::path, Producer>> producers;
  producers.reserve(files.size());
  for (const auto& f : files)
    producers.emplace_back(f.first,
                           [bytes = f.second](const std::function<void(std::string_view)>& put) { put(bytes); });
  return stageAll(producers);
}

std::vector<StagedFile> stageAll(const std::vector<std::pair<fs::path, Producer>>& files) {
  // Each file is written and flushed to disk on a thread of its own: the
  // flushes are most of the time and the disk serves them side by side. All
  // threads are joined before anything is renamed, so every file is on disk
  // before the first target is replaced, as when they are staged one by one.
  std::vector<std::optional<StagedFile>> hechos(files.size());
  std::vector<std::exception_ptr> fallos(files.size());
  auto escribir = [&](std::size_t i) {
    try {
      hechos[i].emplace(files[i].first, files[i].second);
    } catch (...) {
      fallos[i] = std::current_exception();
    }
  };
  {
    std::vector<std::thread> hilos;
    hilos.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        hilos.emplace_back(escribir, i);
      } catch (const std::system_error&) {
        escribir(i);  // no thread to be had: this one writes it
      }
    }
    for (auto& h : hilos) h.join();
  }
  // The first failure in the files' order is the one reported; the files
  // already staged are removed when `hechos` goes.
  for (auto& f : fallos)
    if (f) std::rethrow_exception(f);
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  for (auto& h : hechos) staged.push_back(std::move(*h));
  return staged;
}

void writeAtomically(const fs::path& target, std::string_view bytes) { StagedFile(target, bytes).commit(); }


std::string readAll(const fs::path& path) { return readPrefix(path, UINT64_MAX); }

std::uint64_t memoriaFisica() { return sistema::MemoriaFisica(); }

bool soloLectura(const fs::path& p) { return sistema::SoloLectura(p); }
void marcarSoloLectura(const fs::path& p) { sistema::MarcarSoloLectura(p); }

std::string readPrefix(const fs::path& path, std::uint64_t maxBytes) {
  std::FILE* f = sistema::AbrirParaLeer(path);
  if (!f) {
    const int err = sistema::MotivoAlAbrir(path, errno);
    if (sistema::AbiertoEnOtro(path, true)) throw abiertoPorOtro(path);
    throw FileError("No se puede leer " + nombreArchivo(path) + ": " + razon(err));
  }
  std::string bytes;
  int err = 0;
  bool fallo = false;
  try {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(size, maxBytes)));
    char buf[1 << 16];
    size_t n;
    while (bytes.size() < maxBytes &&
           (n = std::fread(buf, 1, static_cast<size_t>(std::min<std::uint64_t>(sizeof buf, maxBytes - bytes.size())),
                           f)) > 0)
      bytes.append(buf, n);
    err = errno;
    fallo = std::ferror(f) != 0;
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
    fallo = true;
  } catch (const std::length_error&) {
    err = EFBIG;
    fallo = true;
  }
  std::fclose(f);
  if (fallo) throw FileError("No se puede leer " + nombreArchivo(path) + ": " + razon(err));
  return bytes;
}

bool mismaCarpeta(fs::path a, fs::path b) {
  if (a.empty()) a = ".";
  if (b.empty()) b = ".";
  std::error_code ea, eb;
  if (fs::equivalent(a, b, ea)) return true;
  const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && sistema::MismaRuta(ca, cb);
}

fs::path findFile(const fs::path& dir, const std::string& name) {
  fs::path exact = dir / rutaDeUtf8(name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (text::equalsNoCase(nombreArchivo(it->path().filename()), name)) return it->path();
  }
  return exact;
}

}  // namespace zi::io
