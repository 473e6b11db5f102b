#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.h"

// The relay's wire forms, as ntfy publishes them: topic names, the "since" parameter, the
// JSON of messages and of the stream's own events, and the error answer.
namespace quibly {

struct RelayMessage {
  std::string id;
  std::int64_t time = 0;  // seconds since the epoch
  std::int64_t expires = 0;
  std::string topic;
  std::string text;
};

// 12 random letters and digits, as message and event ids.
std::string new_relay_id();

// 1 to 64 of letters, digits, "-" and "_".
bool is_relay_topic(std::string_view name);

// What a subscriber asks to be sent first: nothing, the whole cache, messages from a time on,
// or messages after a known message id.
struct RelaySince {
  enum class Kind { none, all, time, after_id } kind = Kind::none;
  std::int64_t time = 0;
  std::string id;
};

// "all", "none", a Unix time, a duration back from now ("30s", "10m", "12h", "2d") or a
// message id; nothing for anything else.
std::optional<RelaySince> parse_relay_since(std::string_view text, std::int64_t now_seconds);

bool is_valid_utf8(std::string_view text);

std::string relay_message_json(const RelayMessage& message);
// The stream's own events: "open" when it starts, "keepalive" while it is quiet.
std::string relay_event_json(std::string_view event, std::string_view topic,
                             std::int64_t now_seconds);

enum class RelayFraming { json_lines, server_sent_events };

// One event on a stream: a JSON line, or a server-sent event that is unnamed for messages and
// named after the event otherwise.
std::string relay_frame(RelayFraming framing, std::string_view json, std::string_view event,
                        std::string_view message_id);

// ntfy's error form: {"code":40009,"http":400,"error":"..."}.
HttpResponse relay_error(int code, std::string_view error);

}  // namespace quibly
