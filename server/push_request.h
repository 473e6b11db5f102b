#pragma once

#include <string>
#include <string_view>
#include <variant>

// The bodies of the push calls, checked before anything is stored.
namespace quibly {

enum class PushRole { maker, partner };

std::string_view role_name(PushRole role);

// A browser's push subscription for a critter in one role, with the page its alerts open.
struct PushSubscriptionRequest {
  PushRole role;
  std::string endpoint;
  std::string subscription_json;  // {"endpoint","expirationTime","keys":{"p256dh","auth"}}
  std::string open_path;
};

// An alert from one side of a critter: "mood" from the maker's remote, "home" from the
// partner's critter page. It goes to the other side.
struct PushNotifyRequest {
  PushRole sender;
  std::string event;
  std::string title;
  std::string body;
};

// Longest title and body an alert may carry: a name of 16 characters and a note of 40, with
// room for any script's widest characters.
inline constexpr std::size_t kMaxAlertTitleBytes = 256;
inline constexpr std::size_t kMaxAlertBodyBytes = 512;

// The parsed body, or a message saying what is wrong with it.
std::variant<PushSubscriptionRequest, std::string> parse_push_subscription(std::string_view body);
std::variant<PushNotifyRequest, std::string> parse_push_notify(std::string_view body);

PushRole other_side(PushRole role);

}  // namespace quibly
