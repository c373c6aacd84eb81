#include "cli_commands.h"

#include <filesystem>
#include <map>
#include <optional>

#include "exportar/exportar_run.h"
#include "flujo/flujo.h"
#include "importar/importar_run.h"
#include "informe/informe.h"
#include "io/atomic_file.h"
#include "plantillas/plantillas.h"
#include "run/errores.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"
#include "text/visible.h"
#include "trabajo/transaccion.h"

namespace zi::cli {
namespace fs = std::filesystem;
namespace {

const char* const kAyuda =
    "zarvelon-itaca: pasa los datos de un centro entre ITACA y Zarvelon.\n"
    "\n"
    "  zarvelon-itaca exportar FICHERO.xml [--dir DIR] [--plantilla CODIGO] [--idioma valencia|castellano]\n"
    "                                      [--todas-plantillas] [--conservar-sin-clases] [--informe FICHERO.html]\n"
    "                                      [--forzar]\n"
    "      De ITACA a Zarvelon: lee el XML exportado por ITACA y rehace las tablas de trabajo de Zarvelon\n"
    "      (profesores, cursos, grupos, asignaturas, tareas, aulas, asignaciones y tramos horarios).\n"
    "      --plantilla: la plantilla horaria (por omisión, la primera del archivo; el resumen dice cuántas\n"
    "                   sesiones tiene cada plantilla del archivo).\n"
    "      --todas-plantillas: toma los horarios de todas las plantillas (responde \"Sí\").\n"
    "      --conservar-sin-clases: no quita grupos ni profesores sin clases (responde \"No\").\n"
    "\n"
    "  zarvelon-itaca importar FICHERO.xml [--dir DIR] [--plantilla CODIGO] [--curso AÑO]\n"
    "                                      [--idioma valencia|castellano] [--informe FICHERO.html] [--forzar]\n"
    "      De Zarvelon a ITACA: lee el horario calculado (SOLUC.DBF) con las tablas de trabajo y escribe,\n"
    "      junto al archivo de ITACA, ResultadoZarvelon<nombre del archivo> con los horarios de grupo y\n"
    "      de ocupaciones para importar en ITACA.\n"
    "      --plantilla: por omisión la de DIASHORAST.DBF, si no la primera del archivo.\n"
    "      --curso: el curso escolar que declara el archivo (por omisión, el del archivo).\n"
    "\n"
    "  zarvelon-itaca restaurar [--dir DIR] [--lista] [COPIA]\n"
    "      Cada ejecución guarda antes de terminar una copia de los archivos que reemplaza (las tablas de\n"
    "      trabajo; el resultado anterior y DIASHORAST.DBF) en DIR/.transzarvelonitaca/copias, y se conservan\n"
    "      las diez últimas. --lista las muestra, numeradas; sin --lista se devuelven a su sitio los archivos\n"
    "      de COPIA, su número o su nombre (por omisión, la copia más reciente de exportar o importar), tras\n"
    "      comprobar que siguen como se guardaron. Lo que se reemplaza al restaurar se guarda también como\n"
    "      una copia más.\n"
    "\n"
    "  --dir: el directorio de las tablas de trabajo (por omisión C:\\ZTEMP en Windows; en otros\n"
    "         sistemas $ZTEMP, o si no $HOME/ZTEMP).\n"
    "  --idioma: idioma de los textos y de los días (por omisión valencia).\n"
    "  --informe: escribe el informe completo de la ejecución en FICHERO.html, una página que se abre\n"
    "         con cualquier navegador: lo escrito en cada tabla, todos los avisos con sus códigos y el motivo\n"
    "         y, para exportar, las asignaciones de cada grupo; para importar, el horario semanal de cada\n"
    "         grupo y de cada profesor y los posibles choques.\n"
    "  --forzar: pasa los datos aunque el resultado quede vacío. Sin ella no se cambia nada cuando\n"
    "         exportar no asignaría ninguna sesión de la plantilla o dejaría vacíos GRUPOST o PROFT teniendo\n"
    "         el archivo grupos o docentes, o la plantilla no tiene periodos; ni cuando importar no tiene\n"
    "         plantilla o periodos, o no escribiría ninguna fila de SOLUC.DBF.\n"
    "\n"
    "  --: lo que sigue no son opciones (para un archivo cuyo nombre empieza por \"-\").\n"
    "\n"
    "  Antes de cambiar nada se comprueba el archivo: qué listas trae, qué plantillas y cuántas sesiones\n"
    "  tiene cada una, y qué atributos faltan a las sesiones. Al terminar, tras \"Proceso finalizado\", se\n"
    "  muestra un resumen: la plantilla y esa comprobación, las filas escritas y, por tipo de aviso,\n"
    "  cuántos hay y los primeros.\n";

struct Uso : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Text from the terminal (UTF-8) into the tool's Windows-1252 and back.
std::string de(const std::string& s) { return text::utf8ToCp1252(s); }
std::string a(const std::string& s) { return text::cp1252ToUtf8(s); }

struct Opciones {
  std::string orden;
  fs::path archivo;
  std::optional<fs::path> dir, informe;
  std::optional<std::string> plantilla, curso, idioma;
  std::optional<std::string> copia;  // restaurar: the set named
  bool todasPlantillas = false, conservarSinClases = false, forzar = false, lista = false;
};

// A file name or path as the user reads it in a message.
std::string Nombre(const fs::path& p) { return text::visible(io::nombreArchivo(p)); }

// Whether two names are the same name to a file system that ignores case:
// every character of Windows-1252 folds as the tool folds codes, any other
// character compares as it is.
bool MismoNombre(const fs::path& a, const fs::path& b) {
  const std::string x = io::nombreArchivo(a), y = io::nombreArchivo(b);
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    const char32_t cx = text::nextUtf8(x, i), cy = text::nextUtf8(y, j);
    if (cx == cy) continue;
    const int bx = text::unicodeToCp1252(cx), by = text::unicodeToCp1252(cy);
    if (bx < 0 || by < 0 ||
        text::toUpper1252(static_cast<unsigned char>(bx)) != text::toUpper1252(static_cast<unsigned char>(by)))
      return false;
  }
  return i == x.size() && j == y.size();
}

// Whether two paths name the same file, also when it does not exist yet: the
// same file (a link or a hard link to it included), or a name that differs
// only in case in the same folder, which is one file where case is ignored.
bool MismoArchivo(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return MismoNombre(a.filename(), b.filename()) && io::mismaCarpeta(a.parent_path(), b.parent_path());
}

// Whether the name is that of a table (".DBF") or its index (".MDX").
bool NombreDeTabla(const fs::path& p) {
  const std::string ext = text::upperAscii(io::nombreArchivo(p.extension()));
  return ext == tables::kTableExtension || ext == tables::kIndexExtension;
}

Opciones Leer(const std::vector<std::string>& args) {
  Opciones o;
  std::vector<std::string> sueltos;
  auto valor = [&](size_t& i) {
    if (i + 1 >= args.size()) throw Uso("falta el valor de " + args[i]);
    return args[++i];
  };
  bool opciones = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& x = args[i];
    if (!opciones) sueltos.push_back(x);
    else if (x == "--") opciones = false;
    else if (x == "--dir") o.dir = io::rutaDeUtf8(valor(i));
    else if (x == "--plantilla") o.plantilla = de(valor(i));
    else if (x == "--curso") o.curso = de(valor(i));
    else if (x == "--idioma") o.idioma = valor(i);
    else if (x == "--informe") o.informe = io::rutaDeUtf8(valor(i));
    else if (x == "--todas-plantillas") o.todasPlantillas = true;
    else if (x == "--conservar-sin-clases") o.conservarSinClases = true;
    else if (x == "--lista") o.lista = true;
    else if (x == "--forzar") o.forzar = true;
    else if (x.size() > 1 && x[0] == '-') throw Uso("opción desconocida " + x);
    else sueltos.push_back(x);
  }
  if (!sueltos.empty() && sueltos[0] == "restaurar") {
    o.orden = sueltos[0];
    if (sueltos.size() > 2) throw Uso("restaurar admite como mucho el nombre de una copia");
    if (sueltos.size() == 2) o.copia = sueltos[1];
    if (o.lista && o.copia) throw Uso("--lista no lleva el nombre de una copia");
    if (o.informe || o.plantilla || o.curso || o.idioma || o.todasPlantillas || o.conservarSinClases || o.forzar)
      throw Uso("restaurar solo admite --dir y --lista");
    return o;
  }
  if (o.lista) throw Uso("--lista es solo para restaurar");
  if (sueltos.size() != 2) throw Uso("se esperan una orden (exportar, importar o restaurar) y un archivo XML");
  o.orden = sueltos[0];
  o.archivo = io::rutaDeUtf8(sueltos[1]);
  if (o.orden != "exportar" && o.orden != "importar") throw Uso("orden desconocida " + o.orden);
  if (o.orden == "exportar" && o.curso) throw Uso("--curso es solo para importar");
  if (o.orden == "importar" && (o.todasPlantillas || o.conservarSinClases))
    throw Uso("--todas-plantillas y --conservar-sin-clases son solo para exportar");
  return o;
}

fs::path Directorio(const std::optional<fs::path>& dir) { return dir ? *dir : tables::DirectorioTrabajo(); }

// The report is a new page of its own: never one of the files the run reads
// or writes, nor anything that stands among the working tables.
void ComprobarInforme(const Opciones& o) {
  if (!o.informe) return;
  const fs::path& f = *o.informe;
  if (f.empty() || !f.has_filename()) throw Uso("falta el nombre del archivo del informe");
  if (MismoArchivo(f, o.archivo))
    throw Uso("el informe no puede escribirse sobre el archivo de ITACA " + Nombre(o.archivo));
  if (NombreDeTabla(f))
    throw Uso("el informe no puede escribirse en " + Nombre(f) + ": es el nombre de una tabla de Zarvelon");
  const fs::path dir = Directorio(o.dir);
  if (io::mismaCarpeta(f.parent_path(), dir))
    throw Uso("el informe " + Nombre(f) + " no puede escribirse en la carpeta de las tablas de trabajo " +
              Nombre(dir));
  // Nor among what the tool keeps for itself there (its journal, its copies).
  std::error_code ec;
  const fs::path propia = fs::weakly_canonical(trabajo::CarpetaPropia(dir), ec);
  for (fs::path p = fs::weakly_canonical(f, ec); !ec && p.has_relative_path(); p = p.parent_path())
    if (io::mismaCarpeta(p, propia))
      throw Uso("el informe " + Nombre(f) + " no puede escribirse en " + Nombre(trabajo::CarpetaPropia(dir)) +
                ", donde la conversión guarda lo suyo");
}

// "valencia", "VALENCIÁ", "castellano", ... without regard to case or accent.
std::string Idioma(const std::optional<std::string>& v) {
  if (!v) return std::string(kValencia);
  std::string s = text::upper1252(de(*v));
  if (s == "VALENCIA" || s == kValencia) return std::string(kValencia);
  if (s == kCastellano) return std::string(kCastellano);
  throw Uso("idioma desconocido " + *v + " (valencia o castellano)");
}

constexpr const char* kOpcionPlantilla = "--plantilla";

// After "Proceso finalizado": the summary and, when asked for, the whole
// report. The run's files are written by then; a report that cannot be
// written is an error of its own.
int Informar(const Informe& informe, const Opciones& o, std::ostream& out) {
  out << ResumenInforme(informe);
  if (!o.informe) return 0;
  try {
    GuardarInforme(informe, *o.informe);
  } catch (const Error& e) {
    throw RunError(std::string("Los datos se han pasado, pero el informe no se ha podido escribir: ") + e.what());
  } catch (const std::exception& e) {
    throw RunError("Los datos se han pasado, pero el informe no se ha podido escribir: " +
                   io::mensajeInesperado(e, *o.informe));
  }
  out << "Informe completo: " << Nombre(*o.informe) << "\n";
  return 0;
}

// Messages quote names and values as they came: their control characters
// are shown escaped, never sent to the terminal.
std::string Texto(const std::string& s) { return text::visible(s.c_str(), true); }

// The stream of errors, once what was printed before them has gone out: the
// error comes after it, also where the two streams are buffered apart (both
// sent down one pipe on Windows).
std::ostream& Errores(std::ostream& out, std::ostream& err) { return out.flush(), err; }

// The command line's side of the flow: every answer comes from its options,
// and what stops a command is printed as its error, with its exit code.
class Linea : public flujo::Interfaz, public flujo::InterfazRestaurar {
 public:
  Linea(const Opciones& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err) {}
  int codigo() const { return codigo_; }

  Respuesta preguntar(Pregunta pregunta) override {
    if (pregunta == Pregunta::TodasPlantillas) return o_.todasPlantillas ? Respuesta::Si : Respuesta::No;
    return o_.conservarSinClases ? Respuesta::No : Respuesta::Si;
  }
  // --forzar is the run's Forzar: without it a hollow result is refused.
  Respuesta continuarVacio(const std::string&) override { return Respuesta::No; }
  bool FaltaDirectorio(const fs::path& dir) override {
    error() << "Error: " << Texto(SinDirectorio(io::nombreArchivo(dir))) << "\n";
    codigo_ = 1;
    return false;
  }
  void Recuperado(const std::vector<std::string>& frases) override {
    for (const auto& s : frases) out_ << text::visible(s) << "\n";
  }
  void Avisar(const std::string&) override {}
  fs::path ElegirArchivo() override { return o_.archivo; }
  std::optional<flujo::Plantilla> ElegirPlantilla(flujo::Direccion d, const CatalogoPlantillas& cat,
                                                  const std::string& propuesta, const std::string& idioma) override {
    if (o_.plantilla) {
      if (cat.vacio() && d == flujo::Direccion::Exportar)
        throw RunError(io::nombreArchivo(o_.archivo) + " no tiene plantillas horarias: no se puede elegir la plantilla " +
                       a(*o_.plantilla) + ".");
      if (!cat.contiene(*o_.plantilla))
        throw RunError("La plantilla " + a(*o_.plantilla) + " no está en " + io::nombreArchivo(o_.archivo) + ".");
      return flujo::Plantilla{Elegir(cat, *o_.plantilla), idioma};
    }
    // exportar without templates keeps none; importar runs, and its
    // hollow result is refused.
    if (cat.vacio() && d == flujo::Direccion::Exportar) return std::nullopt;
    return flujo::Plantilla{Elegir(cat, propuesta), idioma};
  }
  std::string ElegirCurso(const std::string& propuesto) override { return o_.curso ? *o_.curso : propuesto; }
  void Trabajando(bool) override {}
  void FaltaArchivo(const std::string& mensaje, const std::string& ruta) override {
    error() << Texto(mensaje) << " (" << text::visible(ruta) << ")\n";
    codigo_ = 1;
  }
  void Rechazado(const ResultadoVacio& vacio, const Comprobacion& c) override {
    out_ << ResumenComprobacion(c, kOpcionPlantilla);
    error() << "Error: " << Texto(std::string(vacio.what()) + "\nPara pasar los datos de todos modos, use --forzar.")
            << "\n";
    codigo_ = 1;
  }
  void Error(const zi::Error& e) override {
    // The ITACA file given as its own result is a mistake of the command.
    if (dynamic_cast<const MismoArchivoQueResultado*>(&e)) {
      error() << "zarvelon-itaca: " << Texto(e.what()) << "\n";
      codigo_ = 2;
      return;
    }
    error() << "Error: " << Texto(e.what()) << "\n";
    codigo_ = 1;
  }

  // restaurar: the set named, or the newest of a run.
  std::optional<std::size_t> ElegirCopia(const std::vector<trabajo::CopiaGuardada>& copias) override {
    const auto i = flujo::Buscar(copias, o_.copia.value_or(""));
    if (!i && o_.copia)
      throw RunError("No hay ninguna copia " + *o_.copia + " en " + io::nombreArchivo(trabajo::CarpetaCopias(dir())) +
                     " (zarvelon-itaca restaurar --lista las muestra).");
    if (!i) throw RunError("No hay copias guardadas en " + io::nombreArchivo(trabajo::CarpetaCopias(dir())) + ".");
    return i;
  }
  Respuesta Confirmar(const std::string&) override { return Respuesta::Si; }

  fs::path dir() const { return Directorio(o_.dir); }

 private:
  std::ostream& error() { return Errores(out_, err_); }

  const Opciones& o_;
  std::ostream& out_;
  std::ostream& err_;
  int codigo_ = 0;
};

int Restaurar(const Opciones& o, std::ostream& out, std::ostream& err) {
  Linea linea(o, out, err);
  if (o.lista) {
    std::vector<std::string> frases;
    const auto copias = flujo::Copias(linea.dir(), frases);
    linea.Recuperado(frases);
    if (copias.empty()) {
      out << "No hay copias guardadas en " << Nombre(trabajo::CarpetaCopias(linea.dir())) << ".\n";
      return 0;
    }
    out << "Copias guardadas en " << Nombre(trabajo::CarpetaCopias(linea.dir())) << " (la más reciente, al final):\n";
    for (const auto& c : copias) {
      out << "  " << text::visible(flujo::Describir(c)) << "\n      " << text::visible(flujo::Archivos(c)) << "\n";
      if (!c.dano.empty()) out << "      Dañada, no se puede restaurar: " << text::visible(c.dano) << ".\n";
    }
    return 0;
  }
  const auto hecho = flujo::Restaurar(linea, linea.dir());
  if (!hecho) return linea.codigo() ? linea.codigo() : 1;
  for (const auto& l : flujo::TextoRestaurado(*hecho)) out << text::visible(l) << "\n";
  return 0;
}

flujo::Opciones OpcionesDelFlujo(const Opciones& o) {
  flujo::Opciones f;
  f.trabajo = Directorio(o.dir);
  f.idioma = Idioma(o.idioma);
  f.forzar = o.forzar;
  // The summary alone needs no assignments per group and teacher.
  f.informeCompleto = o.informe.has_value();
  return f;
}

int Convertir(const Opciones& o, std::ostream& out, std::ostream& err) {
  const flujo::Opciones f = OpcionesDelFlujo(o);
  if (o.orden == "importar" && o.informe && MismoArchivo(*o.informe, ResultadoDe(o.archivo)))
    throw Uso("el informe no puede escribirse sobre " + Nombre(ResultadoDe(o.archivo)));
  Linea linea(o, out, err);
  const flujo::Fin fin = o.orden == "exportar" ? flujo::Exportar(linea, f) : flujo::Importar(linea, f);
  if (!fin.informe) return linea.codigo() ? linea.codigo() : 1;
  out << kProcesoFinalizado << "\n";
  Informe informe = *fin.informe;
  informe.opcionPlantilla = kOpcionPlantilla;
  return Informar(informe, o, out);
}

}  // namespace

int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "ayuda") {
    (args.empty() ? err : out) << kAyuda;
    return args.empty() ? 2 : 0;
  }
  Opciones o;
  try {
    o = Leer(args);
    ComprobarInforme(o);
  } catch (const Uso& e) {
    err << "zarvelon-itaca: " << Texto(e.what()) << "\n(zarvelon-itaca --help explica el uso)\n";
    return 2;
  }
  auto error = [&]() -> std::ostream& { return Errores(out, err); };
  try {
    if (o.orden == "restaurar") return Restaurar(o, out, err);
    return Convertir(o, out, err);
  } catch (const ArchivoNoExiste& e) {
    error() << Texto(e.what()) << " (" << text::visible(e.ruta()) << ")\n";
  } catch (const Uso& e) {
    error() << "zarvelon-itaca: " << Texto(e.what()) << "\n";
    return 2;
  } catch (const Error& e) {
    error() << "Error: " << Texto(e.what()) << "\n";
  } catch (const std::exception& e) {
    // What the core did not turn into its own error (no memory left while
    // choosing the template, say): named by the file at hand.
    error() << "Error: " << Texto(io::mensajeInesperado(e, o.archivo)) << "\n";
  }
  return 1;
}

}  // namespace zi::cli
