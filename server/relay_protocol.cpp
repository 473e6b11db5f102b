/*
 * Builds and checks the relay's wire forms: topic names, message ids, the since parameter, message
 * and event JSON, stream framing and the error answer. Ids come from random bytes, and JSON is
 * built with nlohmann ordered_json so keys keep the order written.
 */
#include "relay_protocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

#include "crypto.h"

namespace quibly {
namespace {

bool is_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<std::int64_t> parse_count(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars accepts a leading minus, so negatives are refused here; a trailing non-digit, as in
  // "12h", leaves end short of the text and fails.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> unit_seconds(char unit) {
  switch (unit) {
    case 's':
      return 1;
    case 'm':
      return 60;
    case 'h':
      return 3600;
    case 'd':
      return 86400;
    default:
      return std::nullopt;
  }
}

// Relay message ids: 12 letters and digits.
constexpr std::size_t kMessageIdLength = 12;

bool is_message_id(std::string_view text) {
  return text.size() == kMessageIdLength && std::ranges::all_of(text, is_alphanumeric);
}

const char* status_text(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    default:
      return "Error";
  }
}

}  // namespace

std::string new_relay_id() {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string id;
  // Each random byte is reduced modulo the 62-character alphabet to one character.
  for (unsigned char byte : crypto::random_bytes(kMessageIdLength)) {
    id.push_back(kAlphabet[byte % kAlphabet.size()]);
  }
  return id;
}

bool is_relay_topic(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::ranges::all_of(name, [](char c) {
    return is_alphanumeric(c) || c == '-' || c == '_';
  });
}

std::optional<RelaySince> parse_relay_since(std::string_view text, std::int64_t now_seconds) {
  if (text == "all") return RelaySince{RelaySince::Kind::all, 0, {}};
  if (text == "none") return RelaySince{RelaySince::Kind::none, 0, {}};
  // A plain number is read as a Unix time first, so "30" means second 30 since the epoch, not 30
  // seconds ago.
  if (const auto unix_time = parse_count(text)) {
    return RelaySince{RelaySince::Kind::time, *unix_time, {}};
  }
  if (text.size() >= 2) {
    const auto unit = unit_seconds(text.back());
    const auto count = parse_count(text.substr(0, text.size() - 1));
    // The count is capped at 100 years in its unit so count * unit cannot overflow. For example,
    // "10m" gives unit 60 and count 10, so the time is now - 600; "40000d" is over the 36500-day
    // cap and falls through.
    if (unit && count && *count <= std::int64_t{100} * 365 * 86400 / *unit) {
      return RelaySince{RelaySince::Kind::time, now_seconds - *count * *unit, {}};
    }
  }
  // This is checked last, so a 12-character text made of 11 digits and a unit letter is read as a
  // duration, not as an id.
  if (is_message_id(text)) return RelaySince{RelaySince::Kind::after_id, 0, std::string(text)};
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

std::string relay_message_json(const RelayMessage& message) {
  const nlohmann::ordered_json json{{"id", message.id},           {"time", message.time},
                                    {"expires", message.expires}, {"event", "message"},
                                    {"topic", message.topic},     {"message", message.text}};
  return json.dump();
}

std::string relay_event_json(std::string_view event, std::string_view topic,
                             std::int64_t now_seconds) {
  const nlohmann::ordered_json json{
      {"id", new_relay_id()}, {"time", now_seconds}, {"event", event}, {"topic", topic}};
  return json.dump();
}

std::string relay_frame(RelayFraming framing, std::string_view json, std::string_view event,
                        std::string_view message_id) {
  std::string frame;
  if (framing == RelayFraming::json_lines) {
    frame.append(json).append("\n");
    return frame;
  }
  // Message frames carry the message id as the SSE id and have no event line, so they arrive as
  // the default "message" event. Other events get a named event line, and message_id is not used.
  if (event == "message") {
    frame.append("id: ").append(message_id).append("\n");
  } else {
    frame.append("event: ").append(event).append("\n");
  }
  // The blank line ends the server-sent event.
  frame.append("data: ").append(json).append("\n\n");
  return frame;
}

HttpResponse relay_error(int code, std::string_view error) {
  // The leading digits of the five-digit code give the HTTP status: 40009 gives status 400 and the
  // text "Bad Request: ...".
  const int status = code / 100;
  const nlohmann::ordered_json body{
      {"code", code},
      {"http", status},
      {"error", std::string(status_text(status)) + ": " + std::string(error)}};
  return {status, {{"Content-Type", "application/json"}}, body.dump() + "\n"};
}

}  // namespace quibly
