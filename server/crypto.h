#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Thin wrappers over OpenSSL for tokens, PIN hashes and ids. Binary values travel as std::string.
namespace quibly::crypto {

std::string random_bytes(std::size_t count);

// Base64 with the URL-safe alphabet and without padding, as used in JWTs.
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

std::string hex_encode(std::string_view bytes);

std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view message);
std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations,
                          std::size_t length);

// Compares without an early exit, so the time taken says nothing about where texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

// A random (version 4) UUID in its usual lower-case text form.
std::string new_uuid();

}  // namespace quibly::crypto
