// What the command line meets of the system: its arguments and the two
// outputs it writes to.
//
// Inside the tool every text is UTF-8. On Windows the arguments come from the
// wide command line (the narrow argv holds them in the ANSI code page, with
// "?" for what it cannot hold) and are turned into UTF-8; elsewhere they are
// taken as they come. Text written to a Windows console goes out as UTF-16
// through WriteConsoleW, which shows every character whatever the console's
// code page; written to a file or a pipe it goes out as the UTF-8 bytes it is,
// through the C runtime (lines end in "\r\n" there, as ever on Windows).
// Elsewhere the outputs are the standard streams, as they are.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zi::cli {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Argumentos(int argc, char** argv);

// The standard output and the standard error. Both are flushed when the
// Consola goes away; the error output after every write.
class Consola {
 public:
  Consola();
  ~Consola();
  Consola(const Consola&) = delete;
  Consola& operator=(const Consola&) = delete;

  std::ostream& out();
  std::ostream& err();

 private:
  struct Salidas;
  std::unique_ptr<Salidas> salidas_;  // none where the standard streams serve as they are
};

}  // namespace zi::cli
