// The tool's own sub-folder of a working folder (trabajo/estado.h), opened
// and read as untrusted: what is not what it should be is set aside, never
// obeyed and never deleted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "io/carpeta.h"
#include "trabajo/estado.h"

namespace zi::trabajo {

inline constexpr const char* kCarpetaPropia = ".transzarvelonitaca";

// The tool's own sub-folder of `carpeta`, and the folder of its copies.
std::filesystem::path CarpetaPropia(const std::filesystem::path& carpeta);
std::filesystem::path CarpetaCopias(const std::filesystem::path& carpeta);

// Opens the own sub-folder of the working folder `trabajo`, made when missing
// if `crear` (else the Carpeta returned is not open). When its name is taken
// by anything but a folder (a link to another folder, a file), that goes
// aside in the working folder as ".transzarvelonitaca-rechazado-FECHA", a
// sentence in `frases` says so, and a new one is made. Throws FileError naming
// the folder when it can be neither made nor opened.
io::Carpeta AbrirPropia(const io::Carpeta& trabajo, bool crear, std::vector<std::string>& frases);

// Sets aside what cannot be trusted in the own folder `propia`: each entry is
// moved, under its own name, into a new folder "rechazado-FECHA" of `propia`
// (made at the first, one for all that this object sets aside).
class Apartar {
 public:
  explicit Apartar(const io::Carpeta& propia) : propia_(propia) {}
  // Moves the entry `nombre` of `desde` (`propia` or a folder in it) aside and
  // returns where it is now; an entry already gone returns nothing. Throws
  // FileError when it can be neither moved nor left alone.
  std::filesystem::path operator()(const io::Carpeta& desde, const std::string& nombre);

 private:
  const io::Carpeta& propia_;
  io::Carpeta rechazado_;
};

// A record file of the state, read: whether there is an entry of that name,
// and why it could not be read as one of its kind (empty when it was).
struct Estado {
  bool hay = false;
  estado::Leido leido;
  std::string fallo;
};
// Reads the record file `nombre` of `c` whose first line is `cabecera`. A link,
// a folder, a file too big for a state file, one that cannot be read or that
// is not of its kind: `fallo` says so.
Estado LeerEstado(const io::Carpeta& c, const std::string& nombre, std::string_view cabecera);
// Writes it through a staged file and a rename, flushed with its folder.
// Throws FileError naming it.
void EscribirEstado(const io::Carpeta& c, const std::string& nombre, std::string_view cabecera,
                    const std::vector<estado::Registro>& registros);

// What an entry that should be a file or a folder is instead, in words: "es
// un enlace", "es una carpeta", "no es un archivo corriente"...
std::string QueEs(io::Carpeta::Tipo tipo);

}  // namespace zi::trabajo
