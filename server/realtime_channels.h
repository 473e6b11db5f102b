#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "access_token.h"
#include "live_feed.h"
#include "realtime_protocol.h"

namespace quibly {

// The channels of one live-feed connection: joins, leaves, heartbeats and token changes in,
// replies and change frames out. Holds no socket; the connection feeds it frames.
class RealtimeChannels {
 public:
  using TokenCheck = std::function<std::optional<TokenClaims>(std::string_view token)>;

  explicit RealtimeChannels(TokenCheck check_token);

  // Handles one text frame from the client; gives the frames to send back.
  std::vector<std::string> on_frame(std::string_view text);

  // The frames that carry a change to this connection's channels: only to channels whose user
  // is a member of the critter and whose token has not expired.
  std::vector<std::string> on_change(const PublishedChange& change, std::int64_t now_seconds) const;

  std::set<std::string> watched_critters() const;

 private:
  struct Channel {
    nlohmann::json join_ref;
    TokenClaims claims;
    std::vector<realtime::ChangeBinding> bindings;
  };

  std::vector<std::string> join(const realtime::Frame& frame);
  std::vector<std::string> change_token(const realtime::Frame& frame);

  TokenCheck check_token_;
  std::map<std::string, Channel> channels_;  // by topic
  std::int64_t next_binding_id_ = 1000;
};

}  // namespace quibly
