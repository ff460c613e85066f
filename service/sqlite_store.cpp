/*
 * Keeps users, installations, events, batches and banners in a database behind one SQLite
 * connection. open() configures the connection and runs the migrations before it hands the store
 * out. The data methods then hold mutex_ while they use the connection: it is opened without
 * SQLite's own locking, and sqlite3_changes() and sqlite3_last_insert_rowid() speak of the latest
 * write on it. Queries go through Statement, which gathers errors until the caller tests the
 * outcome. Writes whose steps must stand or fall together run inside a Transaction, so an early
 * return undoes them.
 */
#include "service/sqlite_store.h"

#include <sqlite3.h>

#include <iterator>

#include "engine/log.h"
#include "service/identifiers.h"
#include "service/password_hash.h"

namespace service {

namespace {

// Migrations in order: entry i brings the schema from version i to i + 1. The first keeps "IF
// NOT EXISTS" since files made before the version table have its tables already.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE IF NOT EXISTS applications(
  guid TEXT PRIMARY KEY,
  app_id TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  guid TEXT PRIMARY KEY,
  account INTEGER NOT NULL,
  email TEXT UNIQUE COLLATE NOCASE,
  firstname TEXT,
  lastname TEXT,
  confirmed INTEGER NOT NULL DEFAULT 0,
  code_hash TEXT,
  code_expires_at INTEGER,
  code_attempts INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS installations(
  guid TEXT PRIMARY KEY,
  device_token TEXT NOT NULL UNIQUE,
  user_guid TEXT NOT NULL UNIQUE REFERENCES users(guid),
  application_guid TEXT NOT NULL REFERENCES applications(guid),
  account_guid TEXT REFERENCES users(guid),
  device TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS batches(
  id INTEGER PRIMARY KEY,
  received_at INTEGER NOT NULL,
  event_count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  batch_id INTEGER REFERENCES batches(id),
  event_type INTEGER NOT NULL,
  session_guid TEXT,
  device_token TEXT,
  created_at TEXT,
  received_at INTEGER NOT NULL,
  record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS batch_keys(
  installation TEXT NOT NULL,
  digest TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  PRIMARY KEY(installation, digest));
CREATE INDEX IF NOT EXISTS batch_keys_by_age ON batch_keys(received_at);
CREATE TABLE IF NOT EXISTS banners(
  id INTEGER PRIMARY KEY,
  place INTEGER NOT NULL,
  title TEXT NOT NULL,
  image_url TEXT NOT NULL,
  link TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS banners_by_place ON banners(place, id);
)sql";

// Runs only on a schema below version 2, so it needs no "IF NOT EXISTS". The primary key holds
// each installation to one claim, and it is the conflict target of the upsert in openTokenClaim().
constexpr const char* kSchemaV2 = R"sql(
CREATE TABLE token_claims(
  installation TEXT PRIMARY KEY,
  open_until INTEGER NOT NULL);
)sql";

// sqlite3_errmsg() describes the most recent call on the connection, so this must run before
// anything else uses db.
void logFailure(sqlite3* db, std::string_view what) {
  engine::log::error("service database: " + std::string(what) + ": " + sqlite3_errmsg(db));
}

// One prepared statement. Any failure is logged once, with the SQL's first words, and leaves
// the statement failed, so call sites test only the final outcome.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail("prepare");
  }
  // After a failed prepare stmt_ is still null, which sqlite3_finalize() accepts as a no-op.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameter indexes start at 1, while the column indexes of the readers below start at 0.
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
  // confirmationCodeHash() may be bound.
  Statement& bind(int index, std::string_view text) {
    if (ok_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) != SQLITE_OK) {
      fail("bind");
    }
    return *this;
  }
  // Without this overload a std::string argument would be ambiguous, since it converts equally
  // well to std::string_view and to std::optional<std::string>.
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  // nullopt is stored as NULL, not as empty text; the COALESCE in signUp() depends on the
  // difference.
  Statement& bind(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    if (ok_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail("bind");
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    if (ok_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail("bind");
    return *this;
  }

  // True while a row is there; false at the end and on failure (see failed()).
  bool row() {
    if (!ok_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      // The low byte of a result code is its primary code, so extended codes match too:
      // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. A violation is
      // not logged, because callers such as signUp() turn it into an ordinary Conflict answer.
      constraint_ = (rc & 0xff) == SQLITE_CONSTRAINT;
      if (!constraint_) fail("step");
      ok_ = false;
    }
    return false;
  }
  // Runs a statement that returns no rows.
  bool run() {
    row();
    return ok_;
  }

  // A constraint violation makes run() return false while failed() stays false too. A caller that
  // has to tell a duplicate from a database error must therefore ask constraintViolated().
  bool failed() const { return !ok_ && !constraint_; }
  bool constraintViolated() const { return constraint_; }

  std::string text(int column) const {
    // The text is fetched before its length, because sqlite3_column_bytes() then counts the bytes
    // of that same UTF-8 form. The result is copied, since SQLite's pointer lasts only until the
    // next step or finalize. NULL comes back as an empty string; use optionalText() where the two
    // must differ.
    auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
  }
  std::optional<std::string> optionalText(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  void fail(const char* step) {
    ok_ = false;
    std::string_view sql(sql_);
    logFailure(db_, std::string(step) + " of \"" + std::string(sql.substr(0, 40)) + "\"");
  }
  sqlite3* db_;
  const char* sql_;
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = true;
  bool constraint_ = false;
};

// Runs a whole script of statements separated by semicolons and stops at the first that fails.
// SQLite allocates the message, so it has to be released with sqlite3_free(), which also takes
// null.
bool exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  engine::log::error(std::string("service database: ") + (message ? message : "exec failed"));
  sqlite3_free(message);
  return false;
}

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, so no other connection can change the data
  // between a method's check and its write. Methods declare the Transaction before their
  // statements; on an early return those are finalized first and the rollback follows.
  explicit Transaction(sqlite3* db) : db_(db), open_(exec(db, "BEGIN IMMEDIATE")) {}
  ~Transaction() {
    if (open_) exec(db_, "ROLLBACK");
  }
  bool isOpen() const { return open_; }
  bool commit() {
    // Cleared first so that the destructor does not roll back a second time. A COMMIT that fails,
    // for instance because the database is busy, can leave the transaction open, and the explicit
    // ROLLBACK frees the connection for the next BEGIN.
    open_ = false;
    if (exec(db_, "COMMIT")) return true;
    exec(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_;
};

// findUser() and findInstallation() read these columns by position, so a change of order here must
// be made there as well. The trailing space separates the WHERE clause they append.
constexpr const char* kUserColumns =
    "SELECT guid, account, email, firstname, lastname, confirmed, password_hash FROM users ";
constexpr const char* kInstallationColumns =
    "SELECT guid, device_token, user_guid, application_guid, account_guid FROM installations ";

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // SQLite usually hands out a handle even when opening fails; it carries the error message and
  // still has to be closed. It is null only when there was no memory for it, hence the fallback to
  // sqlite3_errstr().
  if (rc != SQLITE_OK) {
    engine::log::error("service database: cannot open " + path + ": " +
                       (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close(db);
    return nullptr;
  }
  // The store owns the handle from here on, so each failure below closes it through the
  // destructor.
  std::unique_ptr<SqliteStore> store(new SqliteStore(db));
  sqlite3_busy_timeout(db, 5000);
  bool inMemory = path == ":memory:" || path.empty();
  // WAL spares each commit the rollback journal's extra fsyncs.
  if ((!inMemory && !exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")) ||
      !exec(db, "PRAGMA foreign_keys=ON;") || !store->migrate()) {
    return nullptr;
  }
  return store;
}

// Brings the schema to kSchemaVersion in a single transaction, so a failure halfway leaves the
// file at its old version, and two processes opening one file migrate one after the other. A new
// file reads version 0 and runs both scripts; a file at version 1 runs only kMigrations[1]. Either
// way one row holding 2 is added, and max(version) finds it next time.
bool SqliteStore::migrate() {
  static constexpr const char* kMigrations[] = {kSchemaV1, kSchemaV2};
  // A new migration needs both an entry in the array and a higher kSchemaVersion; the build stops
  // if one is forgotten.
  static_assert(std::size(kMigrations) == kSchemaVersion);
  Transaction transaction(db_);
  if (!transaction.isOpen() ||
      !exec(db_, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)")) {
    return false;
  }
  Statement current(db_, "SELECT coalesce(max(version), 0) FROM schema_version");
  if (!current.row()) return false;
  const std::int64_t version = current.integer(0);
  if (version > kSchemaVersion) {
    engine::log::error("service database: its schema version " + std::to_string(version) +
                       " is newer than this build's " + std::to_string(kSchemaVersion));
    return false;
  }
  for (std::int64_t next = version; next < kSchemaVersion; ++next) {
    if (!exec(db_, kMigrations[next])) return false;
  }
  if (version < kSchemaVersion) {
    Statement mark(db_, "INSERT INTO schema_version(version) VALUES(?)");
    mark.bind(1, static_cast<std::int64_t>(kSchemaVersion));
    if (!mark.run()) return false;
  }
  return transaction.commit();
}

// sqlite3_close() refuses to close while statements are unfinalized. Every Statement is local to a
// function, so none is left by now.
SqliteStore::~SqliteStore() { sqlite3_close(db_); }

// Looks the application up and creates it on first sight. The lock spans both steps, so two
// threads with the same new appId cannot both miss it and insert. The inner block finalizes the
// SELECT before the INSERT runs.
std::optional<std::string> SqliteStore::applicationGuid(std::string_view appId, std::int64_t now) {
  std::lock_guard lock(mutex_);
  {
    Statement find(db_, "SELECT guid FROM applications WHERE app_id = ?");
    find.bind(1, appId);
    if (find.row()) return find.text(0);
    if (find.failed()) return std::nullopt;
  }
  std::string guid = newGuid();
  if (guid.empty()) return std::nullopt;
  Statement insert(db_, "INSERT INTO applications(guid, app_id, created_at) VALUES(?, ?, ?)");
  insert.bind(1, guid).bind(2, appId).bind(3, now);
  if (!insert.run()) return std::nullopt;
  return guid;
}

StoreStatus SqliteStore::addInstallation(const Installation& installation,
                                         std::string_view deviceJson, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  if (!transaction.isOpen()) return StoreStatus::Failed;
  // The user row goes first because installations.user_guid refers to it and foreign keys are
  // enforced. Its email stays NULL, and a UNIQUE column admits many NULLs, so anonymous users do
  // not collide with one another.
  Statement user(db_, "INSERT INTO users(guid, account, created_at) VALUES(?, 0, ?)");
  user.bind(1, installation.userGuid).bind(2, now);
  if (!user.run()) return user.constraintViolated() ? StoreStatus::Conflict : StoreStatus::Failed;
  Statement insert(db_,
                   "INSERT INTO installations(guid, device_token, user_guid, application_guid, "
                   "device, created_at, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, installation.guid)
      .bind(2, installation.deviceToken)
      .bind(3, installation.userGuid)
      .bind(4, installation.applicationGuid)
      .bind(5, deviceJson)
      .bind(6, now)
      .bind(7, now);
  // Returning here also rolls back the user row inserted above. Conflict covers any broken
  // constraint: a guid, token or user already taken, but also an application guid that does not
  // exist.
  if (!insert.run()) {
    return insert.constraintViolated() ? StoreStatus::Conflict : StoreStatus::Failed;
  }
  return transaction.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteStore::findInstallation(InstallationKey by, std::string_view key,
                                          Installation& out) {
  // Indexed by the numeric value of InstallationKey, so the entries must keep the order of that
  // enum. Only these fixed texts join the SQL; the key itself is bound.
  static constexpr const char* kWhere[] = {"WHERE guid = ?", "WHERE device_token = ?",
                                            "WHERE user_guid = ?"};
  const char* where = kWhere[static_cast<int>(by)];
  std::lock_guard lock(mutex_);
  Statement find(db_, (std::string(kInstallationColumns) + where).c_str());
  find.bind(1, key);
  if (!find.row()) return find.failed() ? StoreStatus::Failed : StoreStatus::NotFound;
  // The last column is NULL until bindAccount() fills it, and text() turns that into an empty
  // string. On NotFound or Failed, out is left as it was.
  out = Installation{find.text(0), find.text(1), find.text(2), find.text(3), find.text(4)};
  return StoreStatus::Ok;
}

StoreStatus SqliteStore::updateInstallationDevice(std::string_view guid,
                                                  std::string_view deviceJson, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE installations SET device = ?, updated_at = ? WHERE guid = ?");
  update.bind(1, deviceJson).bind(2, now).bind(3, guid);
  if (!update.run()) return StoreStatus::Failed;
  // The guid is the primary key, so the count is 0 or 1. SQLite counts matched rows even when the
  // new values equal the old ones, so repeating an update still answers Ok.
  return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

StoreStatus SqliteStore::bindAccount(std::string_view installationGuid,
                                     std::string_view accountGuid) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE installations SET account_guid = ? WHERE guid = ?");
  update.bind(1, accountGuid).bind(2, installationGuid);
  if (!update.run()) return StoreStatus::Failed;
  return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

// Clears the expired claims of all installations, then opens this one or moves its end to
// openUntil. The && runs the prune first and skips the upsert if that fails.
StoreStatus SqliteStore::openTokenClaim(std::string_view installationGuid,
                                        std::int64_t openUntil, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Statement prune(db_, "DELETE FROM token_claims WHERE open_until < ?");
  prune.bind(1, now);
  Statement open(db_,
                 "INSERT INTO token_claims(installation, open_until) VALUES(?, ?) "
                 "ON CONFLICT(installation) DO UPDATE SET open_until = excluded.open_until");
  open.bind(1, installationGuid).bind(2, openUntil);
  return prune.run() && open.run() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteStore::takeTokenClaim(std::string_view installationGuid, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // The DELETE is check and use in one step, so a claim can be taken once only. A claim open until
  // 100 is taken at 100 but not at 101, which matches the prune in openTokenClaim(): that drops
  // only rows strictly older than now.
  Statement take(db_, "DELETE FROM token_claims WHERE installation = ? AND open_until >= ?");
  take.bind(1, installationGuid).bind(2, now);
  if (!take.run()) return StoreStatus::Failed;
  return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

// A confirmed account answers Conflict. An unconfirmed one keeps its guid and gets a new code, and
// an unknown e-mail gets a new row under newGuid. The email column compares without regard to
// ASCII case, so another spelling finds the same row. guidOut is meaningful only with Ok.
StoreStatus SqliteStore::signUp(std::string_view newGuid, std::string_view email,
                                const std::optional<std::string>& firstname,
                                const std::optional<std::string>& lastname,
                                std::string_view code, std::int64_t codeExpiresAt,
                                std::int64_t now, std::string& guidOut) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  if (!transaction.isOpen()) return StoreStatus::Failed;
  Statement find(db_, "SELECT guid, confirmed FROM users WHERE email = ? AND account = 1");
  find.bind(1, email);
  if (find.row()) {
    if (find.integer(1) != 0) return StoreStatus::Conflict;
    guidOut = find.text(0);
    Statement renew(db_,
                    "UPDATE users SET code_hash = ?, code_expires_at = ?, code_attempts = 0, "
                    "firstname = COALESCE(?, firstname), lastname = COALESCE(?, lastname) "
                    "WHERE guid = ?");
    // The hash is made with the guid of the stored row, not with newGuid, because confirmSignUp()
    // passes that stored guid to judgeConfirmation(). Renewing also sets the attempts back to 0,
    // and names not given this time keep their old values.
    renew.bind(1, confirmationCodeHash(guidOut, code))
        .bind(2, codeExpiresAt)
        .bind(3, firstname)
        .bind(4, lastname)
        .bind(5, guidOut);
    if (!renew.run()) return StoreStatus::Failed;
  } else {
    if (find.failed()) return StoreStatus::Failed;
    guidOut = std::string(newGuid);
    Statement insert(db_,
                     "INSERT INTO users(guid, account, email, firstname, lastname, code_hash, "
                     "code_expires_at, created_at) VALUES(?, 1, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, guidOut)
        .bind(2, email)
        .bind(3, firstname)
        .bind(4, lastname)
        .bind(5, confirmationCodeHash(guidOut, code))
        .bind(6, codeExpiresAt)
        .bind(7, now);
    if (!insert.run()) {
      return insert.constraintViolated() ? StoreStatus::Conflict : StoreStatus::Failed;
    }
  }
  return transaction.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

// Reads the pending code, lets judgeConfirmation() decide and writes only for a wrong or a right
// code. The transaction keeps the attempt count that was judged and the one updated the same.
// guidOut is set as soon as the user is found, whatever the outcome.
ConfirmOutcome SqliteStore::confirmSignUp(std::string_view email, std::string_view code,
                                          std::int64_t now, int maxAttempts, std::string& guidOut) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  if (!transaction.isOpen()) return ConfirmOutcome::Failed;
  Statement find(db_,
                 "SELECT guid, confirmed, code_hash, code_expires_at, code_attempts FROM users "
                 "WHERE email = ? AND account = 1");
  find.bind(1, email);
  if (!find.row()) return find.failed() ? ConfirmOutcome::Failed : ConfirmOutcome::UnknownUser;
  const PendingCode pending{find.text(0), find.integer(1) != 0, find.optionalText(2),
                            find.integer(3), find.integer(4)};
  guidOut = pending.guid;
  const ConfirmOutcome outcome = judgeConfirmation(pending, code, now, maxAttempts);
  if (outcome == ConfirmOutcome::WrongCode) {
    // The miss has to be committed although the answer is a refusal: a plain return would roll the
    // count back, and maxAttempts would never be reached.
    Statement miss(db_, "UPDATE users SET code_attempts = code_attempts + 1 WHERE guid = ?");
    miss.bind(1, guidOut);
    if (!miss.run() || !transaction.commit()) return ConfirmOutcome::Failed;
    return outcome;
  }
  // The remaining outcomes have written nothing, so the rollback on return loses nothing.
  if (outcome != ConfirmOutcome::Confirmed) return outcome;
  Statement confirm(db_,
                    "UPDATE users SET confirmed = 1, code_hash = NULL, code_expires_at = NULL "
                    "WHERE guid = ?");
  confirm.bind(1, guidOut);
  if (!confirm.run() || !transaction.commit()) return ConfirmOutcome::Failed;
  return ConfirmOutcome::Confirmed;
}

// Sets a first password only; an account that has one answers AlreadySet and keeps it. The checks
// and the update share one transaction, so of two simultaneous calls just one can succeed.
SetPasswordOutcome SqliteStore::setPassword(std::string_view guid, std::string_view passwordHash) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  if (!transaction.isOpen()) return SetPasswordOutcome::Failed;
  // "IS NOT NULL" yields 0 or 1, so the stored hash itself is not read.
  Statement find(db_,
                 "SELECT confirmed, password_hash IS NOT NULL FROM users "
                 "WHERE guid = ? AND account = 1");
  find.bind(1, guid);
  if (!find.row()) {
    return find.failed() ? SetPasswordOutcome::Failed : SetPasswordOutcome::UnknownUser;
  }
  if (find.integer(0) == 0) return SetPasswordOutcome::NotConfirmed;
  if (find.integer(1) != 0) return SetPasswordOutcome::AlreadySet;
  Statement update(db_, "UPDATE users SET password_hash = ? WHERE guid = ?");
  update.bind(1, passwordHash).bind(2, guid);
  if (!update.run() || !transaction.commit()) return SetPasswordOutcome::Failed;
  return SetPasswordOutcome::Set;
}

StoreStatus SqliteStore::findUser(UserKey by, std::string_view key, User& out) {
  // In the order of UserKey's values. A lookup by guid also finds the anonymous users made by
  // addInstallation(), which is why out.account is filled in; a lookup by e-mail finds accounts
  // only.
  static constexpr const char* kWhere[] = {"WHERE guid = ?",
                                            "WHERE email = ? AND account = 1"};
  const char* where = kWhere[static_cast<int>(by)];
  std::lock_guard lock(mutex_);
  Statement find(db_, (std::string(kUserColumns) + where).c_str());
  find.bind(1, key);
  if (!find.row()) return find.failed() ? StoreStatus::Failed : StoreStatus::NotFound;
  out.guid = find.text(0);
  out.account = find.integer(1) != 0;
  out.email = find.text(2);
  out.firstname = find.optionalText(3);
  out.lastname = find.optionalText(4);
  out.confirmed = find.integer(5) != 0;
  // NULL, and so an empty string here, until setPassword() has run.
  out.passwordHash = find.text(6);
  return StoreStatus::Ok;
}


namespace {

// Inside an open transaction: the records, as batch `batchId` when given.
bool insertEvents(sqlite3* db, const std::vector<EventRecord>& records,
                  std::optional<std::int64_t> batchId, std::int64_t now) {
  // Stops at the first record that fails; the caller's transaction then removes those already
  // inserted.
  for (const auto& record : records) {
    Statement insert(db,
                     "INSERT INTO events(batch_id, event_type, session_guid, device_token, "
                     "created_at, received_at, record) VALUES(?, ?, ?, ?, ?, ?, ?)");
    // A parameter that is never bound is NULL, so an event sent outside a batch refers to no
    // batch.
    if (batchId) insert.bind(1, *batchId);
    insert.bind(2, record.eventType)
        .bind(3, record.sessionGuid)
        .bind(4, record.deviceToken)
        .bind(5, record.createdAt)
        .bind(6, now)
        .bind(7, std::string_view(record.text));
    if (!insert.run()) return false;
  }
  return true;
}

std::optional<std::int64_t> insertBatch(sqlite3* db, std::size_t size, std::int64_t now) {
  Statement batch(db, "INSERT INTO batches(received_at, event_count) VALUES(?, ?)");
  batch.bind(1, now).bind(2, static_cast<std::int64_t>(size));
  if (!batch.run()) return std::nullopt;
  // batches.id is an INTEGER PRIMARY KEY and therefore the rowid itself. It must be read before
  // the events are inserted, since each of those moves the last rowid on.
  return sqlite3_last_insert_rowid(db);
}

}  // namespace

StoreStatus SqliteStore::addEvents(const std::vector<EventRecord>& records, bool asBatch,
                                   std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  if (!transaction.isOpen()) return StoreStatus::Failed;
  std::optional<std::int64_t> batchId;
  // With asBatch set, even an empty list leaves a batch row, with event_count 0.
  if (asBatch) {
    batchId = insertBatch(db_, records.size(), now);
    if (!batchId) return StoreStatus::Failed;
  }
  if (!insertEvents(db_, records, batchId, now)) return StoreStatus::Failed;
  return transaction.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

// Stores a batch once per installation and digest. Keys past the retention time are dropped first,
// so a batch repeated after that is stored again.
StoreStatus SqliteStore::addBatch(const BatchKey& key, const std::vector<EventRecord>& records,
                                  std::int64_t now) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  if (!transaction.isOpen()) return StoreStatus::Failed;
  Statement forget(db_, "DELETE FROM batch_keys WHERE received_at < ?");
  forget.bind(1, now - kBatchKeyRetentionSeconds);
  if (!forget.run()) return StoreStatus::Failed;
  Statement remember(db_,
                     "INSERT INTO batch_keys(installation, digest, received_at) VALUES(?, ?, ?)");
  remember.bind(1, key.installation).bind(2, key.digest).bind(3, now);
  // A repeated key breaks the primary key and ends here, before any event is written. Because the
  // key shares the transaction with the events, a later failure removes it too, and a retry of the
  // same batch is not mistaken for a duplicate.
  if (!remember.run())
    return remember.constraintViolated() ? StoreStatus::Conflict : StoreStatus::Failed;
  const auto batchId = insertBatch(db_, records.size(), now);
  if (!batchId || !insertEvents(db_, records, batchId, now)) return StoreStatus::Failed;
  return transaction.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteStore::addBanner(int place, const Banner& banner) {
  std::lock_guard lock(mutex_);
  Statement insert(db_, "INSERT INTO banners(place, title, image_url, link) VALUES(?, ?, ?, ?)");
  insert.bind(1, static_cast<std::int64_t>(place))
      .bind(2, std::string_view(banner.title))
      .bind(3, std::string_view(banner.imageUrl))
      .bind(4, std::string_view(banner.link));
  return insert.run() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteStore::banners(int place, std::vector<Banner>& out) {
  std::lock_guard lock(mutex_);
  Statement find(db_, "SELECT title, image_url, link FROM banners WHERE place = ? ORDER BY id");
  find.bind(1, static_cast<std::int64_t>(place));
  out.clear();
  while (find.row()) out.push_back(Banner{find.text(0), find.text(1), find.text(2)});
  // row() returns false both at the end and on an error, so only failed() shows whether the list
  // is complete. After Failed, out may hold the rows read up to then.
  return find.failed() ? StoreStatus::Failed : StoreStatus::Ok;
}

// Expects SQL that yields one number in its first column. A failed query is logged by Statement
// and counts as 0.
std::size_t SqliteStore::count(const char* sql) {
  std::lock_guard lock(mutex_);
  Statement query(db_, sql);
  return query.row() ? static_cast<std::size_t>(query.integer(0)) : 0;
}

std::size_t SqliteStore::eventCount() { return count("SELECT count(*) FROM events"); }
std::size_t SqliteStore::batchCount() { return count("SELECT count(*) FROM batches"); }
std::size_t SqliteStore::batchKeyCount() { return count("SELECT count(*) FROM batch_keys"); }
std::size_t SqliteStore::installationCount() {
  return count("SELECT count(*) FROM installations");
}
std::size_t SqliteStore::accountCount() {
  return count("SELECT count(*) FROM users WHERE account = 1");
}

// The ids grow with each insert, so ordering by them gives the oldest event first. An error is
// logged and ends the list at the rows already read.
std::vector<std::string> SqliteStore::eventTexts() {
  std::lock_guard lock(mutex_);
  Statement query(db_, "SELECT record FROM events ORDER BY id");
  std::vector<std::string> texts;
  while (query.row()) texts.push_back(query.text(0));
  return texts;
}

}  // namespace service
