/*
 * Takes a folder's lock in one of two ways and releases it when the object is destroyed. For
 * Forma::Otra the folder itself is locked, and mutex_ records this so the destructor calls the
 * matching release. Otherwise a lock file inside the tool's own sub-folder is locked, and anything
 * unusable in its place is set aside before the lock is tried again.
 */
#include "trabajo/bloqueo.h"

#include "io/carpeta.h"
#include "trabajo/estado.h"
#include "trabajo/propia.h"

namespace zi::trabajo {
namespace fs = std::filesystem;

using io::Carpeta;
using io::FileError;
using io::kEsEnlace;
using io::nombreArchivo;
using io::razon;

BloqueoCarpeta::BloqueoCarpeta(const fs::path& carpeta, Forma forma) {
  const std::string ocupada = "Otra conversión está usando la carpeta " + nombreArchivo(carpeta) +
                              ": espere a que termine y vuelva a intentarlo.";
  auto noSePuede = [&](std::error_code e) {
    return FileError("No se puede usar la carpeta " + nombreArchivo(carpeta) + ": " + razon(e));
  };
  const Carpeta c = Carpeta::Abrir(carpeta);
  if (forma == Forma::Otra) {
    const auto e = c.bloquearse(manejador_);
    if (e == std::errc::operation_would_block) throw CarpetaOcupada(ocupada);
    if (e) throw noSePuede(e);
    mutex_ = true;
    return;
  }
  const Carpeta propia = AbrirPropia(c, true, apartado_);
  // There are at most four attempts. A failure that finds a link, or something that is neither a
  // plain file nor absent, sets that entry aside and retries. A plain file that fails for another
  // reason, a missing entry, or a fourth failure throws.
  for (int intento = 0;; ++intento) {
    const auto e = propia.bloquear(estado::kBloqueo, manejador_);
    if (!e) return;
    if (e == std::errc::operation_would_block) throw CarpetaOcupada(ocupada);
    const auto tipo = propia.ver(estado::kBloqueo).tipo;
    if (intento > 2 || (e != kEsEnlace && tipo == Carpeta::Tipo::Archivo) || tipo == Carpeta::Tipo::Ninguno)
      throw noSePuede(e);
    // Not a file of its own: set aside, never followed.
    Apartar apartar(propia);
    const fs::path donde = apartar(propia, estado::kBloqueo);
    // A sentence for the user is added only when apartar returned a path.
    if (!donde.empty())
      apartado_.push_back("El archivo de bloqueo " + nombreArchivo(propia / estado::kBloqueo) + " " +
                          QueEs(e == kEsEnlace ? Carpeta::Tipo::Enlace : tipo) + ": se ha apartado, sin seguirlo, en " +
                          nombreArchivo(donde) + ".");
  }
}

BloqueoCarpeta::BloqueoCarpeta(BloqueoCarpeta&& o) noexcept
    : manejador_(o.manejador_), mutex_(o.mutex_), apartado_(std::move(o.apartado_)) {
  // The handle now belongs to this object, so the moved-from destructor must no longer refer to
  // it.
  o.manejador_ = -1;
}

BloqueoCarpeta::~BloqueoCarpeta() {
  if (mutex_) Carpeta::SoltarBloqueoCarpeta(manejador_);
  else Carpeta::SoltarBloqueo(manejador_);
}

}  // namespace zi::trabajo
