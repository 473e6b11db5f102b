/*
 * Holds one connection's channels, keyed by topic, each with its join reference, token claims and
 * change bindings. on_frame parses each client frame and handles heartbeats on the phoenix topic,
 * joins, leaves and token changes, returning the frames to send back. on_change filters a
 * published change by member ids and token expiry and emits one frame per channel with matching
 * bindings. watched_critters gives the union of bound critter ids, so the connection can tell the
 * feed which critters to send it.
 */
#include "realtime_channels.h"

namespace quibly {
namespace {

using nlohmann::json;
using realtime::Frame;

// Counts distinct topics only; a rejoin of a topic already held does not add to the count.
constexpr std::size_t kMaxChannelsPerConnection = 100;

json reason(std::string_view text) {
  return {{"reason", text}};
}

// A missing or non-string access_token gives nullopt, and both join and change_token treat that as
// a failed token.
std::optional<std::string> access_token_of(const json& payload) {
  if (!payload.is_object() || !payload.contains("access_token") ||
      !payload["access_token"].is_string()) {
    return std::nullopt;
  }
  return payload["access_token"].get<std::string>();
}

}  // namespace

RealtimeChannels::RealtimeChannels(TokenCheck check_token) : check_token_(std::move(check_token)) {}

std::vector<std::string> RealtimeChannels::on_frame(std::string_view text) {
  const auto frame = realtime::parse_frame(text);
  if (!frame) return {};
  if (frame->topic == "phoenix") {
    if (frame->event == "heartbeat") return {realtime::reply_frame(*frame, true, json::object())};
    // Any other event on the phoenix topic is dropped without a reply.
    return {};
  }
  if (frame->event == "phx_join") return join(*frame);
  const auto channel = channels_.find(frame->topic);
  if (channel == channels_.end()) {
    // Frames for a topic that was never joined get an error reply; phx_join is handled before this
    // lookup.
    return {realtime::reply_frame(*frame, false, reason("unmatched topic"))};
  }
  if (frame->event == "phx_leave") {
    channels_.erase(channel);
    return {realtime::reply_frame(*frame, true, json::object())};
  }
  if (frame->event == "access_token") return change_token(*frame);
  // Other events on a joined topic are ignored.
  return {};
}

std::vector<std::string> RealtimeChannels::join(const Frame& frame) {
  const auto token = access_token_of(frame.payload);
  if (!token) return {realtime::reply_frame(frame, false, reason("an access token is required"))};
  auto claims = check_token_(*token);
  if (!claims) {
    return {realtime::reply_frame(frame, false, reason("invalid or expired access token"))};
  }
  // A rejoin replaces the existing channel at the assignment below rather than being refused.
  if (!channels_.contains(frame.topic) && channels_.size() >= kMaxChannelsPerConnection) {
    return {realtime::reply_frame(frame, false, reason("too many channels on one connection"))};
  }
  const json config = frame.payload.value("config", json::object());
  // Ids come from the connection-wide counter, which starts at 1000, so they stay distinct across
  // all channels of this connection, even after a leave. A join that fails still uses up ids for
  // the entries parsed before the error.
  auto bindings = realtime::parse_bindings(config, next_binding_id_);
  if (const auto* error = std::get_if<std::string>(&bindings)) {
    return {realtime::reply_frame(frame, false, reason(*error))};
  }
  auto& parsed = std::get<std::vector<realtime::ChangeBinding>>(bindings);
  // The response is built before parsed is moved into the map.
  const json response = realtime::join_response(parsed);
  channels_[frame.topic] = Channel{frame.join_ref, std::move(*claims), std::move(parsed)};
  return {realtime::reply_frame(frame, true, response)};
}

std::vector<std::string> RealtimeChannels::change_token(const Frame& frame) {
  const auto token = access_token_of(frame.payload);
  auto claims = token ? check_token_(*token) : std::nullopt;
  // Reached only from on_frame after the topic was found, so channel is valid.
  auto channel = channels_.find(frame.topic);
  if (!claims || claims->user_id != channel->second.claims.user_id) {
    // A token that fails, or names someone else, ends the channel rather than keep the old one.
    const json join_ref = channel->second.join_ref;
    channels_.erase(channel);
    // The close frame carries the channel's own join_ref and a null ref, not the refs of the
    // access_token frame.
    return {realtime::encode_frame(join_ref, nullptr, frame.topic, "phx_close", json::object())};
  }
  // With the same user, the new claims replace the old ones and so move the expiry that on_change
  // checks.
  channel->second.claims = std::move(*claims);
  return {};
}

std::vector<std::string> RealtimeChannels::on_change(const PublishedChange& change,
                                                     std::int64_t now_seconds) const {
  std::vector<std::string> frames;
  for (const auto& [topic, channel] : channels_) {
    // An expired channel is skipped but kept. It receives changes again once a fresh token for the
    // same user arrives.
    if (channel.claims.expires_at <= now_seconds ||
        !change.member_ids.contains(channel.claims.user_id)) {
      continue;
    }
    std::vector<std::int64_t> ids;
    for (const auto& binding : channel.bindings) {
      // All matching bindings of one channel share a single frame. For example, a "*" binding and
      // an "UPDATE" binding on the same table and critter both match an update, giving ids [1000,
      // 1001].
      if (realtime::binding_matches(binding, change.change)) ids.push_back(binding.id);
    }
    if (!ids.empty()) {
      frames.push_back(realtime::change_frame(channel.join_ref, topic, change.data_json, ids));
    }
  }
  return frames;
}

std::set<std::string> RealtimeChannels::watched_critters() const {
  std::set<std::string> critters;
  for (const auto& [topic, channel] : channels_) {
    for (const auto& binding : channel.bindings) critters.insert(binding.critter_id);
  }
  return critters;
}

}  // namespace quibly
