#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "row_change.h"

// The live feed's wire format: Phoenix channel frames in their "2.0.0" form, JSON arrays
// [join_ref, ref, topic, event, payload], carrying postgres_changes subscriptions.
namespace quibly::realtime {

struct Frame {
  nlohmann::json join_ref;  // text or null
  nlohmann::json ref;       // text or null
  std::string topic;
  std::string event;
  nlohmann::json payload;
};

// One postgres_changes entry of a join: the client's entry as sent, and its id in our reply.
struct ChangeBinding {
  nlohmann::json entry;
  std::string event;  // "INSERT", "UPDATE", "DELETE" or "*"
  Table table;
  std::string critter_id;
  std::int64_t id;
};

std::optional<Frame> parse_frame(std::string_view text);

std::string encode_frame(const nlohmann::json& join_ref, const nlohmann::json& ref,
                         std::string_view topic, std::string_view event,
                         const nlohmann::json& payload);

// phx_reply to a frame: {"status":"ok"|"error","response":...}.
std::string reply_frame(const Frame& request, bool ok, const nlohmann::json& response);

// The postgres_changes entries of a join's config. Each must name table moods or members in
// schema public, an event, and the filter critter_id=eq.<critter id>. Ids are drawn from
// next_id. The error text on failure.
std::variant<std::vector<ChangeBinding>, std::string> parse_bindings(const nlohmann::json& config,
                                                                     std::int64_t& next_id);

// The reply to a successful join: the same entries in the same order, each with its id.
nlohmann::json join_response(const std::vector<ChangeBinding>& bindings);

bool binding_matches(const ChangeBinding& binding, const RowChange& change);

// The "data" object of a change, the same for every receiver, serialized once.
std::string change_data_json(const RowChange& change);

std::string change_frame(const nlohmann::json& join_ref, std::string_view topic,
                         std::string_view data_json, const std::vector<std::int64_t>& ids);

}  // namespace quibly::realtime
