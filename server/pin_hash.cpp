/*
 * hash_pin hashes a PIN with PBKDF2-SHA256 and a fresh 16-byte random salt into self-describing
 * text. pin_matches recomputes the hash using the iteration count, salt and hash length read back
 * from that text, so stored hashes stay checkable if those constants change.
 */
#include "pin_hash.h"

#include <charconv>
#include <vector>

#include "crypto.h"
#include "text_split.h"

namespace quibly {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kIterations = 200'000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

}  // namespace

std::string hash_pin(std::string_view pin) {
  const std::string salt = crypto::random_bytes(kSaltBytes);
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" +
         crypto::base64url_encode(salt) + "$" +
         crypto::base64url_encode(crypto::pbkdf2_sha256(pin, salt, kIterations, kHashBytes));
}

bool pin_matches(std::string_view pin, std::string_view stored_hash) {
  const auto parts = split(stored_hash, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  const auto [end, error] =
      std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The count must fill the whole field and be positive, so "200000x" and "0" are both refused.
  if (error != std::errc{} || end != parts[1].data() + parts[1].size() || iterations < 1) {
    return false;
  }
  const auto salt = crypto::base64url_decode(parts[2]);
  const auto expected = crypto::base64url_decode(parts[3]);
  if (!salt || !expected || expected->empty()) return false;
  // Compares in constant time, so the timing does not reveal where the bytes differ.
  return crypto::constant_time_equal(
      crypto::pbkdf2_sha256(pin, *salt, iterations, expected->size()), *expected);
}

}  // namespace quibly
