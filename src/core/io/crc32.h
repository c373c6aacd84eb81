// CRC-32 (the polynomial of zip and PNG, 0xEDB88320 reflected), to tell a
// kept copy of a file that has changed or been cut since it was kept.
#pragma once

#include <cstdint>
#include <string_view>

namespace zi::io {

// The CRC-32 of `bytes`; `previo` continues one over several pieces.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t previo = 0);

}  // namespace zi::io
