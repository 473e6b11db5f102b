/*
 * Checks the shapes of request values: ids against a fixed 31-character alphabet, PINs as four
 * digits, and critter codes by decoding them and comparing the id inside.
 */
#include "validation.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "crypto.h"

namespace quibly {

bool is_critter_id(std::string_view text) {
  static constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  return text.size() == 12 && std::ranges::all_of(text, [](char c) {
           return kAlphabet.find(c) != std::string_view::npos;
         });
}

bool is_critter_code_for(std::string_view code, std::string_view critter_id) {
  // The length cap runs first, so an oversized code is refused without being decoded.
  if (code.empty() || code.size() > kMaxCritterCodeLength) return false;
  const auto decoded = crypto::base64url_decode(code);
  if (!decoded) return false;
  // With exceptions off, malformed JSON yields a discarded value, which is not an object, so it is
  // refused here instead of thrown.
  const auto payload = nlohmann::json::parse(*decoded, nullptr, false);
  if (!payload.is_object()) return false;
  const auto id = payload.find("id");
  return id != payload.end() && id->is_string() && id->get<std::string>() == critter_id;
}

bool is_pin(std::string_view text) {
  return text.size() == 4 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace quibly
