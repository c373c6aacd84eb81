/*
 * Collects a run's notices. Both add overloads go through the shared template anadir, which
 * converts each value from Windows-1252 to UTF-8 and hands the pairs to addUtf8. addUtf8 appends
 * the notice to the list. Consecutive notices of one kind that give the same reason share a single
 * reason string, remembered per kind in ultimo_. AvisarCodificacion adds the notice for a file
 * read as Windows-1252, and TituloAviso gives each kind's heading for the report.
 */
#include "run/avisos.h"

#include "io/atomic_file.h"
#include "text/cp1252.h"

namespace zi {

template <class Datos>
void Avisos::anadir(TipoAviso tipo, const Datos& datos, std::string_view motivo) {
  std::vector<std::pair<std::string, std::string>> utf8;
  utf8.reserve(datos.size());
  // Labels are copied unchanged, since they are already UTF-8; only the values are converted.
  for (const auto& [etiqueta, valor] : datos) utf8.emplace_back(std::string(etiqueta), text::cp1252ToUtf8(valor));
  addUtf8(tipo, std::move(utf8), motivo);
}

void Avisos::add(TipoAviso tipo, std::initializer_list<std::pair<std::string_view, std::string_view>> datos,
                 std::string_view motivo) {
  anadir(tipo, datos, motivo);
}

void Avisos::add(TipoAviso tipo, const std::vector<std::pair<std::string, std::string>>& datos,
                 std::string_view motivo) {
  anadir(tipo, datos, motivo);
}

void Avisos::addUtf8(TipoAviso tipo, std::vector<std::pair<std::string, std::string>> datos,
                     std::string_view motivo) {
  // Taking a reference into the map creates an empty entry the first time a kind is seen. The test
  // below then finds a null pointer and makes a new string.
  std::shared_ptr<const std::string>& ultimo = ultimo_[tipo];
  // Sharing holds only across consecutive notices of one kind. Reasons A, A, B, A for one kind
  // make three strings, because the last A does not reuse the first.
  if (!ultimo || *ultimo != motivo) ultimo = std::make_shared<const std::string>(motivo);
  lista_.push_back(Aviso{tipo, std::move(datos), ultimo});
}

void AvisarCodificacion(Avisos& avisos, bool leidoComo1252, const std::filesystem::path& archivo) {
  if (leidoComo1252)
    avisos.add(TipoAviso::CodificacionSupuesta,
               {{"archivo", text::utf8ToCp1252(io::nombreArchivo(archivo.filename()))}},
               "El archivo no declara codificación y no es UTF-8 válido: se ha leído como Windows-1252.");
}

const char* TituloAviso(TipoAviso t) {
  // Each of the 25 kinds has its own case, so the empty title after the switch is reached only for
  // a value outside the enumeration.
  switch (t) {
    case TipoAviso::LeccionSinAsignacion: return "Sesiones de grupo sin asignación";
    case TipoAviso::LeccionSinGrupo: return "Sesiones de otro profesor cuyo grupo no existe";
    case TipoAviso::ContenidoSinAsignatura: return "Contenidos sin asignatura";
    case TipoAviso::ContenidoCodigoOcupado: return "Contenidos cuyo código corto ya estaba dado";
    case TipoAviso::OcupacionNombreRepetido: return "Ocupaciones con nombre repetido";
    case TipoAviso::OcupacionSinCodigoLibre: return "Ocupaciones sin código de tarea libre";
    case TipoAviso::OcupacionNoEncontrada: return "Horarios de ocupación sin tarea";
    case TipoAviso::CursoSinDigito: return "Cursos no tomados";
    case TipoAviso::ContenidoSinGrupos: return "Contenidos cuyo curso no tiene grupos";
    case TipoAviso::DocenteNoEncontrado: return "Docentes no encontrados";
    case TipoAviso::AulaNoEncontrada: return "Aulas no encontradas";
    case TipoAviso::TutorNoEncontrado: return "Tutores no encontrados";
    case TipoAviso::HorasSinPatron: return "Horas que no caben en el patrón de sesiones";
    case TipoAviso::LeccionOtraPlantilla: return "Horarios de otra plantilla";
    case TipoAviso::GrupoQuitado: return "Grupos quitados por no tener clases";
    case TipoAviso::DocenteQuitado: return "Profesores quitados por no tener clases";
    case TipoAviso::FilaSinGrupo: return "Clases de la solución sin grupo";
    case TipoAviso::FilaSinAsignatura: return "Filas de la solución sin asignatura ni tarea";
    case TipoAviso::FilaSinTramo: return "Filas de la solución sin tramo horario";
    case TipoAviso::FilaOcupacionSinDocente: return "Ocupaciones de la solución sin profesor";
    case TipoAviso::FilaSinDocente: return "Clases de la solución sin profesor";
    case TipoAviso::FilaSinAula: return "Clases de la solución sin aula";
    case TipoAviso::FilaSinDiaHora: return "Filas de la solución sin día u hora";
    case TipoAviso::CaracteresPerdidos: return "Caracteres que Windows-1252 no tiene";
    case TipoAviso::CodificacionSupuesta: return "Codificación del archivo supuesta";
  }
  return "";
}

}  // namespace zi
