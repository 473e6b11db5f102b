/*
 * Declares the SQLite-backed implementation of Store. It overrides every virtual call of Store and
 * adds private helpers for role checks, member rows, adding members and counting recent wrong PIN
 * tries. The sqlite3 types are only forward-declared, so code that includes this header needs no
 * SQLite header. The raw handles live in db_ and statements_, beside a mutex.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store.h"

// Incomplete types are enough here because the class only holds pointers to them.
struct sqlite3;
struct sqlite3_stmt;

namespace quibly {

// The embedded store: one SQLite database in WAL mode, written with full syncs, used by one
// thread at a time.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::filesystem::path& file);
  ~SqliteStore() override;
  // Copies are deleted because two objects would otherwise share the same raw db_ and statement
  // pointers. Moves are also unavailable: no move members are declared, and std::mutex can be
  // neither copied nor moved.
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  void add_anonymous_user(const SessionOwner& owner, const std::string& refresh_hash,
                          std::int64_t now) override;
  std::optional<std::int64_t> user_created_at(const std::string& user_id) override;
  std::optional<SessionOwner> rotate_refresh_token(const std::string& old_hash,
                                                   const std::string& new_hash,
                                                   std::int64_t now) override;
  Outcome<RegisterResult> register_critter(const std::string& critter_id, const std::string& code,
                                           const std::string& pin_hash, const std::string& user_id,
                                           std::int64_t now) override;
  Outcome<AdoptResult> adopt(const std::string& critter_id, const std::string& user_id,
                             std::int64_t now) override;
  Outcome<bool> mark_seen(const std::string& critter_id, const std::string& user_id,
                          std::int64_t now) override;
  Outcome<bool> leave(const std::string& critter_id, const std::string& user_id,
                      std::int64_t now) override;
  std::vector<std::string> member_ids(const std::string& critter_id) override;
  Membership membership(const std::string& critter_id, const std::string& user_id) override;
  ClaimTicket begin_claim(const std::string& critter_id, const std::string& user_id,
                          std::int64_t now) override;
  Outcome<bool> confirm_claim(const ClaimTicket& ticket, const std::string& critter_id,
                              const std::string& user_id, std::int64_t now) override;
  Outcome<bool> insert_moods(const std::vector<NewMood>& moods, const std::string& user_id,
                             std::int64_t now) override;
  PushAccess save_push_subscription(const PushSubscription& subscription,
                                    std::int64_t now) override;
  PushQueued queue_push_alert(const PushAlert& alert, const std::string& user_id,
                              std::int64_t now) override;
  std::vector<QueuedPushAlert> pending_push_alerts(std::size_t limit) override;
  std::vector<Row> select_rows(const RowQuery& query,
                               const std::optional<std::string>& reader) override;

  // Statement is only declared here. Because prepare returns it by value, its full definition must
  // be visible wherever prepare is called.
  class Statement;

 private:
  class Transaction;

  Statement prepare(const std::string& sql);
  void execute(const std::string& sql);
  bool has_role(const std::string& critter_id, const std::string& user_id, const char* role);
  bool critter_exists(const std::string& critter_id);
  PushAccess role_access(const std::string& critter_id, const std::string& user_id, PushRole role);
  std::vector<Row> member_rows(const std::string& critter_id, const std::string& user_id);
  RowChange add_member(const std::string& critter_id, const std::string& user_id, const char* role,
                       std::int64_t now);
  // user_id is passed as a pointer rather than a reference, unlike the other helpers.
  std::vector<std::int64_t> recent_wrong_tries(const std::string& critter_id,
                                               const std::string* user_id, std::size_t count);

  std::mutex mutex_;
  // The handle is null until the constructor sets it.
  sqlite3* db_ = nullptr;
  // Holds raw statement handles looked up by a string key, which is hashed on every lookup.
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace quibly
