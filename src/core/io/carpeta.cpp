#include "io/carpeta.h"

#include "io/sistema.h"

namespace zi::io {

bool EsNombre(std::string_view n) {
  if (n.empty() || n == "." || n == ".." || n.size() > 1024) return false;
  return n.find_first_of(sistema::kFueraDeNombre) == std::string_view::npos;
}

void Carpeta::ocultar(const std::string& nombre) const { sistema::Ocultar(*this / nombre); }

void QuitarArbol(const Carpeta& padre, const std::string& nombre) {
  // A set of copies holds files only: a few levels are more than enough.
  auto quitar = [](auto& self, const Carpeta& p, const std::string& n, int nivel) -> void {
    {
      Carpeta sub;
      if (nivel < 8 && !p.abrir(n, sub)) {
        for (const auto& e : sub.nombres()) {
          if (sub.ver(e).tipo == Carpeta::Tipo::Carpeta) self(self, sub, e, nivel + 1);
          else sub.borrar(e);
        }
      }
    }  // closed before it goes: Windows removes no folder held open
    p.borrarCarpeta(n);
  };
  quitar(quitar, padre, nombre, 0);
}

}  // namespace zi::io
