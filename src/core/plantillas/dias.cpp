/*
 * Maps a day number from 1 to 7 to its letter or its name by indexing fixed tables at dia - 1.
 * valido guards every lookup, so 0, 8 or a negative number gives an empty view instead of reading
 * outside the tables.
 */
#include "plantillas/dias.h"

#include "plantillas/plantillas.h"

namespace zi {
namespace {

constexpr std::string_view kLetras[7] = {"L", "M", "X", "J", "V", "S", "D"};
// Windows-1252, as the tables hold them.
constexpr std::string_view kValenciano[7] = {"Dilluns", "Dimarts", "Dimecres", "Dijous",
                                             "Divendres", "Dissabte", "Diumenge"};
// The literal is split right after the escape because a hex escape would otherwise take in the
// hex-digit letter that follows it.
constexpr std::string_view kCastellanoDias[7] = {"Lunes", "Martes", "Mi\xE9rcoles", "Jueves",
                                                 "Viernes", "S\xE1" "bado", "Domingo"};

bool valido(long long dia) { return dia >= 1 && dia <= 7; }

}  // namespace

std::string_view LetraDia(long long dia) { return valido(dia) ? kLetras[dia - 1] : std::string_view(); }

std::string_view NombreDia(long long dia, std::string_view idioma) {
  if (!valido(dia)) return {};
  return idioma == kCastellano ? kCastellanoDias[dia - 1] : kValenciano[dia - 1];
}

}  // namespace zi
