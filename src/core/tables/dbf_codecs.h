// How the dBase engine turns a field's bytes into values and values into
// bytes, apart from any table, so that each rule can be checked on its own.
// Private to the engine (tables/dbf.cpp and tables/dbf_index.cpp), but for
// plainText, with which the runs write a number in a text.
//
// A field is read according to its Kind, worked out once from its type letter
// and width. Text is stored padded with blanks; numbers ('N', 'F') as decimal
// text right-aligned in the field; logicals as one letter. The binary kinds
// come only from tables written by other programs: 32-bit integers, doubles,
// currency (a 64-bit count of ten-thousandths) and two kinds of date-time.
// dBase level 7 stores its integers and doubles big-endian, with the sign
// flipped so that the bytes sort like the numbers; FoxPro stores them
// little-endian as they are.
//
// Everything here is independent of the locale: the windows set the user's
// locale, where printf and strtod would use a decimal comma.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zi::dbf {

enum class Kind : std::uint8_t { Text, Numeric, Logical, Int32, Double, Currency, DateTime, Timestamp, MemoRef };

namespace codec {

// The kind of a field of this type letter and width. `bigEndianBinary` tells
// a level 7 table (where 'O' is a double and 'B' a memo reference) from the
// others (where 'B' of 8 bytes is a FoxPro double).
Kind kindOf(char type, int width, bool bigEndianBinary);
// Kinds whose bytes are binary (a blank row holds zeros there).
bool isBinaryKind(Kind k);

// Little-endian integers of a header or a field.
unsigned readU16(std::string_view b, std::size_t at);
std::uint32_t readU32(std::string_view b, std::size_t at);
void putU16(std::string& out, std::size_t at, unsigned v);
void putU32(std::string& out, std::size_t at, std::uint32_t v);

// Text as stored: trailing blanks (and the NUL padding some writers use) go.
std::string_view storedText(std::string_view s);
// Leading and trailing blanks go.
std::string_view trimBlanks(std::string_view s);

// T, t, Y, y are true; F, f, N, n false; anything else neither.
inline bool isTrue(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }
inline bool isFalse(char c) { return c == 'F' || c == 'f' || c == 'N' || c == 'n'; }

// Reading a field's bytes (exactly its width) of the given kind. `bigEndian`
// is true for level 7 tables.
//   textOf: text without trailing blanks; a number without needless zeros
//   ("3", not "3.00"); a logical "T", "F" or ""; a date-time
//   "YYYYMMDDhhmmss" ("" when blank or out of the years 1..9999); a memo
//   reference its block number ("" for none).
//   floatOf: blank or unreadable 0. integerOf: the whole part, exact for
//   decimal text of any size (clamped to the range of long long); blank 0.
//   logicalOf: a letter as isTrue; a binary kind true when not zero.
std::string textOf(Kind k, std::string_view bytes, bool bigEndian);
double floatOf(Kind k, std::string_view bytes, bool bigEndian);
long long integerOf(Kind k, std::string_view bytes, bool bigEndian);
bool logicalOf(Kind k, std::string_view bytes, bool bigEndian);

// A number read from text: blanks around it and a leading "+" allowed; not
// finite or not a number: nullopt.
std::optional<double> parseDouble(std::string_view s);
// The shortest text of a double that reads back the same ("2.5", "-1").
std::string shortestText(double v);
// A value with exactly `decimals` digits after the point, rounded half away
// from zero on its shortest decimal form (2.675 gives "2.68", as written);
// "-0.00" is "0.00".
std::string fixedText(double v, int decimals);
// A whole number with `decimals` zeros after the point.
std::string integerText(long long v, int decimals);
// A number as a person reads it, without needless zeros and to ten decimals
// at most: "3", "2.5", "0.3" for 0.1 + 0.2, "0" for -0. The runs give hours
// and periods so.
std::string plainText(double v);

}  // namespace codec
}  // namespace zi::dbf
