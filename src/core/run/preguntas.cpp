/*
 * Gives the confirmation box the text of each question the run can ask. Both texts are built once,
 * at start-up, from Spanish lines joined by CR LF; dashed rules of 88 characters set off the
 * recommendation in the first one.
 */
#include "run/preguntas.h"

namespace zi {
namespace {
const std::string kCrLf = "\r\n";
// A dashed rule of 88 characters, used twice as a separator in kTodasPlantillas.
const std::string kGuiones(88, '-');

const std::string kTodasPlantillas =
    "       !!! I M P O R T A N T E !!!  ¿Importar Datos de todas las Plantillas?" + kCrLf +
    "       " + std::string(39, '=') + "    " + kCrLf +
    "Se han encontrado Datos que pueden pertenecer a varias Plantillas Horarias." + kCrLf +
    "RECOMENDAMOS IMPORTAR SOLAMENTE LOS DATOS PERTENECIENTES A UNA SOLA PLANTILLA." + kCrLf +
    "Si quiere Importar los Datos de todas las Plantillas Pulse el Botón \"Sí\"." + kCrLf +
    "Para Importar solo los Datos de la Plantilla seleccionada,Pulse el Botón \"No\"." + kCrLf +
    kGuiones + kCrLf +
    "(RECOMENDAMOS Pulsar \"No\", y trabajar solo con datos de una Plantilla.)" + kCrLf +
    kGuiones;

const std::string kQuitarSinClases =
    std::string(23, ' ') + "!!! I M P O R T A N T E !!!" + std::string(25, ' ') + kCrLf +
    "Existen Grupos de Clase y Profesores que NO tienen Clases en esta Plantilla." + kCrLf +
    "Tanto, QUITAR como DEJAR estos Grupos y Profesores, No afectará al Horario." + kCrLf +
    "¿Quieren quitar dichos Grupos y Profesores, del Horario que se va a Importar?.";

}  // namespace

const std::string& TextoPregunta(Pregunta pregunta) {
  // Any value other than TodasPlantillas gets the text about removing groups without classes. The
  // reference stays valid for the whole run because it points at a namespace-scope string.
  return pregunta == Pregunta::TodasPlantillas ? kTodasPlantillas : kQuitarSinClases;
}

}  // namespace zi
