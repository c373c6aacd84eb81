// The questions a run asks the user, and the way each front end answers them.
// A question is known by its identity; its text lives in one place
// (TextoPregunta), for the front ends that show it.
#pragma once

#include <string>

namespace zi {

enum class Respuesta { Si, No, Cerrada };  // "&Si", "&No", or the box closed otherwise

enum class Pregunta {
  TodasPlantillas,  // asked by the group-timetable step when the document holds lessons
  QuitarSinClases,  // asked by the removal step when a group has no classes
};

// The text of a question as the confirmation box shows it: UTF-8, lines
// separated by CR LF.
const std::string& TextoPregunta(Pregunta pregunta);

class Preguntas {
 public:
  virtual ~Preguntas() = default;
  // Asks the question: a window shows TextoPregunta(pregunta) in a
  // confirmation box with the caption "Confirmación" and the buttons "&Si"
  // and "&No"; the command line answers from its options.
  virtual Respuesta preguntar(Pregunta pregunta) = 0;
  // Asks, at the point where a run would refuse a hollow result, whether to
  // write it all the same: `causas` is the refusal's text (UTF-8, a line per
  // cause). A window asks with No as the default; the command line answers
  // from --forzar. Unless answered Si the run refuses it, and nothing is
  // written.
  virtual Respuesta continuarVacio(const std::string& causas) {
    (void)causas;
    return Respuesta::No;
  }
};

inline constexpr const char* kCaptionConfirmacion = "Confirmación";
inline constexpr const char* kBotonSi = "&Si";
inline constexpr const char* kBotonNo = "&No";
inline constexpr const char* kProcesoFinalizado = "Proceso finalizado";
inline constexpr const char* kNoExisteArchivo = "No existe archivo";
inline constexpr const char* kNoExisteArchivoXmlOSolucion = "No existe archivo XML o Solución.";

}  // namespace zi
