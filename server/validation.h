#pragma once

#include <string_view>

// Shapes of the values that name things in requests. Anything else is refused before it is used.
namespace quibly {

// 12 characters of "abcdefghjkmnpqrstuvwxyz23456789".
bool is_critter_id(std::string_view text);

// A critter code: base64url (no padding) of a JSON object whose "id" is the given critter id.
bool is_critter_code_for(std::string_view code, std::string_view critter_id);

// Four decimal digits.
bool is_pin(std::string_view text);

// Longest code the store accepts: the maker page writes a few hundred characters.
inline constexpr std::size_t kMaxCritterCodeLength = 8192;

}  // namespace quibly
