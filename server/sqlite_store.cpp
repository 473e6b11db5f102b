/*
 * Keeps users, sessions, refresh tokens, critters, members, moods, PIN tries and push
 * subscriptions and queue in one SQLite file, creating the tables when it is opened. The methods
 * that write take mutex_ and wrap their steps in a Transaction, so the checks and writes of one
 * call commit together or not at all. has_role, critter_exists, member_rows, add_member,
 * recent_wrong_tries and role_access take no lock and are called here only with it held.
 * Statements are prepared once per SQL text and cached. Writes that members can watch return
 * RowChange values built from the bound values, not read back.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <stdexcept>

#include "pin_lockout.h"

namespace quibly {
namespace {

// One hour in microseconds: 60 × 60 × 1,000,000 = 3,600,000,000. Timestamps here are in
// microseconds.
constexpr std::int64_t kPinTriesKeptMicros = 60LL * 60 * 1'000'000;

// IF NOT EXISTS lets the schema run on every open without touching an existing file. The members
// key includes role, so one user can hold both a maker row and a partner row. Queued pushes go
// with their subscription through ON DELETE CASCADE, which needs foreign_keys on.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  used INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS critters (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  pin_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS members (
  critter_id TEXT NOT NULL REFERENCES critters(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL CHECK (role IN ('maker', 'partner')),
  joined_at INTEGER NOT NULL,
  seen_at INTEGER,
  PRIMARY KEY (critter_id, user_id, role)
);
CREATE INDEX IF NOT EXISTS members_by_user ON members (user_id, critter_id);
CREATE TABLE IF NOT EXISTS moods (
  id INTEGER PRIMARY KEY,
  critter_id TEXT NOT NULL REFERENCES critters(id),
  mood TEXT NOT NULL CHECK (mood IN ('happy', 'grumpy', 'sleepy')),
  note TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS moods_by_critter ON moods (critter_id, created_at);
CREATE TABLE IF NOT EXISTS pin_tries (
  id INTEGER PRIMARY KEY,
  critter_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  tried_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS pin_tries_by_caller ON pin_tries (critter_id, user_id, tried_at);
CREATE INDEX IF NOT EXISTS pin_tries_by_critter ON pin_tries (critter_id, tried_at);
CREATE TABLE IF NOT EXISTS push_subscriptions (
  id INTEGER PRIMARY KEY,
  critter_id TEXT NOT NULL REFERENCES critters(id),
  role TEXT NOT NULL CHECK (role IN ('maker', 'partner')),
  endpoint TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  subscription TEXT NOT NULL,
  open_path TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (critter_id, role, endpoint)
);
CREATE TABLE IF NOT EXISTS push_queue (
  id INTEGER PRIMARY KEY,
  subscription_id INTEGER NOT NULL REFERENCES push_subscriptions(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  tag TEXT NOT NULL,
  queued_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS push_queue_by_subscription ON push_queue (subscription_id);
)sql";

// Throws with SQLite's latest error message for the connection appended to the text.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

}  // namespace

// A cached prepared statement in use: bound from the first parameter on, reset when done.
class SqliteStore::Statement {
 public:
  // Borrows a handle from the cache and does not own it. The destructor resets it and clears its
  // bindings but does not finalize it. Two live Statement objects for the same SQL text would
  // share one handle, so each must end before that text is prepared again.
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away after binding.
  // Parameters are numbered from 1 in call order, so bind calls must follow the order of the '?'
  // marks.
  Statement& bind(const std::string& text) {
    check(sqlite3_bind_text(statement_, next_++, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(std::int64_t number) {
    check(sqlite3_bind_int64(statement_, next_++, number));
    return *this;
  }

  // Advances to the next row; false when there is none.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // Any result other than a row or done throws, for example a primary-key clash on insert. The
    // surrounding Transaction then rolls back.
    fail(sqlite3_db_handle(statement_), "query failed");
  }

  // Steps until done. Used for statements whose rows, if any, are not needed.
  void run() {
    while (step()) {
    }
  }

  // The byte count is read after the text, so it gives the text's true length, including any
  // embedded NUL. SQL NULL becomes an empty string.
  std::string text(int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return data ? std::string(data,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }

  // NULL becomes monostate. timestamptz columns are read as 64-bit integers, and every other
  // column type as text.
  Value value(int column, ColumnType type) {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::monostate{};
    if (type == ColumnType::timestamptz) return integer(column);
    return text(column);
  }

 private:
  void check(int result) {
    if (result != SQLITE_OK) fail(sqlite3_db_handle(statement_), "binding failed");
  }

  sqlite3_stmt* statement_;
  int next_ = 1;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit (an exception or a refusal).
class SqliteStore::Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at the start, so another connection cannot write between
  // a call's checks and its writes. The 5-second busy timeout governs the wait for that lock. The
  // rollback result is ignored so the destructor never throws.
  explicit Transaction(SqliteStore& store) : store_(store) { store_.execute("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!committed_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // committed_ is set only after COMMIT succeeds. If COMMIT throws, the destructor still rolls
  // back.
  void commit() {
    store_.execute("COMMIT");
    committed_ = true;
  }

 private:
  SqliteStore& store_;
  bool committed_ = false;
};

// A failed open can still leave a handle, which carries the error message and must be closed
// before throwing.
SqliteStore::SqliteStore(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  // A locked database is retried for up to 5000 ms before a statement fails with busy.
  sqlite3_busy_timeout(db_, 5000);
  execute("PRAGMA journal_mode = WAL");
  execute("PRAGMA synchronous = FULL");
  // SQLite turns foreign keys off by default for each connection, so they are turned on here
  // before the schema runs.
  execute("PRAGMA foreign_keys = ON");
  execute(kSchema);
}

// Cached statements must be finalized before the connection is closed.
SqliteStore::~SqliteStore() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

// The lookup inserts an empty entry on first use. If preparing fails, that entry is erased so a
// later call tries again instead of finding a null handle.
SqliteStore::Statement SqliteStore::prepare(const std::string& sql) {
  auto& statement = statements_[sql];
  if (statement == nullptr && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                                 &statement, nullptr) != SQLITE_OK) {
    statements_.erase(sql);
    fail(db_, "cannot prepare a statement");
  }
  return Statement(statement);
}

void SqliteStore::execute(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(db_, "statement failed");
  }
}

// The user, its session and its first refresh token are added together or not at all.
void SqliteStore::add_anonymous_user(const SessionOwner& owner, const std::string& refresh_hash,
                                     std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  prepare("INSERT INTO users (id, created_at) VALUES (?, ?)").bind(owner.user_id).bind(now).run();
  prepare("INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)")
      .bind(owner.session_id)
      .bind(owner.user_id)
      .bind(now)
      .run();
  prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)")
      .bind(refresh_hash)
      .bind(owner.session_id)
      .bind(now)
      .run();
  transaction.commit();
}

std::optional<std::int64_t> SqliteStore::user_created_at(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  auto found = prepare("SELECT created_at FROM users WHERE id = ?");
  if (!found.bind(user_id).step()) return std::nullopt;
  return found.integer(0);
}

// Only an unused token hash matches. It is marked used and replaced by a new one on the same
// session, so presenting the old hash again finds nothing and returns empty.
std::optional<SessionOwner> SqliteStore::rotate_refresh_token(const std::string& old_hash,
                                                              const std::string& new_hash,
                                                              std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  SessionOwner owner;
  {
    // Scoped so the read statement is reset before the writes below. Returning empty leaves the
    // transaction uncommitted, so it rolls back.
    auto found = prepare(
        "SELECT sessions.user_id, sessions.id FROM refresh_tokens "
        "JOIN sessions ON sessions.id = refresh_tokens.session_id "
        "WHERE refresh_tokens.token_hash = ? AND refresh_tokens.used = 0");
    if (!found.bind(old_hash).step()) return std::nullopt;
    owner = {found.text(0), found.text(1)};
  }
  prepare("UPDATE refresh_tokens SET used = 1 WHERE token_hash = ?").bind(old_hash).run();
  prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)")
      .bind(new_hash)
      .bind(owner.session_id)
      .bind(now)
      .run();
  transaction.commit();
  return owner;
}

bool SqliteStore::has_role(const std::string& critter_id, const std::string& user_id,
                           const char* role) {
  return prepare("SELECT 1 FROM members WHERE critter_id = ? AND user_id = ? AND role = ?")
      .bind(critter_id)
      .bind(user_id)
      .bind(std::string(role))
      .step();
}

bool SqliteStore::critter_exists(const std::string& critter_id) {
  return prepare("SELECT 1 FROM critters WHERE id = ?").bind(critter_id).step();
}

// Column i of the SELECT is read with the type of schema column i, so the SELECT list must follow
// the members schema order. Ordering by role puts 'maker' before 'partner'.
std::vector<Row> SqliteStore::member_rows(const std::string& critter_id,
                                          const std::string& user_id) {
  const auto& columns = schema_of(Table::members).columns;
  auto statement = prepare(
      "SELECT critter_id, user_id, role, joined_at, seen_at FROM members "
      "WHERE critter_id = ? AND user_id = ? ORDER BY role");
  statement.bind(critter_id).bind(user_id);
  std::vector<Row> rows;
  while (statement.step()) {
    Row row;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      row.push_back(statement.value(static_cast<int>(i), columns[i].type));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The change lists the same values that were inserted, with seen_at as monostate for NULL. The
// caller holds the lock and the transaction.
RowChange SqliteStore::add_member(const std::string& critter_id, const std::string& user_id,
                                  const char* role, std::int64_t now) {
  prepare("INSERT INTO members (critter_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
      .bind(critter_id)
      .bind(user_id)
      .bind(std::string(role))
      .bind(now)
      .run();
  return {Table::members,
          ChangeKind::insert,
          critter_id,
          {critter_id, user_id, std::string(role), now, std::monostate{}},
          {},
          now};
}

// A new id creates the critter with the caller as maker. An existing id lets only its maker
// replace the code and PIN hash, and anyone else is refused. Only creation returns a change.
Outcome<RegisterResult> SqliteStore::register_critter(const std::string& critter_id,
                                                      const std::string& code,
                                                      const std::string& pin_hash,
                                                      const std::string& user_id,
                                                      std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  if (!critter_exists(critter_id)) {
    prepare(
        "INSERT INTO critters (id, code, pin_hash, created_at, updated_at) VALUES (?, ?, ?, ?, ?)")
        .bind(critter_id)
        .bind(code)
        .bind(pin_hash)
        .bind(now)
        .bind(now)
        .run();
    RowChange change = add_member(critter_id, user_id, "maker", now);
    transaction.commit();
    return {RegisterResult::created, {std::move(change)}};
  }
  if (!has_role(critter_id, user_id, "maker")) return {RegisterResult::refused, {}};
  prepare("UPDATE critters SET code = ?, pin_hash = ?, updated_at = ? WHERE id = ?")
      .bind(code)
      .bind(pin_hash)
      .bind(now)
      .bind(critter_id)
      .run();
  transaction.commit();
  return {RegisterResult::updated, {}};
}

// Checked in order: unknown critter, then maker, then existing partner. A maker is never added as
// a partner of the same critter here.
Outcome<AdoptResult> SqliteStore::adopt(const std::string& critter_id, const std::string& user_id,
                                        std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  if (!critter_exists(critter_id)) return {AdoptResult::unknown_critter, {}};
  if (has_role(critter_id, user_id, "maker")) return {AdoptResult::is_maker, {}};
  if (has_role(critter_id, user_id, "partner")) return {AdoptResult::already_partner, {}};
  RowChange change = add_member(critter_id, user_id, "partner", now);
  transaction.commit();
  return {AdoptResult::joined, {std::move(change)}};
}

// Only the partner row is updated. In member rows, index 2 is role and index 4 is seen_at. The
// change carries the earlier row as old_record.
Outcome<bool> SqliteStore::mark_seen(const std::string& critter_id, const std::string& user_id,
                                     std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  for (const Row& row : member_rows(critter_id, user_id)) {
    if (std::get<std::string>(row[2]) != "partner") continue;
    prepare(
        "UPDATE members SET seen_at = ? WHERE critter_id = ? AND user_id = ? AND role = 'partner'")
        .bind(now)
        .bind(critter_id)
        .bind(user_id)
        .run();
    Row updated = row;
    updated[4] = now;
    transaction.commit();
    return {true, {{Table::members, ChangeKind::update, critter_id, updated, row, now}}};
  }
  return {false, {}};
}

// Removes every role the user holds on the critter, with one removal change per deleted row.
// Returns false when there was nothing to remove, though the empty delete still commits.
Outcome<bool> SqliteStore::leave(const std::string& critter_id, const std::string& user_id,
                                 std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  std::vector<RowChange> changes;
  for (Row& row : member_rows(critter_id, user_id)) {
    changes.push_back({Table::members, ChangeKind::remove, critter_id, {}, std::move(row), now});
  }
  prepare("DELETE FROM members WHERE critter_id = ? AND user_id = ?")
      .bind(critter_id)
      .bind(user_id)
      .run();
  transaction.commit();
  return {!changes.empty(), std::move(changes)};
}

// DISTINCT lists a user who is both maker and partner once.
std::vector<std::string> SqliteStore::member_ids(const std::string& critter_id) {
  std::lock_guard lock(mutex_);
  auto statement = prepare("SELECT DISTINCT user_id FROM members WHERE critter_id = ?");
  statement.bind(critter_id);
  std::vector<std::string> ids;
  while (statement.step()) ids.push_back(statement.text(0));
  return ids;
}

// Maker wins when a user holds both roles.
Membership SqliteStore::membership(const std::string& critter_id, const std::string& user_id) {
  std::lock_guard lock(mutex_);
  if (!critter_exists(critter_id)) return Membership::unknown_critter;
  if (has_role(critter_id, user_id, "maker")) return Membership::maker;
  if (has_role(critter_id, user_id, "partner")) return Membership::partner;
  return Membership::none;
}

// Returns the newest tries first, at most count of them. A null user_id counts tries by anyone on
// the critter.
std::vector<std::int64_t> SqliteStore::recent_wrong_tries(const std::string& critter_id,
                                                          const std::string* user_id,
                                                          std::size_t count) {
  auto statement = user_id
                       ? prepare(
                             "SELECT tried_at FROM pin_tries WHERE critter_id = ? AND user_id = ? "
                             "ORDER BY tried_at DESC LIMIT ?")
                       : prepare(
                             "SELECT tried_at FROM pin_tries WHERE critter_id = ? "
                             "ORDER BY tried_at DESC LIMIT ?");
  statement.bind(critter_id);
  if (user_id) statement.bind(*user_id);
  statement.bind(static_cast<std::int64_t>(count));
  std::vector<std::int64_t> times;
  while (statement.step()) times.push_back(statement.integer(0));
  return times;
}

// Records a try before the PIN is checked and returns the try's row id. confirm_claim deletes that
// row, so a try that is never confirmed stays and counts toward lockout.
ClaimTicket SqliteStore::begin_claim(const std::string& critter_id, const std::string& user_id,
                                     std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  std::string pin_hash;
  {
    auto found = prepare("SELECT pin_hash FROM critters WHERE id = ?");
    if (!found.bind(critter_id).step()) return {ClaimState::unknown_critter, {}, 0};
    pin_hash = found.text(0);
  }
  // Drops this critter's tries older than an hour before counting. At time T, rows with tried_at <
  // T − 3,600,000,000 go.
  prepare("DELETE FROM pin_tries WHERE critter_id = ? AND tried_at < ?")
      .bind(critter_id)
      .bind(now - kPinTriesKeptMicros)
      .run();
  // The claim is locked when either the caller's own recent tries or all tries on the critter meet
  // their lockout rule. Each fetch reads only as many rows as its rule's tries count.
  const bool locked = is_locked_out(recent_wrong_tries(critter_id, &user_id, kCallerLockout.tries),
                                    kCallerLockout, now) ||
                      is_locked_out(recent_wrong_tries(critter_id, nullptr, kCritterLockout.tries),
                                    kCritterLockout, now);
  if (locked) {
    // Committing keeps the pruning done above. No try is recorded for a locked-out claim.
    transaction.commit();
    return {ClaimState::locked_out, {}, 0};
  }
  prepare("INSERT INTO pin_tries (critter_id, user_id, tried_at) VALUES (?, ?, ?)")
      .bind(critter_id)
      .bind(user_id)
      .bind(now)
      .run();
  // Read under the lock right after the insert, so it is this try's id.
  const std::int64_t attempt_id = sqlite3_last_insert_rowid(db_);
  transaction.commit();
  return {ClaimState::check_pin, std::move(pin_hash), attempt_id};
}

// Removes the try recorded by begin_claim and makes the caller maker unless they already are.
// Always returns true.
Outcome<bool> SqliteStore::confirm_claim(const ClaimTicket& ticket, const std::string& critter_id,
                                         const std::string& user_id, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  prepare("DELETE FROM pin_tries WHERE id = ?").bind(ticket.attempt_id).run();
  std::vector<RowChange> changes;
  if (!has_role(critter_id, user_id, "maker")) {
    changes.push_back(add_member(critter_id, user_id, "maker", now));
  }
  transaction.commit();
  return {true, std::move(changes)};
}

// All or nothing: one mood for a critter the caller does not make returns false and rolls back the
// whole batch, including moods already inserted. An empty list returns true with no changes.
Outcome<bool> SqliteStore::insert_moods(const std::vector<NewMood>& moods,
                                        const std::string& user_id, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  std::vector<RowChange> changes;
  for (const NewMood& mood : moods) {
    if (!has_role(mood.critter_id, user_id, "maker")) return {false, {}};
    prepare("INSERT INTO moods (critter_id, mood, note, created_at) VALUES (?, ?, ?, ?)")
        .bind(mood.critter_id)
        .bind(mood.mood)
        .bind(mood.note)
        .bind(now)
        .run();
    changes.push_back({Table::moods,
                       ChangeKind::insert,
                       mood.critter_id,
                       {mood.critter_id, mood.mood, mood.note, now},
                       {},
                       now});
  }
  transaction.commit();
  return {true, std::move(changes)};
}

// Runs inside the caller's lock and transaction.
PushAccess SqliteStore::role_access(const std::string& critter_id, const std::string& user_id,
                                    PushRole role) {
  if (!critter_exists(critter_id)) return PushAccess::unknown_critter;
  return has_role(critter_id, user_id, role_name(role).data()) ? PushAccess::done
                                                               : PushAccess::not_in_role;
}

// The upsert is keyed by critter, role and endpoint, so re-subscribing the same endpoint replaces
// its owner, payload, open path and time instead of adding a row.
PushAccess SqliteStore::save_push_subscription(const PushSubscription& subscription,
                                               std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  const PushAccess access =
      role_access(subscription.critter_id, subscription.user_id, subscription.role);
  if (access != PushAccess::done) return access;
  prepare(
      "INSERT INTO push_subscriptions "
      "(critter_id, role, endpoint, user_id, subscription, open_path, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (critter_id, role, endpoint) DO UPDATE SET user_id = excluded.user_id, "
      "subscription = excluded.subscription, open_path = excluded.open_path, "
      "updated_at = excluded.updated_at")
      .bind(subscription.critter_id)
      .bind(std::string(role_name(subscription.role)))
      .bind(subscription.endpoint)
      .bind(subscription.user_id)
      .bind(subscription.subscription_json)
      .bind(subscription.open_path)
      .bind(now)
      .run();
  transaction.commit();
  return PushAccess::done;
}

// The sender must hold their role. One alert is queued for each subscription of the other side
// whose owner still holds that role, through the join with members.
PushQueued SqliteStore::queue_push_alert(const PushAlert& alert, const std::string& user_id,
                                         std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  const PushAccess access = role_access(alert.critter_id, user_id, alert.sender);
  if (access != PushAccess::done) return {access};
  prepare(
      "INSERT INTO push_queue (subscription_id, title, body, tag, queued_at) "
      "SELECT s.id, ?, ?, ?, ? FROM push_subscriptions s "
      "JOIN members m ON m.critter_id = s.critter_id AND m.user_id = s.user_id "
      "AND m.role = s.role WHERE s.critter_id = ? AND s.role = ? ORDER BY s.id")
      .bind(alert.title)
      .bind(alert.body)
      .bind(alert.tag)
      .bind(now)
      .bind(alert.critter_id)
      .bind(std::string(role_name(other_side(alert.sender))))
      .run();
  // Counts the rows the INSERT ... SELECT added, which is 0 when the other side has no
  // subscriptions.
  const auto queued = static_cast<std::size_t>(sqlite3_changes(db_));
  transaction.commit();
  return {PushAccess::done, queued};
}

// Returns the oldest queued alerts first, at most limit of them. Nothing is removed from the queue
// here.
std::vector<QueuedPushAlert> SqliteStore::pending_push_alerts(std::size_t limit) {
  std::lock_guard lock(mutex_);
  auto statement = prepare(
      "SELECT q.id, s.subscription, q.title, q.body, q.tag, s.open_path, q.queued_at "
      "FROM push_queue q JOIN push_subscriptions s ON s.id = q.subscription_id "
      "ORDER BY q.id LIMIT ?");
  statement.bind(static_cast<std::int64_t>(limit));
  std::vector<QueuedPushAlert> alerts;
  while (statement.step()) {
    alerts.push_back({statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
                      statement.text(4), statement.text(5), statement.integer(6)});
  }
  return alerts;
}

// Returns no rows without a reader. The SQL is built from schema names and keeps only rows of
// critters the reader is a member of, so the table must have a critter_id column. Filters are
// joined with AND. rowid breaks ties and follows the first order's direction:
// order=created_at.desc gives "ORDER BY created_at DESC, rowid DESC", and no order gives "ORDER BY
// rowid". Each query shape is a separate cached statement.
std::vector<Row> SqliteStore::select_rows(const RowQuery& query,
                                          const std::optional<std::string>& reader) {
  if (!reader) return {};
  const TableSchema& table = *query.table;
  // Identifiers come from the schema only; every value from the request is a bound parameter.
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    sql += (i ? ", " : "") + std::string(table.columns[i].name);
  }
  sql += " FROM " + std::string(table.name) +
         " WHERE critter_id IN (SELECT critter_id FROM members WHERE user_id = ?)";
  for (const auto& filter : query.filters) {
    sql += " AND " + std::string(table.columns[filter.column].name) + " = ?";
  }
  sql += " ORDER BY ";
  for (const auto& order : query.order) {
    sql += std::string(table.columns[order.column].name) + (order.descending ? " DESC, " : ", ");
  }
  const bool newest_first = !query.order.empty() && query.order.front().descending;
  sql += newest_first ? "rowid DESC" : "rowid";
  if (query.limit) sql += " LIMIT ?";

  std::lock_guard lock(mutex_);
  auto statement = prepare(sql);
  // Bound in the order of the '?' marks: the reader, then each filter in turn, then the limit.
  statement.bind(*reader);
  for (const auto& filter : query.filters) statement.bind(filter.value);
  if (query.limit) statement.bind(static_cast<std::int64_t>(*query.limit));
  std::vector<Row> rows;
  while (statement.step()) {
    Row row;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      row.push_back(statement.value(static_cast<int>(i), table.columns[i].type));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quibly
