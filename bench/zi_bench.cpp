// Times the things a user waits for, on prepared schools:
//
//   parse     loading and parsing the ITACA file alone
//   exportar  the whole ITACA-to-Zarvelon run, tables written
//   importar  the whole Zarvelon-to-ITACA run, result file written
//   proceso   with --cli PROGRAM: `PROGRAM exportar centro.xml --dir Z` as a
//             user starts it, from the start of the process to its end
//             (loading the program, the run, the summary it prints, exit)
//   proc-imp  with --cli PROGRAM: `PROGRAM importar centro.xml --dir Z`, the
//             same way
//   ant-exp, ant-imp
//             with --antes OTHER: the same two processes of another build of
//             the command line (an earlier commit, say), timed by turns with
//             the rest, for a comparison in the same state of the machine
//
//   zi_bench [--reps N] [--min-seconds S] [--cli PROGRAM] [--antes OTHER] [--ops A,B,...] [--tsv FILE] CASE...
//
// A CASE is a directory made by bench/run.sh: centro.xml and a working
// directory Z/ holding the tables of an earlier exportar and a matching
// SOLUC.DBF. Every run of every operation is a fresh process of its own (this
// program again, with --child), as a run of the command line is: it pays for
// the memory it first touches, and its peak memory (ru_maxrss) is its own.
// The operations take turns, round after round, until both --reps rounds
// and --min-seconds of runs are reached; the table gives the median and the
// fastest of each, and a line per operation the median ratio of its time to
// parse's taken round by round, on the clock and on the processor. --ops
// runs only the operations named (parse always). Results go to standard
// output as a table, and as tab-separated lines to --tsv FILE when given.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "exportar/exportar_run.h"
#include "importar/importar_run.h"
#include "plantillas/plantillas.h"
#include "run/preguntas.h"
#include "xml/xml_document.h"

namespace fs = std::filesystem;

namespace {

// The answers of the command line by default: only the chosen template's
// timetables, groups and teachers without classes removed.
class Respuestas : public zi::Preguntas {
 public:
  zi::Respuesta preguntar(zi::Pregunta pregunta) override {
    return pregunta == zi::Pregunta::TodasPlantillas ? zi::Respuesta::No : zi::Respuesta::Si;
  }
};

void parse(const fs::path& xml) {
  zi::xml::Document d = zi::xml::Document::load(xml);
  if (!d.root().valid()) std::abort();
}

void exportar(const fs::path& xml, const fs::path& dir) {
  Respuestas r;
  zi::ExportarRun run(dir, r);
  run.CargarDocumento(xml);
  zi::CatalogoPlantillas cat(run.documento());
  if (!cat.vacio()) run.AplicarPlantilla(zi::Elegir(cat, cat.codigos().front()), zi::kValencia);
  run.Ejecutar();
}

void importar(const fs::path& xml, const fs::path& dir) {
  zi::ImportarRun run(dir);
  run.Preparar(xml);
  zi::CatalogoPlantillas cat(run.documento());
  std::string codigo = run.PlantillaAnterior();
  if (codigo.empty() || !cat.contiene(codigo)) codigo = cat.vacio() ? std::string() : cat.codigos().front();
  run.AplicarPlantilla(zi::Elegir(cat, codigo), zi::kValencia);
  run.CursoDestino = run.CursoDelArchivo();
  run.Ejecutar();
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long maxrssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The child: runs the operation once; prints "rssBefore wall cpu" (kilobytes
// before it, seconds on the clock and on the processor).
int child(const std::string& op, const fs::path& dir) {
  const fs::path xml = dir / "centro.xml", work = dir / "Z";
  const long before = maxrssKb();
  const double c = cpuSeconds();
  const auto a = std::chrono::steady_clock::now();
  if (op == "parse") parse(xml);
  else if (op == "exportar") exportar(xml, work);
  else if (op == "importar") importar(xml, work);
  else return 2;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  std::cout << before << ' ' << s << ' ' << cpuSeconds() - c << '\n';
  return 0;
}

struct Resultado {
  double median = 0, min = 0, cpuMedian = 0;
  int runs = 0;
  long rssKb = 0, rssBeforeKb = 0;
};

struct Corrida {
  double wall = 0, cpu = 0;
  long rssKb = 0, rssBeforeKb = 0;
};

// The whole command line process (`orden` exportar or importar), its output
// thrown away: wall time from before the fork to after the wait, processor
// time and peak size as the kernel counts them for the child.
Corrida proceso(const std::string& cli, const char* orden, const fs::path& dir) {
  const std::string xml = (dir / "centro.xml").string(), work = (dir / "Z").string();
  const auto a = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    const int nul = open("/dev/null", O_WRONLY);
    if (nul >= 0) dup2(nul, 1);
    execl(cli.c_str(), cli.c_str(), orden, xml.c_str(), "--dir", work.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(cli + " " + orden + " failed on " + dir.string());
  Corrida c;
  c.wall = wall;
  c.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  c.rssKb = u.ru_maxrss;
  return c;
}

Corrida una(const std::string& self, const std::string& op, const fs::path& dir) {
  int fd[2];
  if (pipe(fd) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    execl(self.c_str(), self.c_str(), "--child", op.c_str(), dir.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(op + " failed on " + dir.string());
  std::istringstream in(out);
  Corrida c;
  if (!(in >> c.rssBeforeKb >> c.wall >> c.cpu)) throw std::runtime_error("no timings from " + op);
  c.rssKb = u.ru_maxrss;
  return c;
}

// The medians and the fastest of one operation's runs.
struct Medidas {
  std::vector<double> wall, cpu;
  Resultado res;
};

Resultado resumir(const Medidas& m) {
  std::vector<double> t = m.wall, cpu = m.cpu;
  std::sort(t.begin(), t.end());
  std::sort(cpu.begin(), cpu.end());
  Resultado r = m.res;
  r.cpuMedian = cpu[cpu.size() / 2];
  r.median = t[t.size() / 2];
  r.min = t.front();
  r.runs = static_cast<int>(t.size());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--child") {
    if (args.size() != 3) return 2;
    try {
      return child(args[1], args[2]);
    } catch (const std::exception& e) {
      std::cerr << args[1] << ": " << e.what() << "\n";
      return 1;
    }
  }
  int reps = 5;
  double minSeconds = 2;
  std::string tsv, cli, antes, pedidas;
  std::vector<fs::path> casos;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--reps" && i + 1 < args.size()) reps = std::stoi(args[++i]);
    else if (args[i] == "--min-seconds" && i + 1 < args.size()) minSeconds = std::stod(args[++i]);
    else if (args[i] == "--tsv" && i + 1 < args.size()) tsv = args[++i];
    else if (args[i] == "--cli" && i + 1 < args.size()) cli = args[++i];
    else if (args[i] == "--antes" && i + 1 < args.size()) antes = args[++i];
    else if (args[i] == "--ops" && i + 1 < args.size()) pedidas = "," + args[++i] + ",";
    else casos.emplace_back(args[i]);
  }
  if (casos.empty()) {
    std::cerr << "usage: zi_bench [--reps N] [--min-seconds S] [--cli PROGRAM] [--antes OTHER] [--ops A,B,...] "
                 "[--tsv FILE] CASE_DIR...\n";
    return 2;
  }
  // The operations run: parse first (the others are measured against it),
  // then those asked for; the whole processes only with a program to run.
  struct Op {
    const char* nombre;
    const char* orden;           // of the command line, for a whole process; else null
    const std::string* programa;  // the command line run
  };
  const Op todas[] = {{"parse", nullptr, nullptr},           {"exportar", nullptr, nullptr},
                      {"importar", nullptr, nullptr},        {"proceso", "exportar", &cli},
                      {"proc-imp", "importar", &cli},        {"ant-exp", "exportar", &antes},
                      {"ant-imp", "importar", &antes}};
  std::vector<Op> ops;
  for (const Op& op : todas) {
    if (op.orden && op.programa->empty()) continue;
    if (ops.empty() || pedidas.empty() || pedidas.find("," + std::string(op.nombre) + ",") != std::string::npos)
      ops.push_back(op);
  }
  const int nops = static_cast<int>(ops.size());
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::ofstream t;
  if (!tsv.empty()) {
    t.open(tsv);
    t << "case\tbytes\top\tmedian_s\tmin_s\tcpu_median_s\truns\tpeak_rss_kb\trss_before_kb\n";
  }
  std::printf("%-10s %10s  %-9s %10s %8s %8s %5s %9s %7s %9s\n", "case", "xml bytes", "op", "median ms", "min ms",
              "cpu ms", "runs", "peak MiB", "x file", "+MiB run");
  try {
    for (const auto& c : casos) {
      const auto bytes = fs::file_size(c / "centro.xml");
      // The operations run in turn, round after round, so that whatever the
      // machine does meanwhile weighs on all alike, and each round starts
      // with the next one, so that none always follows the same other; the
      // ratios to parse are taken within each round.
      std::vector<Medidas> m(ops.size());
      // Per operation, its time over parse's in each round: on the clock, on the processor.
      std::vector<std::vector<double>> ratios(ops.size()), ratiosCpu(ops.size());
      double total = 0;
      int rondas = 0;
      while ((rondas < reps || total < minSeconds) && rondas < 500) {
        for (int j = 0; j < nops; ++j) {
          const int i = (j + rondas) % nops;
          const Corrida k = ops[i].orden ? proceso(*ops[i].programa, ops[i].orden, c) : una(self, ops[i].nombre, c);
          m[i].wall.push_back(k.wall);
          m[i].cpu.push_back(k.cpu);
          m[i].res.rssKb = std::max(m[i].res.rssKb, k.rssKb);
          m[i].res.rssBeforeKb = std::max(m[i].res.rssBeforeKb, k.rssBeforeKb);
          total += k.wall;
        }
        for (int i = 1; i < nops; ++i) {
          ratios[i].push_back(m[i].wall.back() / m[0].wall.back());
          ratiosCpu[i].push_back(m[i].cpu.back() / m[0].cpu.back());
        }
        ++rondas;
      }
      for (int i = 0; i < nops; ++i) {
        const Resultado r = resumir(m[i]);
        const char* op = ops[i].nombre;
        std::printf("%-10s %10ju  %-9s %10.1f %8.1f %8.1f %5d %9.1f %7.2f %9.1f\n", c.filename().c_str(),
                    static_cast<uintmax_t>(bytes), op, r.median * 1e3, r.min * 1e3, r.cpuMedian * 1e3, r.runs,
                    r.rssKb / 1024.0, r.rssKb * 1024.0 / static_cast<double>(bytes),
                    (r.rssKb - r.rssBeforeKb) / 1024.0);
        if (t) t << c.filename().string() << '\t' << bytes << '\t' << op << '\t' << r.median << '\t' << r.min << '\t'
                 << r.cpuMedian << '\t' << r.runs << '\t' << r.rssKb << '\t' << r.rssBeforeKb << '\n';
      }
      for (int i = 1; i < nops; ++i) {
        std::sort(ratios[i].begin(), ratios[i].end());
        std::sort(ratiosCpu[i].begin(), ratiosCpu[i].end());
        const auto& w = ratios[i];
        const auto& p = ratiosCpu[i];
        std::printf("%-10s %s / parse, round by round: clock %.2f (%.2f to %.2f), processor %.2f (%.2f to %.2f)\n",
                    c.filename().c_str(), ops[i].nombre, w[w.size() / 2], w.front(), w.back(), p[p.size() / 2],
                    p.front(), p.back());
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::cerr << "zi_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
