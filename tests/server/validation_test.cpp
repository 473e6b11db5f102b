/*
 * Checks the validators for critter ids, critter codes and PINs, building codes from JSON text
 * with crypto::base64url_encode.
 */
#include "validation.h"

#include <gtest/gtest.h>

#include "crypto.h"

namespace quibly {
namespace {

TEST(Validation, CritterIds) {
  EXPECT_TRUE(is_critter_id("abcdefghjkmn"));
  EXPECT_TRUE(is_critter_id("23456789zzzz"));
  // An id is exactly 12 characters. Uppercase, i, 1 and quotes are refused, while the accepted ids
  // use lowercase letters and digits from 2 up.
  for (const char* bad : {"", "abcdefghjkm", "abcdefghjkmnp", "abcdefghjkmi", "ABCDEFGHJKMN",
                          "abcdefghjk1n", "abcdefghjk'n"}) {
    EXPECT_FALSE(is_critter_id(bad)) << bad;
  }
}

TEST(Validation, CritterCodesMustNameTheirCritter) {
  const std::string id = "abcdefghjkmn";
  const auto code = [](std::string json) { return crypto::base64url_encode(json); };
  // A code is the base64url of a JSON object whose id equals the critter id; other fields may come
  // along.
  EXPECT_TRUE(is_critter_code_for(code(R"({"id":"abcdefghjkmn","s":1,"n":"Pip"})"), id));
  EXPECT_FALSE(is_critter_code_for(code(R"({"id":"zzzzzzzzzzzz","s":1})"), id));
  EXPECT_FALSE(is_critter_code_for(code(R"({"s":1})"), id));
  EXPECT_FALSE(is_critter_code_for(code(R"(["abcdefghjkmn"])"), id));
  EXPECT_FALSE(is_critter_code_for(code("not json"), id));
  EXPECT_FALSE(is_critter_code_for("eyJ+aWQiOi", id));
  EXPECT_FALSE(is_critter_code_for("", id));
  // A code longer than kMaxCritterCodeLength is refused.
  EXPECT_FALSE(is_critter_code_for(std::string(kMaxCritterCodeLength + 4, 'A'), id));
}

TEST(Validation, Pins) {
  EXPECT_TRUE(is_pin("0000"));
  // A PIN is exactly four digits, with no spaces or letters.
  for (const char* bad : {"", "123", "12345", "12a4", " 123"}) EXPECT_FALSE(is_pin(bad)) << bad;
}

}  // namespace
}  // namespace quibly
