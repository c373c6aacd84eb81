// The sets of files the runs replaced, kept in the tool's own folder so that
// `restaurar` can put them back (trabajo/estado.h says where they are).
//
// A set is made under a staged name (its final name and a staged suffix) and
// gets its final name from the commit's journal, as its last step: a set
// exists only once its run has committed, and what a run killed before that
// left is a staged set, which the next command removes. Sets are ordered by
// their number, one more than the newest set's, never by the clock.
//
// The set's list, "contenido", gives for each file the folder it was in, its
// name, its size, its CRC-32 and its permission bits. A set whose files are
// not those of its list (one missing, cut, or there without being listed) is
// damaged: it is listed as such, never restored, and never removed to make
// room for new ones. A set that breaks the rules of trabajo/estado.h (a link,
// a name that is not the tool's) cannot be trusted, and is set aside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/carpeta.h"
#include "trabajo/estado.h"

namespace zi::trabajo {

inline constexpr std::size_t kCopiasGuardadas = 10;

// One file of a set.
struct ArchivoGuardado {
  estado::Lugar lugar = estado::Lugar::Tablas;
  std::string nombre;  // its name, in the set and in its folder
  std::uint64_t tamano = 0;
  std::uint32_t crc = 0;
  unsigned modo = 0;           // its permission bits when it was kept
  std::filesystem::path ruta;  // where it was, and goes back to
};

// One set.
struct CopiaGuardada {
  std::string nombre;             // its folder's name, "N_AAAA-MM-DD_HHMMSS"
  std::uint64_t numero = 0;       // N
  std::filesystem::path carpeta;  // the folder
  std::string orden;              // "exportar", "importar" or "restaurar"
  std::string origen;             // the ITACA file of the run, or the set put back
  std::string fecha;              // "DD/MM/AAAA HH:MM:SS"
  // The result's folder, when the set holds a result kept from there.
  std::optional<std::filesystem::path> resultado;
  std::vector<ArchivoGuardado> archivos;
  std::string dano;  // why it cannot be restored; empty when it can
};

// The sets kept in the working folder `carpeta`, the oldest first, the
// damaged ones with their `dano`; those that cannot be trusted are left out
// (the next command sets them aside).
std::vector<CopiaGuardada> ListarCopias(const std::filesystem::path& carpeta);

namespace copias {

inline constexpr std::string_view kCabecera = "TransZarvelonItaca copia 2";

// One entry of the folder of sets, read: the set, sound or damaged, or why it
// cannot be trusted.
struct Lectura {
  std::optional<CopiaGuardada> copia;
  std::string noDeFiar;
};
Lectura Leer(const io::Carpeta& copias, const std::string& nombre, const std::filesystem::path& trabajo);

// The sets of `copias` that can be trusted, the oldest first.
std::vector<CopiaGuardada> Listar(const io::Carpeta& copias, const std::filesystem::path& trabajo);

// Removes the oldest sound sets beyond kCopiasGuardadas; damaged ones stay.
void Podar(const io::Carpeta& copias, const std::filesystem::path& trabajo);

// Checks the files of `copia` against its list, reading them without
// following links, and returns their bytes in its order. Throws FileError
// naming the set and the file that is not as it was kept.
std::vector<std::string> Comprobar(const io::Carpeta& copias, const CopiaGuardada& copia);

// A set being made, under its staged name, in `copias`.
class Nueva {
 public:
  // Makes its folder, numbered one more than the newest set's. `resultado`
  // is the result's folder, when it keeps a file from there. Throws FileError.
  Nueva(const io::Carpeta& copias, const std::filesystem::path& trabajo, std::string orden, std::string origen,
        std::optional<std::filesystem::path> resultado);

  // Keeps the file `nombre` of `desde` (the folder `lugar`): a second name of
  // it where the disk allows, else a copy with its permission bits. Throws
  // FileError naming it.
  void Guardar(const io::Carpeta& desde, estado::Lugar lugar, const std::string& nombre);
  // Writes the list: the set is complete, under its staged name. Throws
  // FileError.
  void Cerrar();
  // Removes the set (a commit that did not happen).
  void Quitar();
  // Closes its folder, so that it can be renamed (Windows renames no folder
  // held open).
  void Soltar() { carpeta_ = io::Carpeta(); }

  const std::string& preparado() const { return preparado_; }
  const std::string& nombre() const { return nombre_; }
  const io::Carpeta& carpeta() const { return carpeta_; }
  bool vacia() const { return registros_.size() == registrosFijos_; }

 private:
  const io::Carpeta& copias_;
  std::string nombre_, preparado_;
  io::Carpeta carpeta_;
  std::vector<estado::Registro> registros_;
  std::size_t registrosFijos_ = 0;
};

}  // namespace copias
}  // namespace zi::trabajo
