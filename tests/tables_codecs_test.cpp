// The field codecs of the dBase engine on their own: the kind a field's type
// and width give, what its bytes read as, and the text numbers are written as.
#include <gtest/gtest.h>

#include <clocale>
#include <random>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "tables/dbf_codecs.h"

namespace zi::dbf::codec {
namespace {

// Builds the low n bytes of v, least significant first: le(0xFFFFFFFB, 4) gives FB FF FF FF, the
// 32-bit two's complement of -5 that the first Int32 case reads.
std::string le(std::uint64_t v, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += static_cast<char>((v >> (8 * i)) & 0xFF);
  return r;
}
// The big-endian counterpart, most significant byte first: be(0x80000005, 4) gives 80 00 00 05,
// which a level 7 integer field reads as 5.
std::string be(std::uint64_t v, int n) {
  std::string r;
  for (int i = n - 1; i >= 0; --i) r += static_cast<char>((v >> (8 * i)) & 0xFF);
  return r;
}
// Copies the double's eight bytes into an integer with memcpy, so the bit pattern is taken without
// breaking aliasing rules.
std::uint64_t bitsOf(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  return u;
}
// A level 7 double: big-endian, positives with the sign bit set, negatives
// with every bit inverted.
std::string sortableDouble(double v) {
  std::uint64_t u = bitsOf(v);
  // A positive value has the sign bit clear and gets it set, while a negative one has it set and
  // gets every bit inverted, so larger values give larger byte strings. For 3.5 the bits
  // 0x400C000000000000 become 0xC00C000000000000.
  return be((u & 0x8000000000000000ULL) ? ~u : (u | 0x8000000000000000ULL), 8);
}

TEST(DbfCodecs, KindOfTypeAndWidth) {
  // One row of the table below: a field's type letter and width, whether it comes from a level 7
  // file, and the kind expected.
  struct Case {
    char type;
    int width;
    bool bigEndian;
    Kind kind;
  };
  // The same letter can give different kinds. 'I' is Int32 at width 4 but Text at 5, and 'O' is
  // Double only in level 7. 'B' of width 8 is Double, except in level 7 where it is a memo
  // reference, as it is at width 10. 'Y' is Currency only at width 8.
  const Case cases[] = {
      {'C', 5, false, Kind::Text},         {'D', 8, false, Kind::Text},
      {'N', 12, false, Kind::Numeric},     {'F', 12, true, Kind::Numeric},
      {'L', 1, false, Kind::Logical},      {'I', 4, true, Kind::Int32},
      {'+', 4, true, Kind::Int32},         {'I', 5, false, Kind::Text},
      {'O', 8, true, Kind::Double},        {'O', 8, false, Kind::Text},
      {'B', 8, false, Kind::Double},       {'B', 8, true, Kind::MemoRef},
      {'B', 10, false, Kind::MemoRef},     {'Y', 8, false, Kind::Currency},
      {'Y', 4, false, Kind::Text},         {'T', 8, false, Kind::DateTime},
      {'@', 8, true, Kind::Timestamp},     {'M', 10, false, Kind::MemoRef},
      {'G', 4, false, Kind::MemoRef},      {'P', 10, false, Kind::MemoRef},
  };
  for (const auto& c : cases) {
    // Labels a failure with its case, for example "B 8 level 7".
    SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.width) + (c.bigEndian ? " level 7" : ""));
    EXPECT_EQ(kindOf(c.type, c.width, c.bigEndian), c.kind);
  }
  // The five fixed-size binary kinds count as binary. The text-stored kinds and MemoRef do not,
  // even though a memo reference can be stored in binary, as a later case shows.
  for (Kind k : {Kind::Int32, Kind::Double, Kind::Currency, Kind::DateTime, Kind::Timestamp})
    EXPECT_TRUE(isBinaryKind(k));
  for (Kind k : {Kind::Text, Kind::Numeric, Kind::Logical, Kind::MemoRef}) EXPECT_FALSE(isBinaryKind(k));
}

TEST(DbfCodecs, FieldBytesReadAsEachKind) {
  struct Case {
    const char* what;
    Kind kind;
    bool bigEndian;
    std::string bytes;
    std::string text;
    double number;
    long long integer;
    bool logical;
  };
  // Numeric text beyond the range of long long reads as the limit of its sign, which the two "too
  // big" and "too small" cases expect from integerOf.
  const long long kMax = std::numeric_limits<long long>::max(), kMin = std::numeric_limits<long long>::min();
  const std::string when = std::string("\x42\xcc\xb2\x0e\x03\x40\xdf\x00", 8);  // 2000-08-16 17:21:41
  // Text keeps its leading blanks and loses trailing blanks and NULs. Numeric text comes back
  // without needless zeros, and "-0.00" as "0". Integers are cut toward zero, so "-2.75" gives -2.
  // Logical letters come back as "T" or "F", anything else as "". Binary numbers are logically
  // true when not zero. Currency is a scaled integer, 12345 reading as 1.2345 and -15000 as -1.5.
  // A memo block number of 0 reads as empty.
  const Case cases[] = {
      {"text without trailing blanks", Kind::Text, false, "  ab  ", "  ab", 0, 0, false},
      {"text padded with NULs", Kind::Text, false, std::string("ab\0\0", 4), "ab", 0, 0, false},
      {"blank number", Kind::Numeric, false, "        ", "", 0, 0, false},
      {"number without needless zeros", Kind::Numeric, false, "   007.50", "7.5", 7.5, 7, false},
      {"negative zero", Kind::Numeric, false, "   -0.00", "0", 0, 0, false},
      {"negative whole part", Kind::Numeric, false, "  -2.75", "-2.75", -2.75, -2, false},
      {"no whole part", Kind::Numeric, false, "   .5", "0.5", 0.5, 0, false},
      {"exponent", Kind::Numeric, false, " 1e3", "1000", 1000, 1000, false},
      {"not a number", Kind::Numeric, false, "  abc", "abc", 0, 0, false},
      {"too big for an integer", Kind::Numeric, false, "99999999999999999999", "99999999999999999999", 1e20, kMax,
       false},
      {"too small for an integer", Kind::Numeric, false, "-99999999999999999999", "-99999999999999999999", -1e20,
       kMin, false},
      {"true", Kind::Logical, false, "t", "T", 0, 0, true},
      {"yes", Kind::Logical, false, "Y", "T", 0, 0, true},
      {"no", Kind::Logical, false, "n", "F", 0, 0, false},
      {"unknown logical", Kind::Logical, false, "?", "", 0, 0, false},
      {"integer, little-endian", Kind::Int32, false, le(0xFFFFFFFBu, 4), "-5", -5, -5, true},
      {"integer, level 7", Kind::Int32, true, be(0x80000005u, 4), "5", 5, 5, true},
      {"negative integer, level 7", Kind::Int32, true, be(0x7FFFFFFBu, 4), "-5", -5, -5, true},
      {"zero integer, level 7", Kind::Int32, true, be(0x80000000u, 4), "0", 0, 0, false},
      {"double, little-endian", Kind::Double, false, le(bitsOf(2.5), 8), "2.5", 2.5, 2, true},
      {"double, level 7", Kind::Double, true, sortableDouble(3.5), "3.5", 3.5, 3, true},
      {"negative double, level 7", Kind::Double, true, sortableDouble(-2.75), "-2.75", -2.75, -2, true},
      {"currency", Kind::Currency, false, le(12345, 8), "1.2345", 1.2345, 1, true},
      {"negative currency", Kind::Currency, false, le(static_cast<std::uint64_t>(-15000LL), 8), "-1.5", -1.5, -1,
       true},
      {"whole currency", Kind::Currency, false, le(30000, 8), "3", 3, 3, true},
      {"date-time", Kind::DateTime, false, le(2451773, 4) + le(62501000, 4), "20000816172141", 0, 0, false},
      {"blank date-time", Kind::DateTime, false, std::string(8, '\0'), "", 0, 0, false},
      {"timestamp", Kind::Timestamp, true, when, "20000816172141", 0, 0, false},
      {"blank timestamp", Kind::Timestamp, true, std::string(8, '\0'), "", 0, 0, false},
      {"memo block, binary", Kind::MemoRef, false, le(7, 4), "7", 0, 0, false},
      {"no memo block", Kind::MemoRef, false, le(0, 4), "", 0, 0, false},
      {"memo block as text", Kind::MemoRef, false, "        12", "12", 12, 12, false},
  };
  // Every case goes through all four readers, so a kind's text, number, integer and logical agree
  // on the same bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(textOf(c.kind, c.bytes, c.bigEndian), c.text);
    EXPECT_DOUBLE_EQ(floatOf(c.kind, c.bytes, c.bigEndian), c.number);
    EXPECT_EQ(integerOf(c.kind, c.bytes, c.bigEndian), c.integer);
    EXPECT_EQ(logicalOf(c.kind, c.bytes, c.bigEndian), c.logical);
  }
}

TEST(DbfCodecs, NumbersAsWritten) {
  struct Case {
    double value;
    int decimals;
    std::string text;
  };
  // fixedText rounds half away from zero on the decimal value as written. 2.675 gives "2.68"
  // although the nearest double lies just below it, -0.001 gives "0.00" with no minus, and 99.999
  // carries into "100.00".
  const Case cases[] = {
      {4, 2, "4.00"},           {2.5, 2, "2.50"},           {2.675, 2, "2.68"},
      {-0.125, 2, "-0.13"},     {-0.001, 2, "0.00"},        {-0.0, 2, "0.00"},
      {99.999, 2, "100.00"},    {2.5, 0, "3"},              {-2.5, 0, "-3"},
      {0.5, 0, "1"},            {1e15, 0, "1000000000000000"}, {-99999999.99, 2, "-99999999.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.decimals));
    EXPECT_EQ(fixedText(c.value, c.decimals), c.text);
  }
  // integerText pads the requested decimals, and shortestText drops needless zeros and the sign of
  // negative zero.
  EXPECT_EQ(integerText(-7, 2), "-7.00");
  EXPECT_EQ(integerText(12, 0), "12");
  EXPECT_EQ(shortestText(2.5), "2.5");
  EXPECT_EQ(shortestText(-0.0), "0");
}

// Hours and periods as the runs write them in a text: no needless zeros, ten
// decimals at most, and a point whatever the locale (the windows set the
// user's, where printf would write a comma).
TEST(DbfCodecs, NumbersForAPerson) {
  // At most ten decimals decide the text. 0.1 + 0.2 is not exactly 0.3 as a double but prints
  // "0.3", 1/3 stops after ten threes, and both 1e-12 and -1e-12 round to "0" with no sign.
  const std::pair<double, const char*> cases[] = {
      {3, "3"},    {2.5, "2.5"}, {0.1 + 0.2, "0.3"}, {-1.25, "-1.25"}, {1.0 / 3, "0.3333333333"},
      {-0.0, "0"}, {1e-12, "0"}, {-1e-12, "0"},    {1e15, "1000000000000000"}, {12345.6789, "12345.6789"},
  };
  const char* antes = std::setlocale(LC_NUMERIC, nullptr);
  // The next setlocale call may overwrite the name it returns, so the name is copied; a null
  // answer falls back to "C".
  const std::string guardado = antes ? antes : "C";
  for (const char* local : {"C", "es_ES.UTF-8", "de_DE.UTF-8", "Spanish_Spain.1252"}) {
    // A locale the machine lacks is skipped, so only the installed ones are checked.
    if (!std::setlocale(LC_NUMERIC, local)) continue;
    for (const auto& [v, texto] : cases) EXPECT_EQ(plainText(v), texto) << local << ": " << v;
  }
  // Restores the saved locale so later tests in the same process see it unchanged.
  std::setlocale(LC_NUMERIC, guardado.c_str());
}

TEST(DbfCodecs, NumbersAsRead) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // parseDouble takes one number with a sign or an exponent, blanks around it allowed. It refuses
  // empty or blank text, a comma as the decimal point, a lone sign, "inf" and "nan", a value that
  // overflows a double, and two numbers in one text.
  const Case cases[] = {
      {" +3.5 ", 3.5}, {"-2", -2.0}, {"1e3", 1000.0}, {"", std::nullopt},  {"   ", std::nullopt},
      {"2,5", std::nullopt}, {"+", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1e999", std::nullopt}, {"3 4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(parseDouble(c.text), c.value);
  }
}

TEST(DbfCodecs, StoredTextLosesOnlyTrailingPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {std::string(17, ' '), ""},
      {"a" + std::string(16, ' '), "a"},
      {"  a b" + std::string(11, ' '), "  a b"},
      {std::string("ab\0 \0", 5), "ab"},
      {"12345678", "12345678"},
      {"12345678" + std::string(8, ' '), "12345678"},
      {std::string("x \0 \0 \0 \0 \0 \0 \0 \0 ", 17), "x"},
      {"\xE9" + std::string(9, ' '), "\xE9"},
      {"a\xA0 \t  ", "a\xA0 \t"},  // only blanks and NULs are padding
  };
  for (const auto& [stored, text] : cases) EXPECT_EQ(storedText(stored), text) << "\"" << stored << "\"";
  // Against the rule itself, byte by byte, over texts of every length up to
  // forty made of padding and a few other bytes.
  std::mt19937 rnd(7);
  // The first two bytes are the padding ones; the others must stay wherever they are, high bytes
  // and tab included.
  const char bytes[] = {' ', '\0', 'a', '\xE9', '\xA0', '\t', '\x80'};
  for (int vuelta = 0; vuelta < 4000; ++vuelta) {
    std::string s(rnd() % 41, ' ');
    // Two draws in three give a padding byte and the third any of the seven, so long padding tails
    // and padding between other bytes are both common.
    for (char& c : s) c = rnd() % 3 ? bytes[rnd() % 2] : bytes[rnd() % sizeof bytes];
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    // Stops at the first disagreement and names its round.
    ASSERT_EQ(storedText(s), std::string_view(s).substr(0, n)) << vuelta;
  }
  // Unlike storedText, trimBlanks drops blanks at both ends.
  EXPECT_EQ(trimBlanks("  a b  "), "a b");
}

}  // namespace
}  // namespace zi::dbf::codec
