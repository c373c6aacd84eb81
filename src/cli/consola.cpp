#include "consola.h"

#include <iostream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <streambuf>
#include <string_view>
#endif

namespace zi::cli {

#ifdef _WIN32
namespace {

std::string Utf8(const wchar_t* w) {
  const int n = static_cast<int>(wcslen(w));
  if (n == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), bytes, nullptr, nullptr);
  return s;
}

// Where the UTF-8 text of one standard output goes: WriteConsoleW when its
// handle is a console, the bytes as they are otherwise. Text is handed on in
// pieces that end on whole characters, so that a character is never cut in
// two between two writes to the console.
class SalidaWindows : public std::streambuf {
 public:
  SalidaWindows(DWORD cual, std::FILE* crt) : handle_(GetStdHandle(cual)), crt_(crt) {
    DWORD modo;
    consola_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &modo);
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ~SalidaWindows() override { vaciar(true); }

 protected:
  int_type overflow(int_type c) override {
    if (!vaciar(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return vaciar(true) ? 0 : -1; }

 private:
  // Writes what is buffered; without `todo`, an unfinished character at the
  // end stays for the next write (the buffer never fills with only that).
  bool vaciar(bool todo) {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    const size_t corte = todo ? n : Corte(std::string_view(pbase(), n));
    const bool ok = escribir(std::string_view(pbase(), corte));
    std::char_traits<char>::move(buffer_, buffer_ + corte, n - corte);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(n - corte));
    return ok;
  }

  // The length of `s` without a UTF-8 character begun and not ended at its end.
  static size_t Corte(std::string_view s) {
    for (size_t atras = 1; atras <= 3 && atras <= s.size(); ++atras) {
      const auto b = static_cast<unsigned char>(s[s.size() - atras]);
      if ((b & 0xC0) != 0x80) {  // the first byte of a character
        const size_t largo = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return largo > atras ? s.size() - atras : s.size();
      }
    }
    return s.size();
  }

  bool escribir(std::string_view s) {
    if (s.empty()) return true;
    if (consola_) {
      const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
      std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
      if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
      for (size_t hecho = 0; hecho < w.size();) {
        DWORD escritos = 0;
        const DWORD pedir = static_cast<DWORD>(std::min<size_t>(w.size() - hecho, 8192));
        if (!WriteConsoleW(handle_, w.data() + hecho, pedir, &escritos, nullptr) || escritos == 0) return false;
        hecho += escritos;
      }
      return true;
    }
    // Through the C runtime, which ends the lines of a file with "\r\n" as
    // Windows programs do; it passes the UTF-8 bytes on as they are.
    return std::fwrite(s.data(), 1, s.size(), crt_) == s.size() && std::fflush(crt_) == 0;
  }

  HANDLE handle_;
  std::FILE* crt_;
  bool consola_ = false;
  char buffer_[4096];
};

}  // namespace

std::vector<std::string> Argumentos(int argc, char** argv) {
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return std::vector<std::string>(argv + 1, argv + argc);  // no memory for the wide copy: as they came
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) args.push_back(Utf8(w[i]));
  LocalFree(w);
  return args;
}

struct Consola::Salidas {
  SalidaWindows bufOut{STD_OUTPUT_HANDLE, stdout}, bufErr{STD_ERROR_HANDLE, stderr};
  std::ostream out{&bufOut}, err{&bufErr};
};

Consola::Consola() : salidas_(std::make_unique<Salidas>()) { salidas_->err << std::unitbuf; }
Consola::~Consola() {
  salidas_->out.flush();
  salidas_->err.flush();
}
std::ostream& Consola::out() { return salidas_->out; }
std::ostream& Consola::err() { return salidas_->err; }

#else

std::vector<std::string> Argumentos(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

struct Consola::Salidas {};

Consola::Consola() = default;
Consola::~Consola() {
  std::cout.flush();
  std::cerr.flush();
}
std::ostream& Consola::out() { return std::cout; }
std::ostream& Consola::err() { return std::cerr; }

#endif

}  // namespace zi::cli
