/*
 * Computes the reflected CRC-32 from eight lookup tables built at compile time. The main loop
 * folds eight input bytes into the register per turn, and a byte-at-a-time loop handles the last
 * zero to seven bytes.
 */
#include "io/crc32.h"

#include <array>

namespace zi::io {
namespace {

// Eight tables, so that the loop takes eight bytes a turn ("slicing by 8").
using Tablas = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tablas HacerTablas() {
  Tablas t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  // Table k gives the effect of a byte followed by k zero bytes: each entry is the previous
  // table's entry, shifted one more byte and folded back through table 0.
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tablas kTablas = HacerTablas();

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t previo) {
  // Inverting on entry and on exit lets a result be passed back as previo to continue over the
  // next piece; previo 0 starts a new CRC.
  std::uint32_t c = ~previo;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const auto& t = kTablas;
  while (n >= 8) {
    // The reflected CRC takes the low byte first, so the first four bytes are read little-endian
    // and mixed with the register, while bytes 4 to 7 only need their own table lookups.
    const std::uint32_t a = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                 std::uint32_t(p[3]) << 24);
    c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^
        t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace zi::io
