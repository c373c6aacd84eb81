/*
 * Escapes control characters and malformed bytes in UTF-8 text for display and copies everything
 * else unchanged; ASCII is checked byte by byte, and the rest is decoded with nextUtf8.
 */
#include "text/visible.h"

#include "text/cp1252.h"

namespace zi::text {
namespace {

void Escapar(std::string& out, const char* prefijo, unsigned valor, int cifras) {
  static const char kHex[] = "0123456789abcdef";
  out += prefijo;
  // Writes cifras hex digits, highest first: 0x1B with two digits gives \x1b.
  for (int k = cifras - 1; k >= 0; --k) out += kHex[(valor >> (4 * k)) & 0xF];
}

}  // namespace

std::string visible(std::string_view s, bool saltosDeLinea) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if ((b < 0x20 && !(saltosDeLinea && b == '\n')) || b == 0x7F) Escapar(out, "\\x", b, 2);
      else out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t desde = i;
    const char32_t cp = nextUtf8(s, i);
    // A valid two-byte sequence decodes to at least 0x80, so the next test catches only the C1
    // range.
    if (i - desde == 1) Escapar(out, "\\x", b, 2);  // not well-formed UTF-8
    else if (cp <= 0x9F) Escapar(out, "\\u", static_cast<unsigned>(cp), 4);
    else out.append(s.substr(desde, i - desde));
  }
  return out;
}

}  // namespace zi::text
