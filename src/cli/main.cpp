// zarvelon-itaca: both directions of the conversion without windows, and the
// restore of a kept copy of what a run replaced:
//
//   zarvelon-itaca exportar FICHERO.xml [opciones]
//   zarvelon-itaca importar FICHERO.xml [opciones]
//   zarvelon-itaca restaurar [--dir DIR] [--lista] [COPIA]
//
// The options of each (--dir, --plantilla, --informe, --forzar and the rest)
// are told by `zarvelon-itaca --help`, whose text is the one place they are
// written.
#include "cli_commands.h"
#include "consola.h"

int main(int argc, char** argv) {
  zi::cli::Consola consola;
  return zi::cli::Principal(zi::cli::Argumentos(argc, argv), consola.out(), consola.err());
}
