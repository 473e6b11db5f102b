/*
 * Checks the JSON bodies of the two push calls before anything is stored, and returns either the
 * parsed request or a readable message in the variant's string alternative.
 * parse_push_subscription needs an object with a role, a browser subscription under "sub" and a
 * site path under "url". subscription_problem validates the subscription, and
 * canonical_subscription then re-serializes it with only the endpoint, expirationTime and keys.
 * parse_push_notify needs the event "mood" or "home" and a title and body of text within byte
 * limits, and it derives the sender from the event. Parsing is done with exceptions disabled, so
 * bad input never throws.
 */
#include "push_request.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "crypto.h"
#include "validation.h"

namespace quibly {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxEndpointLength = 2048;
// The limit leaves room for a critter code plus 16 bytes of path around it.
constexpr std::size_t kMaxOpenPathLength = kMaxCritterCodeLength + 16;
constexpr std::size_t kPublicKeyBytes = 65;  // an uncompressed P-256 point
constexpr std::size_t kAuthSecretBytes = 16;

std::optional<json> parse_object(std::string_view body) {
  // Passing false disables exceptions: malformed text yields a discarded value, which is not an
  // object. It therefore maps to nullopt just like valid JSON that is an array or a number.
  json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// Points into the object rather than copying, so the result lives only as long as the object. It
// is null when the field is absent or not a string, so a field such as "role": 1 counts as
// missing.
const std::string* text_field(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                     : nullptr;
}

std::optional<PushRole> role_of(const json& object) {
  const std::string* role = text_field(object, "role");
  if (role && *role == "maker") return PushRole::maker;
  if (role && *role == "partner") return PushRole::partner;
  return std::nullopt;
}

bool is_visible_ascii(std::string_view text) {
  for (const char c : text) {
    // Accepts only '!' through '~'. Spaces, control bytes, DEL and any byte of non-ASCII text
    // fail, whether char is signed or unsigned.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// Push services are reached over HTTPS only; anything else would have the site post to
// addresses of the caller's choosing.
bool is_push_endpoint(const std::string& endpoint) {
  return endpoint.size() <= kMaxEndpointLength && endpoint.starts_with("https://") &&
         endpoint.size() > 8 && endpoint[8] != '/' && is_visible_ascii(endpoint);
}

bool is_key_of_size(const json& keys, const char* name, std::size_t size) {
  const std::string* text = text_field(keys, name);
  if (!text) return false;
  const auto bytes = crypto::base64url_decode(*text);
  return bytes && bytes->size() == size;
}

bool is_public_key(const json& keys) {
  // The key is decoded a second time to read its first byte. The first test has already proved
  // that it decodes to 65 bytes, so front() never sees an empty result.
  return is_key_of_size(keys, "p256dh", kPublicKeyBytes) &&
         crypto::base64url_decode(keys["p256dh"].get<std::string>())->front() == '\x04';
}

// An alert opens a page of this site: a path from its root, never another site's address.
bool is_site_path(const std::string& path) {
  // A leading "//" would read as another host's address. The listed characters are refused too, so
  // a path such as "/\host", which URL parsers may treat like "//host", is kept out.
  return path.size() <= kMaxOpenPathLength && path.starts_with('/') && !path.starts_with("//") &&
         is_visible_ascii(path) && path.find_first_of("\\\"<>`") == std::string::npos;
}

// What is wrong with a subscription in the browser's JSON form, or nothing.
std::optional<std::string> subscription_problem(const json& sub) {
  if (!sub.is_object()) return "sub must be a push subscription object";
  const std::string* endpoint = text_field(sub, "endpoint");
  if (!endpoint || !is_push_endpoint(*endpoint)) return "sub.endpoint must be an https address";
  const auto expiration = sub.find("expirationTime");
  // expirationTime may be absent, null or a number; any other type fails.
  if (expiration != sub.end() && !expiration->is_null() && !expiration->is_number()) {
    return "sub.expirationTime must be a number or null";
  }
  const auto keys = sub.find("keys");
  if (keys == sub.end() || !keys->is_object() || !is_public_key(*keys) ||
      !is_key_of_size(*keys, "auth", kAuthSecretBytes)) {
    return "sub.keys must hold a P-256 p256dh key and a 16-byte auth secret in base64url";
  }
  return std::nullopt;
}

// A checked subscription with only the fields delivery uses.
json canonical_subscription(const json& sub) {
  const auto expiration = sub.find("expirationTime");
  // Copies only the checked fields, so extra members sent by the client are dropped, and a missing
  // expirationTime becomes an explicit null. The const lookups here rely on subscription_problem
  // having proved that these keys exist.
  return {{"endpoint", sub["endpoint"]},
          {"expirationTime", expiration == sub.end() ? json(nullptr) : *expiration},
          {"keys", {{"p256dh", sub["keys"]["p256dh"]}, {"auth", sub["keys"]["auth"]}}}};
}

}  // namespace

std::string_view role_name(PushRole role) {
  return role == PushRole::maker ? "maker" : "partner";
}

PushRole other_side(PushRole role) {
  return role == PushRole::maker ? PushRole::partner : PushRole::maker;
}

std::variant<PushSubscriptionRequest, std::string> parse_push_subscription(std::string_view body) {
  const auto object = parse_object(body);
  if (!object) return "The body must be a JSON object";
  const auto role = role_of(*object);
  if (!role) return "role must be \"maker\" or \"partner\"";
  const auto found = object->find("sub");
  if (found == object->end()) return "sub is missing";
  // The order of checks decides which message a body with several faults gets: object, then role,
  // then sub, then url.
  if (auto problem = subscription_problem(*found)) return std::move(*problem);
  const std::string* path = text_field(*object, "url");
  if (!path || !is_site_path(*path)) return "url must be a path on this site, such as /c/<code>";
  return PushSubscriptionRequest{*role, (*found)["endpoint"].get<std::string>(),
                                 canonical_subscription(*found).dump(), *path};
}

std::variant<PushNotifyRequest, std::string> parse_push_notify(std::string_view body) {
  const auto object = parse_object(body);
  if (!object) return "The body must be a JSON object";
  const std::string* event = text_field(*object, "event");
  if (!event || (*event != "mood" && *event != "home")) return "event must be \"mood\" or \"home\"";
  const std::string* title = text_field(*object, "title");
  const std::string* text = text_field(*object, "body");
  if (!title || !text) return "title and body must be texts";
  // The limits count bytes of the UTF-8 text, not characters.
  if (title->size() > kMaxAlertTitleBytes || text->size() > kMaxAlertBodyBytes) {
    return "title or body is too long";
  }
  // The notify body has no role field, so the event alone fixes the sender: "mood" comes from the
  // maker and "home" from the partner.
  const PushRole sender = *event == "mood" ? PushRole::maker : PushRole::partner;
  return PushNotifyRequest{sender, *event, *title, *text};
}

}  // namespace quibly
