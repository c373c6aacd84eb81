// A file held open by "another program" for as long as the object lives, the
// way the host program holds its tables. On Windows: opened without sharing.
// On Linux, where nothing stops a rename, under a lock of one of the kinds
// the tool respects; a lock taken by the test process while it runs the
// command line is another program's from the command line's view.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "io/cabeceras.h"

namespace zi::test {

enum class Retencion {
  sinCompartir,     // Windows: CreateFileW with share mode 0
  bloqueoArchivo,   // flock LOCK_EX
  bloqueoRegistro,  // classic fcntl write lock (per process: dropped when the process closes any descriptor of the file)
  bloqueoOfd,       // fcntl write lock of the open file
};

// The ways of holding a file on this system.
inline std::vector<Retencion> Retenciones() {
#ifdef _WIN32
  return {Retencion::sinCompartir};
#else
  return {Retencion::bloqueoArchivo, Retencion::bloqueoRegistro, Retencion::bloqueoOfd};
#endif
}

inline std::string Nombre(Retencion r) {
  switch (r) {
    case Retencion::sinCompartir: return "opened without sharing";
    case Retencion::bloqueoArchivo: return "flock";
    case Retencion::bloqueoRegistro: return "record lock";
    case Retencion::bloqueoOfd: return "open file lock";
  }
  return "?";
}

class Abierto {
 public:
  Abierto(const std::filesystem::path& p, Retencion r) {
#ifdef _WIN32
    (void)r;
    h_ = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    ok_ = h_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    switch (r) {
      case Retencion::bloqueoArchivo: ok_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0; break;
      case Retencion::bloqueoRegistro: ok_ = ::fcntl(fd_, F_SETLK, &l) == 0; break;
      case Retencion::bloqueoOfd: ok_ = ::fcntl(fd_, F_OFD_SETLK, &l) == 0; break;
      case Retencion::sinCompartir: break;
    }
#endif
  }
  ~Abierto() {
#ifdef _WIN32
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  Abierto(const Abierto&) = delete;
  Abierto& operator=(const Abierto&) = delete;

  bool ok() const { return ok_; }

 private:
#ifdef _WIN32
  HANDLE h_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool ok_ = false;
};

}  // namespace zi::test
