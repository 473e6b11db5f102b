/*
 * Checks only the first 33 bytes, which the size test guarantees exist. These are the signature,
 * an IHDR length of 13 and its type, and a nonzero big-endian width at offset 16 and height at
 * offset 20. The CRC and later chunks go unchecked.
 */
#include "png_check.h"

#include <cstdint>

namespace quibly {
namespace {

std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

}  // namespace

bool looks_like_png(std::string_view bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // Signature, IHDR length and type, 13 bytes of header, the CRC.
  if (bytes.size() < 8 + 8 + 13 + 4 || !bytes.starts_with(kSignature)) return false;
  return big_endian(bytes, 8) == 13 && bytes.substr(12, 4) == "IHDR" && big_endian(bytes, 16) > 0 &&
         big_endian(bytes, 20) > 0;
}

}  // namespace quibly
