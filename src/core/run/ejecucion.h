// What a run of either direction is made of around its own work: the ITACA
// document and the template chosen for it, the working folder, the notices,
// the check of the file and what the commit kept; the lock it runs under; and
// the refusal of a hollow result, asked where the run finds it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trabajo/transaccion.h"
#include "plantillas/plantillas.h"
#include "run/avisos.h"
#include "run/comprobacion.h"
#include "run/preguntas.h"
#include "tables/dbf.h"
#include "xml/xml_document.h"

namespace zi {

class Ejecucion {
 public:
  Ejecucion(const Ejecucion&) = delete;
  Ejecucion& operator=(const Ejecucion&) = delete;

  // State the run's parts share, under the names the windows give it.
  std::filesystem::path ArchivoXML;
  std::string PlantillaSel;                // code of the chosen template
  std::vector<std::string> ListBoxPlanti;  // period lines of the chosen template
  std::string ComboBoxValCast{kValencia};  // language of the texts
  bool Forzar = false;                     // write a hollow result instead of refusing it

  const xml::Document& documento() const { return DocXML; }
  // Takes back what the template choice gives: code, period lines and the
  // language of the texts.
  void AplicarPlantilla(const EleccionPlantilla& eleccion, std::string_view idioma);

  // The run, under the working folder's lock (and the result's folder's,
  // when the direction writes there) for the while. Throws a zi::Error on
  // any failure (no memory left included, naming the ITACA file).
  void Ejecutar();
  // The same under the lock of `tx`, which the caller took before asking the
  // user anything (and holds after the run).
  void Ejecutar(trabajo::Transaccion& tx);

  const Avisos& avisos() const { return avisos_; }
  const std::filesystem::path& directorio() const { return dir_; }
  const Comprobacion& comprobacion() const { return comprobacion_; }
  const trabajo::Confirmado& guardado() const { return guardado_; }

 protected:
  // `directorio`: where the working tables live. `preguntas`: how the user is
  // asked; without, a hollow result is refused.
  Ejecucion(std::filesystem::path directorio, Preguntas* preguntas);
  virtual ~Ejecucion();

  // The direction's own work, under the lock; failures of any kind, which
  // Ejecutar turns into the family's.
  virtual void ejecutar(trabajo::Transaccion& tx) = 0;
  // What stops the direction before the lock is taken (nothing by default).
  virtual void ComprobarAntes() const {}
  // The folder outside the working folder the direction writes to, if any.
  virtual std::optional<std::filesystem::path> CarpetaResultado() const { return std::nullopt; }

  // The refusal of a hollow result for `causas` (none: nothing to refuse):
  // the user is asked whether to write it anyway, unless Forzar; refused, it
  // is ResultadoVacio, before anything is written.
  void RechazarSi(std::vector<std::string> causas);

  std::filesystem::path dir_;
  Preguntas* preguntas_;
  xml::Document DocXML;
  std::map<std::string, dbf::Table> tablas_;
  Avisos avisos_;
  trabajo::Confirmado guardado_;
  Comprobacion comprobacion_;
};

}  // namespace zi
