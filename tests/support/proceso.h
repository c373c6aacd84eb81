// Running a program from a test, with no shell in between: the program and
// its arguments as they are (UTF-8), standard output and standard error
// captured together, and the exit code. On Linux through posix_spawn, on
// Windows through CreateProcessW with the command line quoted the way the
// C runtime splits it again. `entorno` changes the child's environment: a
// variable with a value is set (possibly to ""), one without is removed.
// With `conError` false, standard error is thrown away instead. On Windows the
// output is read as text, a line ending "\r\n" as "\n", so that both platforms
// compare the same lines.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/archivos.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <map>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace zi::test {

struct Salida {
  int codigo = -1;
  std::string texto;  // standard output and standard error together
};

using Entorno = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A text with the paths in it written with '/' whatever the separator, to
// compare paths as either platform prints them (on Linux a '\\' is part of a
// name and stays).
inline std::string Barras(std::string s) {
#ifdef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return s;
}

#ifdef _WIN32

inline std::wstring Ancho(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quotes around it when needed, a quote inside escaped, and the backslashes
// before a quote (or before the closing one) doubled.
inline std::wstring CitarArgumento(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring r = L"\"";
  size_t barras = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++barras;
    } else if (c == L'"') {
      r.append(barras * 2 + 1, L'\\');
      barras = 0;
    } else {
      r.append(barras, L'\\');
      barras = 0;
    }
    if (c != L'\\') r += c;
  }
  r.append(barras * 2, L'\\');
  return r + L"\"";
}

inline Salida Ejecutar(const std::vector<std::string>& orden, const Entorno& entorno = {}, bool conError = true) {
  Salida s;
  if (orden.empty()) return s;
  std::wstring programa = Ancho(orden[0]);
  for (auto& c : programa)
    if (c == L'/') c = L'\\';
  std::wstring linea = CitarArgumento(programa);
  for (size_t i = 1; i < orden.size(); ++i) linea += L" " + CitarArgumento(Ancho(orden[i]));

  // The environment block, when it changes: the current one, edited, sorted
  // without regard to case as Windows keeps it.
  std::wstring bloque;
  if (!entorno.empty()) {
    auto menor = [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; };
    std::map<std::wstring, std::wstring, decltype(menor)> vars(menor);
    if (wchar_t* e = GetEnvironmentStringsW()) {
      for (const wchar_t* p = e; *p; p += std::wcslen(p) + 1) {
        const std::wstring v = p;
        const size_t igual = v.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        if (igual != std::wstring::npos) vars[v.substr(0, igual)] = v.substr(igual + 1);
      }
      FreeEnvironmentStringsW(e);
    }
    for (const auto& [nombre, valor] : entorno) {
      if (valor) vars[Ancho(nombre)] = Ancho(*valor);
      else vars.erase(Ancho(nombre));
    }
    for (const auto& [nombre, valor] : vars) bloque += nombre + L"=" + valor + L'\0';
    bloque += L'\0';
  }

  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE leer = nullptr, escribir = nullptr;
  if (!CreatePipe(&leer, &escribir, &sa, 0)) return s;
  SetHandleInformation(leer, HANDLE_FLAG_INHERIT, 0);
  HANDLE nada = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nada;
  si.hStdOutput = escribir;
  si.hStdError = conError ? escribir : nada;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, linea.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | (bloque.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
                                 bloque.empty() ? nullptr : bloque.data(), nullptr, &si, &pi);
  CloseHandle(escribir);
  if (nada != INVALID_HANDLE_VALUE) CloseHandle(nada);
  if (!ok) {
    CloseHandle(leer);
    s.texto = "CreateProcessW failed with error " + std::to_string(GetLastError());
    return s;
  }
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(leer, buf, sizeof buf, &n, nullptr) && n > 0) s.texto.append(buf, n);
  CloseHandle(leer);
  std::string texto;
  for (size_t i = 0; i < s.texto.size(); ++i)
    if (!(s.texto[i] == '\r' && i + 1 < s.texto.size() && s.texto[i + 1] == '\n')) texto += s.texto[i];
  s.texto = std::move(texto);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD codigo = 0;
  if (GetExitCodeProcess(pi.hProcess, &codigo)) s.codigo = static_cast<int>(codigo);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return s;
}

#else

inline Salida Ejecutar(const std::vector<std::string>& orden, const Entorno& entorno = {}, bool conError = true) {
  Salida s;
  if (orden.empty()) return s;
  std::vector<char*> argv;
  for (const auto& a : orden) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool cambia = false;
    for (const auto& c : entorno) cambia = cambia || v.compare(0, c.first.size() + 1, c.first + "=") == 0;
    if (!cambia) vars.push_back(v);
  }
  for (const auto& [nombre, valor] : entorno)
    if (valor) vars.push_back(nombre + "=" + *valor);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  int tubo[2];
  if (pipe(tubo) != 0) return s;
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
  if (conError) posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
  else posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&acciones, tubo[0]);
  posix_spawn_file_actions_addclose(&acciones, tubo[1]);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acciones);
  close(tubo[1]);
  if (error != 0) {
    close(tubo[0]);
    s.texto = orden[0] + ": " + std::strerror(error);
    return s;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(tubo[0], buf, sizeof buf);
    if (n > 0) s.texto.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(tubo[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  s.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return s;
}

#endif

}  // namespace zi::test
