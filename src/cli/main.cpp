// zarvelon-itaca: both directions of the conversion without windows.
//
//   zarvelon-itaca exportar FICHERO.xml [--dir DIR] [--plantilla CODIGO] [--idioma valencia|castellano]
//                                       [--todas-plantillas] [--conservar-sin-clases]
//   zarvelon-itaca importar FICHERO.xml [--dir DIR] [--plantilla CODIGO] [--curso AÑO]
//                                       [--idioma valencia|castellano]
#include "cli_commands.h"
#include "consola.h"

int main(int argc, char** argv) {
  zi::cli::Consola consola;
  return zi::cli::Principal(zi::cli::Argumentos(argc, argv), consola.out(), consola.err());
}
