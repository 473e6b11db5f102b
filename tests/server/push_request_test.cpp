/*
 * Tests the parsing of request bodies for push subscriptions and push notifications.
 * `subscription()` builds a Web Push subscription with an endpoint, a null expiration and the
 * p256dh and auth keys, and `subscribe_body` wraps it with a role and the path to open. The
 * subscription tests check that unknown fields are dropped and the standard ones are kept as the
 * stored JSON. They also check that each single edit to a valid body, and each body that is not a
 * usable JSON object, makes parsing fail with an error text. The notify test checks that the event
 * picks the sender's role and that title and body are bounded in bytes.
 */
#include "push_request.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quibly {
namespace {

using nlohmann::json;

// p256dh: an uncompressed P-256 point (65 bytes, first 0x04); auth: 16 bytes.
const std::string kPublicKey = "BA" + std::string(85, 'A');
// 22 unpadded characters carry 16 bytes (132 bits, 128 used). `kPublicKey`'s 87 characters
// likewise carry 65 bytes (522 bits, 520 used).
const std::string kAuth = std::string(21, 'A') + "Q";

json subscription() {
  return {{"endpoint", "https://push.example.test/send/abc"},
          {"expirationTime", nullptr},
          {"keys", {{"p256dh", kPublicKey}, {"auth", kAuth}}}};
}

json subscribe_body() {
  return {{"role", "partner"}, {"sub", subscription()}, {"url", "/c/Code_1"}};
}

// Extra fields in `sub` and in `keys` are added only to show that they are dropped.
TEST(PushSubscriptionBody, KeepsTheStandardFieldsOnly) {
  json body = subscribe_body();
  body["sub"]["extra"] = "dropped";
  body["sub"]["keys"]["other"] = "dropped";
  const auto parsed = parse_push_subscription(body.dump());
  // The streamed error is evaluated only when the assertion fails, that is, when the variant holds
  // the error text.
  ASSERT_TRUE(std::holds_alternative<PushSubscriptionRequest>(parsed))
      << std::get<std::string>(parsed);
  const auto& request = std::get<PushSubscriptionRequest>(parsed);
  EXPECT_EQ(request.role, PushRole::partner);
  EXPECT_EQ(request.endpoint, "https://push.example.test/send/abc");
  EXPECT_EQ(request.open_path, "/c/Code_1");
  // Comparing parsed values, not text, makes key order and spacing irrelevant.
  EXPECT_EQ(json::parse(request.subscription_json), subscription());
}

// Each case makes one change to an otherwise valid body. The endpoint must be an https address
// with a host, no spaces and a bounded length. The keys must have the right lengths and point form
// in base64url. The url must be a bounded path on this site with no markup.
TEST(PushSubscriptionBody, RefusesWhatDeliveryCouldNotUseOrWouldMisuse) {
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"unknown role", [](json& b) { b["role"] = "owner"; }},
      {"no sub", [](json& b) { b.erase("sub"); }},
      {"sub not an object", [](json& b) { b["sub"] = "https://push.example.test/"; }},
      {"plain http", [](json& b) { b["sub"]["endpoint"] = "http://push.example.test/x"; }},
      {"no host", [](json& b) { b["sub"]["endpoint"] = "https:///x"; }},
      {"space in endpoint", [](json& b) { b["sub"]["endpoint"] = "https://a b/"; }},
      {"endpoint too long",
       [](json& b) { b["sub"]["endpoint"] = "https://a/" + std::string(2048, 'x'); }},
      {"expiration as text", [](json& b) { b["sub"]["expirationTime"] = "soon"; }},
      {"no keys", [](json& b) { b["sub"].erase("keys"); }},
      {"short public key", [](json& b) { b["sub"]["keys"]["p256dh"] = "BAAA"; }},
      {"compressed point",
       [](json& b) { b["sub"]["keys"]["p256dh"] = "Aw" + std::string(85, 'A'); }},
      {"public key not base64url",
       [](json& b) { b["sub"]["keys"]["p256dh"] = "BA" + std::string(84, 'A') + "+"; }},
      {"auth of 15 bytes", [](json& b) { b["sub"]["keys"]["auth"] = std::string(20, 'A'); }},
      {"no url", [](json& b) { b.erase("url"); }},
      {"another site", [](json& b) { b["url"] = "https://evil.test/"; }},
      {"protocol-relative", [](json& b) { b["url"] = "//evil.test/"; }},
      {"relative", [](json& b) { b["url"] = "c/x"; }},
      {"markup in url", [](json& b) { b["url"] = "/c/\"><script>"; }},
      {"url too long", [](json& b) { b["url"] = "/c/" + std::string(9000, 'A'); }},
  };
  for (const auto& c : cases) {
    // A fresh body for each case, so that the changes never add up.
    json body = subscribe_body();
    c.change(body);
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_push_subscription(body.dump())))
        << c.what;
  }
  // Bodies that fail before any field is read: empty, an array, truncated JSON, null, and a byte
  // that is never valid UTF-8.
  for (const char* text :
       {"", "[]", "{\"role\":", "null", "{\"role\":\"maker\",\"sub\":\"\xff\"}"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_push_subscription(text))) << text;
  }
}

// "mood" comes from the maker and "home" from the partner. An unknown or missing event, a title
// that is not text, or a missing body is refused. A title and a body of exactly their limits are
// accepted, and one byte more is refused. An empty body is allowed.
TEST(PushNotifyBody, TheEventNamesTheSenderAndSizesAreBounded) {
  const struct {
    json body;
    // `std::nullopt` marks a body that must be refused.
    std::optional<PushRole> sender;
  } cases[] = {
      {{{"event", "mood"}, {"title", "Pip is happy"}, {"body", "Ann: 🐙"}}, PushRole::maker},
      {{{"event", "home"}, {"title", "Pip made it home"}, {"body", ""}}, PushRole::partner},
      {{{"event", "poke"}, {"title", "t"}, {"body", "b"}}, std::nullopt},
      {{{"title", "t"}, {"body", "b"}}, std::nullopt},
      {{{"event", "mood"}, {"title", 5}, {"body", "b"}}, std::nullopt},
      {{{"event", "mood"}, {"title", "t"}}, std::nullopt},
      {{{"event", "mood"},
        {"title", std::string(kMaxAlertTitleBytes, 't')},
        {"body", std::string(kMaxAlertBodyBytes, 'b')}},
       PushRole::maker},
      {{{"event", "mood"}, {"title", std::string(kMaxAlertTitleBytes + 1, 't')}, {"body", "b"}},
       std::nullopt},
      {{{"event", "mood"}, {"title", "t"}, {"body", std::string(kMaxAlertBodyBytes + 1, 'b')}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_push_notify(c.body.dump());
    const auto* request = std::get_if<PushNotifyRequest>(&parsed);
    // A request is parsed exactly when a sender is expected. The `ASSERT` keeps `*c.sender` from
    // being read when it is empty.
    ASSERT_EQ(request != nullptr, c.sender.has_value()) << c.body;
    if (request) {
      EXPECT_EQ(request->sender, *c.sender);
      // Title and body come back unchanged, including multibyte characters.
      EXPECT_EQ(request->title, c.body["title"]);
      EXPECT_EQ(request->body, c.body["body"]);
    }
  }
}

}  // namespace
}  // namespace quibly
