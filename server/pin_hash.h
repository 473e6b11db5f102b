#pragma once

#include <string>
#include <string_view>

namespace quibly {

// A PIN is kept only as a slow salted hash: "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and
// hash in base64url. Guessing all 10,000 PINs offline then costs 10,000 slow hashes per critter.
std::string hash_pin(std::string_view pin);

// Whether the PIN matches a stored hash; false for a hash in any other form.
bool pin_matches(std::string_view pin, std::string_view stored_hash);

}  // namespace quibly
