/*
 * Runs a direction's work inside EnLaFamilia, which turns its failures into the family's errors,
 * under the transaction's locks. It also decides whether a hollow result is refused or put to the
 * user.
 */
#include "run/ejecucion.h"

#include <utility>

#include "run/errores.h"

namespace zi {

Ejecucion::Ejecucion(std::filesystem::path directorio, Preguntas* preguntas)
    : dir_(std::move(directorio)), preguntas_(preguntas) {}

Ejecucion::~Ejecucion() = default;

void Ejecucion::AplicarPlantilla(const EleccionPlantilla& eleccion, std::string_view idioma) {
  PlantillaSel = eleccion.plantilla;
  ListBoxPlanti = eleccion.periodos;
  ComboBoxValCast = std::string(idioma);
}

void Ejecucion::Ejecutar() {
  EnLaFamilia(ArchivoXML, [this] {
    // These checks come before the Transaccion is built, so a failing check leaves nothing locked.
    ComprobarDirectorio(dir_);
    ComprobarAntes();
    // The locks, held to the end of the run.
    trabajo::Transaccion tx(dir_, CarpetaResultado());
    ejecutar(tx);
  });
}

void Ejecucion::Ejecutar(trabajo::Transaccion& tx) {
  EnLaFamilia(ArchivoXML, [&] {
    ComprobarAntes();
    if (const auto resultado = CarpetaResultado()) tx.TomarResultado(*resultado);
    ejecutar(tx);
  });
}

void Ejecucion::RechazarSi(std::vector<std::string> causas) {
  if (Forzar || causas.empty()) return;
  ResultadoVacio vacio(std::move(causas));
  // Without preguntas, or with any answer other than Si, the refusal is thrown.
  if (!preguntas_ || preguntas_->continuarVacio(vacio.what()) != Respuesta::Si) throw vacio;
}

}  // namespace zi
