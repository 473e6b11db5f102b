#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "push_request.h"
#include "rest_query.h"
#include "row_change.h"

namespace quibly {

struct SessionOwner {
  std::string user_id;
  std::string session_id;
};

struct NewMood {
  std::string critter_id;
  std::string mood;
  std::string note;
};

enum class RegisterResult { created, updated, refused };
enum class AdoptResult { joined, already_partner, is_maker, unknown_critter };
enum class Membership { unknown_critter, none, maker, partner };
enum class ClaimState { unknown_critter, locked_out, check_pin };

// A PIN try in progress: counted as wrong until confirm_claim is called with its id.
struct ClaimTicket {
  ClaimState state;
  std::string pin_hash;
  std::int64_t attempt_id = 0;
};

enum class PushAccess { done, unknown_critter, not_in_role };

// A device's push subscription for a critter, kept for a user in one of their roles.
struct PushSubscription {
  std::string critter_id;
  std::string user_id;
  PushRole role;
  std::string endpoint;
  std::string subscription_json;
  std::string open_path;  // the page an alert opens
};

struct PushAlert {
  std::string critter_id;
  PushRole sender;
  std::string title;
  std::string body;
  std::string tag;
};

// An alert waiting for delivery to one subscription.
struct QueuedPushAlert {
  std::int64_t id;
  std::string subscription_json;
  std::string title;
  std::string body;
  std::string tag;
  std::string open_path;
  std::int64_t queued_at;
};

struct PushQueued {
  PushAccess access;
  std::size_t alerts = 0;
};

template <typename Result>
struct Outcome {
  Result result;
  std::vector<RowChange> changes;
};

// Everything the service keeps. Each call is one atomic transaction, durable when it returns,
// so that a success answered to a client is never lost. Callers pass the time ("now",
// microseconds since the epoch) so that every row of a call carries the same instant.
class Store {
 public:
  virtual ~Store() = default;

  // Sign-in: users, their sessions and the sessions' refresh tokens (stored as hashes).
  virtual void add_anonymous_user(const SessionOwner& owner, const std::string& refresh_hash,
                                  std::int64_t now) = 0;
  // When the user signed up; nothing for an unknown user.
  virtual std::optional<std::int64_t> user_created_at(const std::string& user_id) = 0;
  // Replaces an unused refresh token by a new one; nothing when it is unknown or used.
  virtual std::optional<SessionOwner> rotate_refresh_token(const std::string& old_hash,
                                                           const std::string& new_hash,
                                                           std::int64_t now) = 0;

  // Critters and their members.
  virtual Outcome<RegisterResult> register_critter(const std::string& critter_id,
                                                   const std::string& code,
                                                   const std::string& pin_hash,
                                                   const std::string& user_id,
                                                   std::int64_t now) = 0;
  virtual Outcome<AdoptResult> adopt(const std::string& critter_id, const std::string& user_id,
                                     std::int64_t now) = 0;
  // Sets the caller's partner seen time; false when the caller is no partner of the critter.
  virtual Outcome<bool> mark_seen(const std::string& critter_id, const std::string& user_id,
                                  std::int64_t now) = 0;
  virtual Outcome<bool> leave(const std::string& critter_id, const std::string& user_id,
                              std::int64_t now) = 0;
  virtual std::vector<std::string> member_ids(const std::string& critter_id) = 0;
  // What the user is to the critter; a maker who also joined as partner counts as maker.
  virtual Membership membership(const std::string& critter_id, const std::string& user_id) = 0;

  // Remote claims: begin_claim counts a try (unless locked out) and hands out the PIN hash;
  // confirm_claim takes back that try and makes the caller a maker.
  virtual ClaimTicket begin_claim(const std::string& critter_id, const std::string& user_id,
                                  std::int64_t now) = 0;
  virtual Outcome<bool> confirm_claim(const ClaimTicket& ticket, const std::string& critter_id,
                                      const std::string& user_id, std::int64_t now) = 0;

  // Moods: inserted only when the caller is a maker of every critter named; false otherwise.
  virtual Outcome<bool> insert_moods(const std::vector<NewMood>& moods, const std::string& user_id,
                                     std::int64_t now) = 0;

  // Push alerts: subscriptions are kept for roles the user holds; an alert is queued for every
  // subscription of the other side whose user still holds that role.
  virtual PushAccess save_push_subscription(const PushSubscription& subscription,
                                            std::int64_t now) = 0;
  virtual PushQueued queue_push_alert(const PushAlert& alert, const std::string& user_id,
                                      std::int64_t now) = 0;
  // The oldest alerts still to deliver.
  virtual std::vector<QueuedPushAlert> pending_push_alerts(std::size_t limit) = 0;

  // Rows of the critters the reader is a member of (none for no reader), as the query asks.
  virtual std::vector<Row> select_rows(const RowQuery& query,
                                       const std::optional<std::string>& reader) = 0;
};

}  // namespace quibly
