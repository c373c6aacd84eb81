// The days of the week, 1 (Monday) to 7 (Sunday), as the files name them.
// Any other number gives the empty text.
#pragma once

#include <string_view>

namespace zi {

// The letter of the day in ITACA's files: "L", "M", "X", "J", "V", "S", "D".
std::string_view LetraDia(long long dia);

// The day's name in Windows-1252, as the time slots store it: Castilian when
// `idioma` is kCastellano, Valencian for any other language.
std::string_view NombreDia(long long dia, std::string_view idioma);

}  // namespace zi
