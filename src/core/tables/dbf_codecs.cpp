#include "tables/dbf_codecs.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace zi::dbf::codec {

unsigned readU16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t readU32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
void putU16(std::string& out, std::size_t at, unsigned v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void putU32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view storedText(std::string_view s) {
  // Fields are mostly padding at the end: eight bytes at a time. A byte is
  // padding (a blank or a NUL) when clearing its 0x20 bit leaves nothing; the
  // last byte that is not is the highest one left in the word on a
  // little-endian machine (the lowest on a big-endian one).
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  while (s.size() >= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + s.size() - 8, 8);
    const std::uint64_t texto = w & ~kBlanks;
    if (texto != 0) {
      const std::size_t ultimo = std::endian::native == std::endian::little
                                     ? static_cast<std::size_t>(63 - std::countl_zero(texto)) / 8
                                     : 7 - static_cast<std::size_t>(std::countr_zero(texto)) / 8;
      s.remove_suffix(7 - ultimo);
      return s;
    }
    s.remove_suffix(8);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}


namespace {

std::uint32_t readU32BE(std::string_view b) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}
std::uint64_t readU64(std::string_view b) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}
std::uint64_t readU64BE(std::string_view b) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

// ---------------------------------------------------------------------------
// Numbers as text

// A plain decimal number: optional sign, digits, optional point and digits, at
// least one digit in all. Splits it into its parts.
struct Decimal {
  bool negative = false;
  std::string_view whole;  // may be empty (".5")
  std::string_view frac;   // may be empty
};

std::optional<Decimal> parseDecimal(std::string_view s) {
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  std::size_t w = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  d.whole = s.substr(w, i - w);
  if (i < s.size() && s[i] == '.') {
    std::size_t f = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    d.frac = s.substr(f, i - f);
  }
  if (i != s.size() || (d.whole.empty() && d.frac.empty())) return std::nullopt;
  return d;
}

// "007.50" -> "7.5", "-0.00" -> "0", "+3" -> "3".
std::string canonicalDecimal(const Decimal& d) {
  std::string_view whole = d.whole, frac = d.frac;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  std::string r;
  if (d.negative && !(whole.empty() && frac.empty())) r += '-';
  r += whole.empty() ? std::string_view("0") : whole;
  if (!frac.empty()) {
    r += '.';
    r += frac;
  }
  return r;
}

long long clampToInteger(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
  return static_cast<long long>(v);
}

// Currency: a 64-bit count of ten-thousandths, exact.
std::string currencyText(std::int64_t units) {
  bool negative = units < 0;
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string whole = std::to_string(u / 10000);
  std::string frac = std::to_string(u % 10000);
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string r = (negative ? "-" : "") + whole;
  if (!frac.empty()) r += "." + frac;
  return r;
}

// ---------------------------------------------------------------------------
// Dates of the binary date-time types

// Civil date of a count of days since 1970-01-01.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// "YYYYMMDDhhmmss", or empty when the moment is out of the years 1..9999.
std::string momentText(long long daysSince1970, long long msOfDay) {
  if (msOfDay < 0 || msOfDay >= 86400000LL) return "";
  if (daysSince1970 < -719162 || daysSince1970 > 2932896) return "";  // 0001-01-01 .. 9999-12-31
  long long y;
  unsigned m, d;
  civilFromDays(daysSince1970, y, m, d);
  long long s = msOfDay / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld%02u%02u%02lld%02lld%02lld", y, m, d, s / 3600, s / 60 % 60, s % 60);
  return buf;
}

constexpr long long kJulianDayOf1970 = 2440588;  // Julian day number of 1970-01-01
constexpr long long kDayOneOf1970 = 719163;      // 1970-01-01 counted with 0001-01-01 as day 1

// ---------------------------------------------------------------------------
// The binary kinds

std::int32_t int32Of(std::string_view b, bool bigEndian) {
  if (bigEndian) return static_cast<std::int32_t>(readU32BE(b) ^ 0x80000000u);
  return static_cast<std::int32_t>(readU32(b, 0));
}

double doubleOf(std::string_view b, bool bigEndian) {
  std::uint64_t u;
  if (bigEndian) {
    u = readU64BE(b);
    // Stored so that the bytes sort like the numbers: positives have the sign
    // bit set, negatives are all bits inverted.
    u = (u & 0x8000000000000000ULL) ? (u & 0x7FFFFFFFFFFFFFFFULL) : ~u;
  } else {
    u = readU64(b);
  }
  return std::bit_cast<double>(u);
}

}  // namespace

std::optional<double> parseDouble(std::string_view s) {
  s = trimBlanks(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The shortest text of a double that reads back the same ("2.5", "-1", "1e+300"
// never: fixed notation only when it stays short).
std::string shortestText(double v) {
  if (v == 0) return "0";
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

// A value with exactly `decimals` digits after the point, rounded half away
// from zero on its shortest decimal form (so 2.675 gives 2.68, as written).
std::string fixedText(double v, int decimals) {
  // Whole numbers, nearly every value written (hours, counts), are their
  // digits and the decimals' zeros: no rounding to do. Below 1e15 a double
  // holds every whole number exactly, so the digits are those of the integer.
  // (-0 is "0", as below.)
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(v));
    std::string r(digits, end);
    if (decimals > 0) {
      r += '.';
      r.append(static_cast<std::size_t>(decimals), '0');
    }
    return r;
  }
  char buf[1100];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return std::string(2000, '9');  // cannot fit any field
  std::string s(buf, p);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  std::size_t dot = s.find('.');
  std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  bool roundUp = static_cast<int>(frac.size()) > decimals && frac[decimals] >= '5';
  frac.resize(decimals, '0');
  if (roundUp) {
    std::string digits = whole + frac;
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0)
      ++digits[i];
    else
      digits.insert(digits.begin(), '1');
    whole = digits.substr(0, digits.size() - decimals);
    frac = digits.substr(digits.size() - decimals);
  }
  bool zero = std::all_of(whole.begin(), whole.end(), [](char c) { return c == '0'; }) &&
              std::all_of(frac.begin(), frac.end(), [](char c) { return c == '0'; });
  std::string r = (negative && !zero) ? "-" : "";
  r += whole;
  if (decimals > 0) r += "." + frac;
  return r;
}

std::string integerText(long long v, int decimals) {
  std::string text = std::to_string(v);
  if (decimals > 0) text += "." + std::string(static_cast<std::size_t>(decimals), '0');
  return text;
}

std::string plainText(double v) {
  if (!std::isfinite(v)) return shortestText(v);
  return canonicalDecimal(*parseDecimal(fixedText(v, 10)));
}

// ---------------------------------------------------------------------------
// Reading a field

Kind kindOf(char type, int width, bool bigEndianBinary) {
  switch (type) {
    case 'N':
    case 'F':
      return Kind::Numeric;
    case 'L':
      return Kind::Logical;
    case 'I':
    case '+':
      return width == 4 ? Kind::Int32 : Kind::Text;
    case 'O':
      return width == 8 && bigEndianBinary ? Kind::Double : Kind::Text;
    case 'B':  // FoxPro double; in dBase IV a memo reference of 10 characters
      if (width == 8 && !bigEndianBinary) return Kind::Double;
      return Kind::MemoRef;
    case 'Y':
      return width == 8 ? Kind::Currency : Kind::Text;
    case 'T':
      return width == 8 ? Kind::DateTime : Kind::Text;
    case '@':
      return width == 8 ? Kind::Timestamp : Kind::Text;
    case 'M':
    case 'G':
    case 'P':
      return Kind::MemoRef;
    default:
      return Kind::Text;
  }
}

bool isBinaryKind(Kind k) {
  return k == Kind::Int32 || k == Kind::Double || k == Kind::Currency || k == Kind::DateTime ||
         k == Kind::Timestamp;
}

std::string textOf(Kind k, std::string_view v, bool be) {
  switch (k) {
    case Kind::Text:
      return std::string(storedText(v));
    case Kind::Numeric: {
      std::string_view t = trimBlanks(v);
      if (t.empty()) return "";
      if (auto d = parseDecimal(t)) return canonicalDecimal(*d);
      if (auto x = parseDouble(t)) return shortestText(*x);
      return std::string(t);
    }
    case Kind::Logical:
      if (isTrue(v[0])) return "T";
      if (isFalse(v[0])) return "F";
      return "";
    case Kind::Int32:
      return std::to_string(int32Of(v, be));
    case Kind::Double:
      return shortestText(doubleOf(v, be));
    case Kind::Currency:
      return currencyText(static_cast<std::int64_t>(readU64(v)));
    case Kind::DateTime: {
      // Julian day number, then milliseconds since midnight.
      std::uint32_t day = readU32(v, 0);
      if (day == 0) return "";
      return momentText(static_cast<long long>(day) - kJulianDayOf1970, static_cast<std::int32_t>(readU32(v, 4)));
    }
    case Kind::Timestamp: {
      // Milliseconds, 0001-01-01 being day 1, as a big-endian double.
      std::uint64_t u = readU64BE(v);
      if (u & 0x8000000000000000ULL) u &= 0x7FFFFFFFFFFFFFFFULL;
      double ms = std::bit_cast<double>(u);
      if (!(ms > 0) || !std::isfinite(ms) || ms > 4e14) return "";
      long long total = static_cast<long long>(std::floor(ms + 0.5));
      long long days = total / 86400000LL;
      return momentText(days - kDayOneOf1970, total % 86400000LL);
    }
    case Kind::MemoRef: {
      if (v.size() == 4) {
        std::uint32_t block = readU32(v, 0);
        return block == 0 ? "" : std::to_string(block);
      }
      return std::string(trimBlanks(storedText(v)));
    }
  }
  return "";
}

double floatOf(Kind k, std::string_view v, bool be) {
  switch (k) {
    case Kind::Int32:
      return int32Of(v, be);
    case Kind::Double: {
      double d = doubleOf(v, be);
      return std::isfinite(d) ? d : 0;
    }
    case Kind::Currency:
      return static_cast<double>(static_cast<std::int64_t>(readU64(v))) / 10000.0;
    case Kind::DateTime:
    case Kind::Timestamp:
      return 0;
    default:
      return parseDouble(v).value_or(0);
  }
}

long long integerOf(Kind k, std::string_view v, bool be) {
  switch (k) {
    case Kind::Int32:
      return int32Of(v, be);
    case Kind::Currency:
      return static_cast<std::int64_t>(readU64(v)) / 10000;
    case Kind::Double:
    case Kind::DateTime:
    case Kind::Timestamp:
      return clampToInteger(floatOf(k, v, be));
    default: {
      // Exact for plain decimals, whatever their size.
      std::string_view t = trimBlanks(v);
      if (auto d = parseDecimal(t)) {
        if (d->whole.empty()) return 0;
        long long w = 0;
        auto [p, ec] = std::from_chars(d->whole.data(), d->whole.data() + d->whole.size(), w);
        if (ec == std::errc::result_out_of_range)
          return d->negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        if (ec != std::errc()) return 0;
        return d->negative ? -w : w;
      }
      return clampToInteger(parseDouble(t).value_or(0));
    }
  }
}

bool logicalOf(Kind k, std::string_view v, bool be) {
  if (isBinaryKind(k)) return floatOf(k, v, be) != 0;
  return isTrue(v[0]);
}

}  // namespace zi::dbf::codec
