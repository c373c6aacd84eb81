#include "cli_commands.h"

#include <filesystem>
#include <map>
#include <optional>

#include "exportar/exportar_run.h"
#include "importar/importar_run.h"
#include "informe/informe.h"
#include "io/atomic_file.h"
#include "plantillas/plantillas.h"
#include "run/errores.h"
#include "tables/working_tables.h"
#include "text/cp1252.h"

namespace zi::cli {
namespace fs = std::filesystem;
namespace {

const char* const kAyuda =
    "zarvelon-itaca: pasa los datos de un centro entre ITACA y Zarvelon.\n"
    "\n"
    "  zarvelon-itaca exportar FICHERO.xml [--dir DIR] [--plantilla CODIGO] [--idioma valencia|castellano]\n"
    "                                      [--todas-plantillas] [--conservar-sin-clases] [--informe FICHERO.html]\n"
    "      De ITACA a Zarvelon: lee el XML exportado por ITACA y rehace las tablas de trabajo de Zarvelon\n"
    "      (profesores, cursos, grupos, asignaturas, tareas, aulas, asignaciones y tramos horarios).\n"
    "      --plantilla: la plantilla horaria (por omisión, la primera del archivo).\n"
    "      --todas-plantillas: toma los horarios de todas las plantillas (responde \"Sí\").\n"
    "      --conservar-sin-clases: no quita grupos ni profesores sin clases (responde \"No\").\n"
    "\n"
    "  zarvelon-itaca importar FICHERO.xml [--dir DIR] [--plantilla CODIGO] [--curso AÑO]\n"
    "                                      [--idioma valencia|castellano] [--informe FICHERO.html]\n"
    "      De Zarvelon a ITACA: lee el horario calculado (SOLUC.DBF) con las tablas de trabajo y escribe,\n"
    "      junto al archivo de ITACA, ResultadoZarvelon<nombre del archivo> con los horarios de grupo y\n"
    "      de ocupaciones para importar en ITACA.\n"
    "      --plantilla: por omisión la de DIASHORAST.DBF, si no la primera del archivo.\n"
    "      --curso: el curso escolar que declara el archivo (por omisión, el del archivo).\n"
    "\n"
    "  --dir: el directorio de las tablas de trabajo (por omisión C:\\ZTEMP en Windows; en otros\n"
    "         sistemas $ZTEMP, o si no $HOME/ZTEMP).\n"
    "  --idioma: idioma de los textos y de los días (por omisión valencia).\n"
    "  --informe: escribe el informe completo de la ejecución en FICHERO.html, una página que se abre\n"
    "         con cualquier navegador: lo escrito en cada tabla, todos los avisos con sus códigos y el motivo\n"
    "         y, para exportar, las asignaciones de cada grupo; para importar, el horario semanal de cada\n"
    "         grupo y de cada profesor y los posibles choques.\n"
    "\n"
    "  Al terminar, tras \"Proceso finalizado\", se muestra un resumen: las filas escritas y, por tipo de\n"
    "  aviso, cuántos hay y los primeros.\n";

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
  bool todasPlantillas = false, conservarSinClases = false;
};

// Whether two paths name the same file, also when it does not exist yet.
bool MismoArchivo(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  if (fs::equivalent(a, b, ea)) return true;
  const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

Opciones Leer(const std::vector<std::string>& args) {
  Opciones o;
  std::vector<std::string> sueltos;
  auto valor = [&](size_t& i) {
    if (i + 1 >= args.size()) throw Uso("falta el valor de " + args[i]);
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& x = args[i];
    if (x == "--dir") o.dir = io::rutaDeUtf8(valor(i));
    else if (x == "--plantilla") o.plantilla = de(valor(i));
    else if (x == "--curso") o.curso = de(valor(i));
    else if (x == "--idioma") o.idioma = valor(i);
    else if (x == "--informe") o.informe = io::rutaDeUtf8(valor(i));
    else if (x == "--todas-plantillas") o.todasPlantillas = true;
    else if (x == "--conservar-sin-clases") o.conservarSinClases = true;
    else if (x.size() > 1 && x[0] == '-') throw Uso("opción desconocida " + x);
    else sueltos.push_back(x);
  }
  if (sueltos.size() != 2) throw Uso("se esperan una orden (exportar o importar) y un archivo XML");
  o.orden = sueltos[0];
  o.archivo = io::rutaDeUtf8(sueltos[1]);
  if (o.orden != "exportar" && o.orden != "importar") throw Uso("orden desconocida " + o.orden);
  if (o.orden == "exportar" && o.curso) throw Uso("--curso es solo para importar");
  if (o.orden == "importar" && (o.todasPlantillas || o.conservarSinClases))
    throw Uso("--todas-plantillas y --conservar-sin-clases son solo para exportar");
  if (o.informe && (o.informe->empty() || MismoArchivo(*o.informe, o.archivo)))
    throw Uso("el informe no puede escribirse sobre el archivo de ITACA");
  return o;
}

// "valencia", "VALENCIÁ", "castellano", ... without regard to case or accent.
std::string Idioma(const std::optional<std::string>& v) {
  if (!v) return std::string(kValencia);
  std::string s = text::upper1252(de(*v));
  if (s == "VALENCIA" || s == kValencia) return std::string(kValencia);
  if (s == kCastellano) return std::string(kCastellano);
  throw Uso("idioma desconocido " + *v + " (valencia o castellano)");
}

fs::path Directorio(const std::optional<fs::path>& dir) { return dir ? *dir : tables::DirectorioTrabajo(); }

// The answers of the command line to the two questions of exportar.
class RespuestasFijas : public Preguntas {
 public:
  RespuestasFijas(bool todas, bool conservar) : todas_(todas), conservar_(conservar) {}
  Respuesta preguntar(Pregunta pregunta) override {
    if (pregunta == Pregunta::TodasPlantillas) return todas_ ? Respuesta::Si : Respuesta::No;
    return conservar_ ? Respuesta::No : Respuesta::Si;
  }

 private:
  bool todas_, conservar_;
};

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
  out << "Informe completo: " << io::nombreArchivo(*o.informe) << "\n";
  return 0;
}

int Exportar(const Opciones& o, std::ostream& out) {
  RespuestasFijas respuestas(o.todasPlantillas, o.conservarSinClases);
  ExportarRun run(Directorio(o.dir), respuestas);
  run.CargarDocumento(o.archivo);
  const std::string idioma = Idioma(o.idioma);
  run.ComboBoxValCast = idioma;
  if (run.tienePlantillas()) {
    CatalogoPlantillas cat(run.documento());
    std::string codigo = o.plantilla ? *o.plantilla : cat.codigos().front();
    if (!cat.contiene(codigo))
      throw RunError("La plantilla " + a(codigo) + " no está en " + io::nombreArchivo(o.archivo) + ".");
    run.AplicarPlantilla(Elegir(cat, codigo), idioma);
  } else if (o.plantilla) {
    throw RunError(io::nombreArchivo(o.archivo) + " no tiene plantillas horarias: no se puede elegir la plantilla " +
                   a(*o.plantilla) + ".");
  }
  run.Ejecutar();
  out << kProcesoFinalizado << "\n";
  // The summary alone needs no assignments per group and teacher.
  return Informar(InformeExportar(run, o.informe.has_value()), o, out);
}

int Importar(const Opciones& o, std::ostream& out) {
  ImportarRun run(Directorio(o.dir));
  run.Preparar(o.archivo);
  const std::string idioma = Idioma(o.idioma);
  CatalogoPlantillas cat(run.documento());
  std::string codigo;
  if (o.plantilla) {
    codigo = *o.plantilla;
    if (!cat.contiene(codigo))
      throw RunError("La plantilla " + a(codigo) + " no está en " + io::nombreArchivo(o.archivo) + ".");
  } else {
    codigo = run.PlantillaAnterior();
    if (codigo.empty() || !cat.contiene(codigo)) codigo = cat.vacio() ? std::string() : cat.codigos().front();
  }
  run.AplicarPlantilla(Elegir(cat, codigo), idioma);
  run.CursoDestino = o.curso ? *o.curso : run.CursoDelArchivo();
  if (o.informe && MismoArchivo(*o.informe, run.ArchivoResultado()))
    throw Uso("el informe no puede escribirse sobre " + io::nombreArchivo(run.ArchivoResultado()));
  run.Ejecutar();
  out << kProcesoFinalizado << "\n";
  return Informar(InformeImportar(run), o, out);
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
  } catch (const Uso& e) {
    err << "zarvelon-itaca: " << e.what() << "\n(zarvelon-itaca --help explica el uso)\n";
    return 2;
  }
  // What was printed before an error comes before it, also where the two
  // streams are buffered apart (both sent down one pipe on Windows).
  auto error = [&]() -> std::ostream& { return out.flush(), err; };
  try {
    return o.orden == "exportar" ? Exportar(o, out) : Importar(o, out);
  } catch (const ArchivoNoExiste& e) {
    error() << e.what() << " (" << e.ruta() << ")\n";
  } catch (const Uso& e) {
    error() << "zarvelon-itaca: " << e.what() << "\n";
    return 2;
  } catch (const Error& e) {
    error() << "Error: " << e.what() << "\n";
  } catch (const std::exception& e) {
    // What the core did not turn into its own error (no memory left while
    // choosing the template, say): named by the file at hand.
    error() << "Error: " << io::mensajeInesperado(e, o.archivo) << "\n";
  }
  return 1;
}

}  // namespace zi::cli
