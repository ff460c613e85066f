#include "service/postgres_store.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "service/identifiers.h"

namespace service {

namespace {

constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE applications(
  guid TEXT PRIMARY KEY,
  app_id TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL);
CREATE TABLE users(
  guid TEXT PRIMARY KEY,
  account INTEGER NOT NULL,
  email TEXT,
  firstname TEXT,
  lastname TEXT,
  confirmed INTEGER NOT NULL DEFAULT 0,
  code_hash TEXT,
  code_expires_at BIGINT,
  code_attempts INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT,
  created_at BIGINT NOT NULL);
CREATE UNIQUE INDEX users_by_email ON users(lower(email));
CREATE TABLE installations(
  guid TEXT PRIMARY KEY,
  device_token TEXT NOT NULL UNIQUE,
  user_guid TEXT NOT NULL UNIQUE REFERENCES users(guid),
  application_guid TEXT NOT NULL REFERENCES applications(guid),
  account_guid TEXT REFERENCES users(guid),
  device TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL);
CREATE TABLE batches(
  id BIGSERIAL PRIMARY KEY,
  received_at BIGINT NOT NULL,
  event_count INTEGER NOT NULL);
CREATE TABLE events(
  id BIGSERIAL PRIMARY KEY,
  batch_id BIGINT REFERENCES batches(id),
  event_type BIGINT NOT NULL,
  session_guid TEXT,
  device_token TEXT,
  created_at TEXT,
  received_at BIGINT NOT NULL,
  record TEXT NOT NULL);
CREATE TABLE batch_keys(
  installation TEXT NOT NULL,
  digest TEXT NOT NULL,
  received_at BIGINT NOT NULL,
  PRIMARY KEY(installation, digest));
CREATE INDEX batch_keys_by_age ON batch_keys(received_at);
CREATE TABLE banners(
  id BIGSERIAL PRIMARY KEY,
  place INTEGER NOT NULL,
  title TEXT NOT NULL,
  image_url TEXT NOT NULL,
  link TEXT NOT NULL);
CREATE INDEX banners_by_place ON banners(place, id);
)sql";

constexpr const char* kSchemaV2 = R"sql(
CREATE TABLE token_claims(
  installation TEXT PRIMARY KEY,
  open_until BIGINT NOT NULL);
)sql";

// Any number, so long as every process of one deployment takes the same one.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7306120419)";
constexpr const char* kUniqueViolation = "23505";
// Records per INSERT; keeps a statement's parameters far below libpq's limit of 65 535.
constexpr std::size_t kRowsPerInsert = 500;

// libpq's message on one line.
std::string trimmed(const char* message) {
  std::string text;
  for (const char* c = message ? message : ""; *c; ++c) {
    bool space = *c == '\n' || *c == '\t' || *c == ' ';
    if (!space) text += *c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

using Param = std::optional<std::string_view>;

// A statement's result, freed at the end of its scope.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  Result& operator=(Result&& other) noexcept {
    std::swap(result_, other.result_);
    return *this;
  }

  bool ok() const {
    auto status = PQresultStatus(result_);
    return result_ && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
  }
  bool uniqueViolated() const {
    const char* state = result_ ? PQresultErrorField(result_, PG_DIAG_SQLSTATE) : nullptr;
    return state && std::string_view(state) == kUniqueViolation;
  }
  StoreStatus status() const {
    return ok() ? StoreStatus::Ok : uniqueViolated() ? StoreStatus::Conflict : StoreStatus::Failed;
  }
  int rows() const { return ok() ? PQntuples(result_) : 0; }
  // Rows an UPDATE or DELETE touched.
  long changed() const {
    const char* text = ok() ? PQcmdTuples(result_) : "";
    return std::strtol(text, nullptr, 10);
  }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
  }
  std::optional<std::string> optionalText(int row, int column) const {
    if (PQgetisnull(result_, row, column)) return std::nullopt;
    return text(row, column);
  }
  std::int64_t integer(int row, int column) const {
    std::int64_t value = 0;
    const char* begin = PQgetvalue(result_, row, column);
    std::from_chars(begin, begin + PQgetlength(result_, row, column), value);
    return value;
  }

 private:
  PGresult* result_ = nullptr;
};

}  // namespace

// At most kConnections open connections; a lost one is dropped with every idle one (they went
// down with the same server), and the next borrower connects anew.
struct PostgresStore::Pool {
  explicit Pool(std::string connectionUri) : uri(std::move(connectionUri)) {}
  ~Pool() {
    for (PGconn* connection : idle) PQfinish(connection);
  }

  PGconn* connect() {
    // A server that never answers must not hold a request for long; a timeout in the URI wins.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"5", uri.c_str(), nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection) != CONNECTION_OK) {
      lost(PQerrorMessage(connection));
      PQfinish(connection);
      return nullptr;
    }
    // Quiet the notices (such as "relation already exists, skipping") that would go to stderr.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    return connection;
  }

  PGconn* acquire() {
    std::unique_lock lock(mutex);
    freed.wait(lock, [&] { return !idle.empty() || open < kConnections; });
    if (!idle.empty()) {
      PGconn* connection = idle.back();
      idle.pop_back();
      return connection;
    }
    ++open;
    lock.unlock();
    PGconn* connection = connect();
    if (!connection) {
      lock.lock();
      --open;
      freed.notify_one();
    }
    return connection;
  }

  // A new connection in place of `dead`, whose idle fellows went down with it; nullptr (the
  // place given up) when the server cannot be reached.
  PGconn* replace(PGconn* dead) {
    std::vector<PGconn*> dropped{dead};
    {
      std::lock_guard lock(mutex);
      dropped.insert(dropped.end(), idle.begin(), idle.end());
      open -= idle.size();
      idle.clear();
    }
    for (PGconn* gone : dropped) PQfinish(gone);
    PGconn* connection = connect();
    if (!connection) {
      std::lock_guard lock(mutex);
      --open;
    }
    freed.notify_all();
    return connection;
  }

  void release(PGconn* connection) {
    bool keep = PQstatus(connection) == CONNECTION_OK &&
                PQtransactionStatus(connection) == PQTRANS_IDLE;
    std::vector<PGconn*> dropped;
    {
      std::lock_guard lock(mutex);
      if (keep) {
        idle.push_back(connection);
      } else {
        dropped.push_back(connection);
        if (!up) {
          dropped.insert(dropped.end(), idle.begin(), idle.end());
          idle.clear();
        }
        open -= dropped.size();
      }
    }
    for (PGconn* gone : dropped) PQfinish(gone);
    freed.notify_all();
  }

  void lost(const char* message) {
    if (up.exchange(false)) {
      engine::log::error("service database: the PostgreSQL server cannot be reached: " +
                         trimmed(message));
    }
  }
  void reached() {
    if (!up.exchange(true)) engine::log::info("service database: connected to PostgreSQL again");
  }

  const std::string uri;
  std::atomic<bool> up{true};
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<PGconn*> idle;
  std::size_t open = 0;
};

namespace {

// One borrowed connection for the length of one store call; an open transaction that is not
// committed is rolled back.
class Session {
 public:
  explicit Session(PostgresStore::Pool& pool) : pool_(pool), connection_(pool.acquire()) {}
  ~Session() {
    if (!connection_) return;
    if (inTransaction_) PQclear(PQexec(connection_, "ROLLBACK"));
    pool_.release(connection_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Failures other than a unique violation are logged with the SQL's first words.
  Result run(const char* sql, std::initializer_list<Param> params = {}) {
    return run(sql, std::vector<Param>(params));
  }
  Result run(const char* sql, const std::vector<Param>& params) {
    if (!connection_) return Result();
    std::vector<const char*> values;
    std::vector<std::string> terminated;  // libpq reads text parameters up to their NUL
    terminated.reserve(params.size());
    for (const auto& param : params) {
      if (param) {
        terminated.emplace_back(*param);
        values.push_back(terminated.back().c_str());
      } else {
        values.push_back(nullptr);
      }
    }
    // Without parameters the simple protocol runs it, which takes several statements at once.
    auto execute = [&] {
      return Result(params.empty()
                        ? PQexec(connection_, sql)
                        : PQexecParams(connection_, sql, static_cast<int>(params.size()),
                                       nullptr, values.data(), nullptr, nullptr, 0));
    };
    Result result = execute();
    // A connection kept idle across a restart of the server fails at its first use; a "BEGIN"
    // or a read that opens the call changed nothing, so it goes again on a new connection.
    const std::string_view text(sql);
    if (first_ && !result.ok() && PQstatus(connection_) != CONNECTION_OK &&
        (text == "BEGIN" || text.starts_with("SELECT"))) {
      connection_ = pool_.replace(connection_);
      if (!connection_) return result;
      result = execute();
    }
    first_ = false;
    if (result.ok()) {
      pool_.reached();
    } else if (PQstatus(connection_) != CONNECTION_OK) {
      pool_.lost(PQerrorMessage(connection_));
    } else if (!result.uniqueViolated()) {
      engine::log::error("service database: \"" + std::string(text.substr(0, 40)) + "\": " +
                         trimmed(PQerrorMessage(connection_)));
    }
    return result;
  }

  bool begin() {
    inTransaction_ = run("BEGIN").ok();
    return inTransaction_;
  }
  bool commit() {
    inTransaction_ = false;
    return run("COMMIT").ok();
  }

 private:
  PostgresStore::Pool& pool_;
  PGconn* connection_;
  bool inTransaction_ = false;
  bool first_ = true;  // nothing sent on this connection yet in this call
};

std::string number(std::int64_t value) { return std::to_string(value); }

constexpr const char* kUserColumns =
    "SELECT guid, account, email, firstname, lastname, confirmed, password_hash FROM users ";
constexpr const char* kInstallationColumns =
    "SELECT guid, device_token, user_guid, application_guid, account_guid FROM installations ";

// Inside an open transaction: the records, as batch `batchId` when given, a few hundred rows
// per statement.
bool insertEvents(Session& session, const std::vector<EventRecord>& records,
                  const std::optional<std::string>& batchId, std::int64_t now) {
  const std::string received = number(now);
  for (std::size_t first = 0; first < records.size(); first += kRowsPerInsert) {
    std::size_t last = std::min(records.size(), first + kRowsPerInsert);
    std::string sql =
        "INSERT INTO events(batch_id, event_type, session_guid, device_token, created_at, "
        "received_at, record) VALUES";
    std::vector<std::string> types;
    types.reserve(last - first);
    std::vector<Param> params;
    for (std::size_t i = first; i < last; ++i) {
      const EventRecord& record = records[i];
      std::size_t n = params.size();
      sql += (i == first ? "(" : ",(");
      for (std::size_t column = 1; column <= 7; ++column) {
        sql += "$" + std::to_string(n + column) + (column == 7 ? ")" : ",");
      }
      types.push_back(number(record.eventType));
      params.push_back(batchId ? Param(*batchId) : std::nullopt);
      params.push_back(types.back());
      params.push_back(record.sessionGuid ? Param(*record.sessionGuid) : std::nullopt);
      params.push_back(record.deviceToken ? Param(*record.deviceToken) : std::nullopt);
      params.push_back(record.createdAt ? Param(*record.createdAt) : std::nullopt);
      params.push_back(received);
      params.push_back(record.text);
    }
    if (!session.run(sql.c_str(), params).ok()) return false;
  }
  return true;
}

std::optional<std::string> insertBatch(Session& session, std::size_t size, std::int64_t now) {
  Result batch = session.run("INSERT INTO batches(received_at, event_count) VALUES($1, $2) "
                             "RETURNING id",
                             {number(now), number(static_cast<std::int64_t>(size))});
  if (batch.rows() != 1) return std::nullopt;
  return batch.text(0, 0);
}

}  // namespace

PostgresStore::PostgresStore(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}
PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& uri) {
  std::unique_ptr<PostgresStore> store(new PostgresStore(std::make_unique<Pool>(uri)));
  if (!store->migrate()) return nullptr;
  return store;
}

bool PostgresStore::reachable() const { return pool_->up; }

bool PostgresStore::migrate() {
  static constexpr const char* kMigrations[] = {kSchemaV1, kSchemaV2};
  static_assert(std::size(kMigrations) == kSchemaVersion);
  Session session(*pool_);
  if (!session.begin() || !session.run(kMigrationLock).ok() ||
      !session.run("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)").ok()) {
    return false;
  }
  Result current = session.run("SELECT coalesce(max(version), 0) FROM schema_version");
  if (current.rows() != 1) return false;
  const std::int64_t version = current.integer(0, 0);
  if (version > kSchemaVersion) {
    engine::log::error("service database: its schema version " + std::to_string(version) +
                       " is newer than this build's " + std::to_string(kSchemaVersion));
    return false;
  }
  for (std::int64_t next = version; next < kSchemaVersion; ++next) {
    if (!session.run(kMigrations[next]).ok()) return false;
  }
  if (version < kSchemaVersion &&
      !session.run("INSERT INTO schema_version(version) VALUES($1)", {number(kSchemaVersion)})
           .ok()) {
    return false;
  }
  return session.commit();
}

std::optional<std::string> PostgresStore::applicationGuid(std::string_view appId,
                                                          std::int64_t now) {
  Session session(*pool_);
  const char* find = "SELECT guid FROM applications WHERE app_id = $1";
  Result found = session.run(find, {appId});
  if (found.rows() == 1) return found.text(0, 0);
  if (!found.ok()) return std::nullopt;
  std::string guid = newGuid();
  if (guid.empty()) return std::nullopt;
  // Two processes meeting a new application at once make one row; both read it back.
  if (!session
           .run("INSERT INTO applications(guid, app_id, created_at) VALUES($1, $2, $3) "
                "ON CONFLICT (app_id) DO NOTHING",
                {guid, appId, number(now)})
           .ok()) {
    return std::nullopt;
  }
  found = session.run(find, {appId});
  if (found.rows() != 1) return std::nullopt;
  return found.text(0, 0);
}

StoreStatus PostgresStore::addInstallation(const Installation& installation,
                                           std::string_view deviceJson, std::int64_t now) {
  Session session(*pool_);
  if (!session.begin()) return StoreStatus::Failed;
  StoreStatus user = session
                         .run("INSERT INTO users(guid, account, created_at) VALUES($1, 0, $2)",
                              {installation.userGuid, number(now)})
                         .status();
  if (user != StoreStatus::Ok) return user;
  StoreStatus added =
      session
          .run("INSERT INTO installations(guid, device_token, user_guid, application_guid, "
               "device, created_at, updated_at) VALUES($1, $2, $3, $4, $5, $6, $6)",
               {installation.guid, installation.deviceToken, installation.userGuid,
                installation.applicationGuid, deviceJson, number(now)})
          .status();
  if (added != StoreStatus::Ok) return added;
  return session.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus PostgresStore::findInstallation(InstallationKey by, std::string_view key,
                                            Installation& out) {
  static constexpr const char* kWhere[] = {"WHERE guid = $1", "WHERE device_token = $1",
                                            "WHERE user_guid = $1"};
  const char* where = kWhere[static_cast<int>(by)];
  Session session(*pool_);
  Result found = session.run((std::string(kInstallationColumns) + where).c_str(), {key});
  if (!found.ok()) return StoreStatus::Failed;
  if (found.rows() == 0) return StoreStatus::NotFound;
  out = Installation{found.text(0, 0), found.text(0, 1), found.text(0, 2), found.text(0, 3),
                     found.text(0, 4)};
  return StoreStatus::Ok;
}



StoreStatus PostgresStore::updateInstallationDevice(std::string_view guid,
                                                    std::string_view deviceJson,
                                                    std::int64_t now) {
  Session session(*pool_);
  Result update = session.run("UPDATE installations SET device = $1, updated_at = $2 "
                              "WHERE guid = $3",
                              {deviceJson, number(now), guid});
  if (!update.ok()) return StoreStatus::Failed;
  return update.changed() == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

StoreStatus PostgresStore::bindAccount(std::string_view installationGuid,
                                       std::string_view accountGuid) {
  Session session(*pool_);
  Result update = session.run("UPDATE installations SET account_guid = $1 WHERE guid = $2",
                              {accountGuid, installationGuid});
  if (!update.ok()) return StoreStatus::Failed;
  return update.changed() == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

StoreStatus PostgresStore::openTokenClaim(std::string_view installationGuid,
                                          std::int64_t openUntil, std::int64_t now) {
  Session session(*pool_);
  if (!session.run("DELETE FROM token_claims WHERE open_until < $1", {number(now)}).ok()) {
    return StoreStatus::Failed;
  }
  Result open = session.run(
      "INSERT INTO token_claims(installation, open_until) VALUES($1, $2) "
      "ON CONFLICT(installation) DO UPDATE SET open_until = excluded.open_until",
      {installationGuid, number(openUntil)});
  return open.ok() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus PostgresStore::takeTokenClaim(std::string_view installationGuid, std::int64_t now) {
  Session session(*pool_);
  Result take = session.run("DELETE FROM token_claims WHERE installation = $1 AND open_until >= $2",
                            {installationGuid, number(now)});
  if (!take.ok()) return StoreStatus::Failed;
  return take.changed() == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

StoreStatus PostgresStore::signUp(std::string_view newGuid, std::string_view email,
                                  const std::optional<std::string>& firstname,
                                  const std::optional<std::string>& lastname,
                                  std::string_view code, std::int64_t codeExpiresAt,
                                  std::int64_t now, std::string& guidOut) {
  StoreStatus status =
      trySignUp(newGuid, email, firstname, lastname, code, codeExpiresAt, now, guidOut);
  // Another process made the same e-mail's account between our look-up and our insert: a
  // second try finds it and renews its code, as a sign-up of a pending account does.
  if (status == StoreStatus::Conflict && guidOut == newGuid) {
    status = trySignUp(newGuid, email, firstname, lastname, code, codeExpiresAt, now, guidOut);
  }
  return status;
}

StoreStatus PostgresStore::trySignUp(std::string_view newGuid, std::string_view email,
                                     const std::optional<std::string>& firstname,
                                     const std::optional<std::string>& lastname,
                                     std::string_view code, std::int64_t codeExpiresAt,
                                     std::int64_t now, std::string& guidOut) {
  Session session(*pool_);
  if (!session.begin()) return StoreStatus::Failed;
  Result found = session.run("SELECT guid, confirmed FROM users "
                             "WHERE lower(email) = lower($1) AND account = 1 FOR UPDATE",
                             {email});
  if (!found.ok()) return StoreStatus::Failed;
  auto optional = [](const std::optional<std::string>& text) {
    return text ? Param(*text) : std::nullopt;
  };
  if (found.rows() == 1) {
    guidOut.clear();
    if (found.integer(0, 1) != 0) return StoreStatus::Conflict;
    guidOut = found.text(0, 0);
    if (!session
             .run("UPDATE users SET code_hash = $1, code_expires_at = $2, code_attempts = 0, "
                  "firstname = COALESCE($3, firstname), lastname = COALESCE($4, lastname) "
                  "WHERE guid = $5",
                  {confirmationCodeHash(guidOut, code), number(codeExpiresAt),
                   optional(firstname), optional(lastname), guidOut})
             .ok()) {
      return StoreStatus::Failed;
    }
  } else {
    guidOut = std::string(newGuid);
    StoreStatus inserted =
        session
            .run("INSERT INTO users(guid, account, email, firstname, lastname, code_hash, "
                 "code_expires_at, created_at) VALUES($1, 1, $2, $3, $4, $5, $6, $7)",
                 {guidOut, email, optional(firstname), optional(lastname),
                  confirmationCodeHash(guidOut, code), number(codeExpiresAt), number(now)})
            .status();
    if (inserted != StoreStatus::Ok) return inserted;
  }
  return session.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

ConfirmOutcome PostgresStore::confirmSignUp(std::string_view email, std::string_view code,
                                            std::int64_t now, int maxAttempts,
                                            std::string& guidOut) {
  Session session(*pool_);
  if (!session.begin()) return ConfirmOutcome::Failed;
  // The row lock makes a try on another process wait until this one is counted.
  Result found = session.run("SELECT guid, confirmed, code_hash, code_expires_at, code_attempts "
                             "FROM users WHERE lower(email) = lower($1) AND account = 1 "
                             "FOR UPDATE",
                             {email});
  if (!found.ok()) return ConfirmOutcome::Failed;
  if (found.rows() == 0) return ConfirmOutcome::UnknownUser;
  const PendingCode pending{found.text(0, 0), found.integer(0, 1) != 0, found.optionalText(0, 2),
                            found.integer(0, 3), found.integer(0, 4)};
  guidOut = pending.guid;
  const ConfirmOutcome outcome = judgeConfirmation(pending, code, now, maxAttempts);
  if (outcome == ConfirmOutcome::WrongCode) {
    Result miss = session.run("UPDATE users SET code_attempts = code_attempts + 1 "
                              "WHERE guid = $1 RETURNING code_attempts",
                              {guidOut});
    if (miss.rows() != 1 || !session.commit()) return ConfirmOutcome::Failed;
    return outcome;
  }
  if (outcome != ConfirmOutcome::Confirmed) return outcome;
  if (!session
           .run("UPDATE users SET confirmed = 1, code_hash = NULL, code_expires_at = NULL "
                "WHERE guid = $1",
                {guidOut})
           .ok() ||
      !session.commit()) {
    return ConfirmOutcome::Failed;
  }
  return ConfirmOutcome::Confirmed;
}

SetPasswordOutcome PostgresStore::setPassword(std::string_view guid,
                                              std::string_view passwordHash) {
  Session session(*pool_);
  if (!session.begin()) return SetPasswordOutcome::Failed;
  Result found = session.run("SELECT confirmed, password_hash IS NOT NULL FROM users "
                             "WHERE guid = $1 AND account = 1 FOR UPDATE",
                             {guid});
  if (!found.ok()) return SetPasswordOutcome::Failed;
  if (found.rows() == 0) return SetPasswordOutcome::UnknownUser;
  if (found.integer(0, 0) == 0) return SetPasswordOutcome::NotConfirmed;
  if (found.text(0, 1) == "t") return SetPasswordOutcome::AlreadySet;
  if (!session.run("UPDATE users SET password_hash = $1 WHERE guid = $2", {passwordHash, guid})
           .ok() ||
      !session.commit()) {
    return SetPasswordOutcome::Failed;
  }
  return SetPasswordOutcome::Set;
}

StoreStatus PostgresStore::findUser(UserKey by, std::string_view key, User& out) {
  static constexpr const char* kWhere[] = {"WHERE guid = $1",
                                            "WHERE lower(email) = lower($1) AND account = 1"};
  const char* where = kWhere[static_cast<int>(by)];
  Session session(*pool_);
  Result found = session.run((std::string(kUserColumns) + where).c_str(), {key});
  if (!found.ok()) return StoreStatus::Failed;
  if (found.rows() == 0) return StoreStatus::NotFound;
  out.guid = found.text(0, 0);
  out.account = found.integer(0, 1) != 0;
  out.email = found.text(0, 2);
  out.firstname = found.optionalText(0, 3);
  out.lastname = found.optionalText(0, 4);
  out.confirmed = found.integer(0, 5) != 0;
  out.passwordHash = found.text(0, 6);
  return StoreStatus::Ok;
}


StoreStatus PostgresStore::addEvents(const std::vector<EventRecord>& records, bool asBatch,
                                     std::int64_t now) {
  Session session(*pool_);
  if (!session.begin()) return StoreStatus::Failed;
  std::optional<std::string> batchId;
  if (asBatch) {
    batchId = insertBatch(session, records.size(), now);
    if (!batchId) return StoreStatus::Failed;
  }
  if (!insertEvents(session, records, batchId, now)) return StoreStatus::Failed;
  return session.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus PostgresStore::addBatch(const BatchKey& key, const std::vector<EventRecord>& records,
                                    std::int64_t now) {
  Session session(*pool_);
  if (!session.begin()) return StoreStatus::Failed;
  if (!session.run("DELETE FROM batch_keys WHERE received_at < $1",
                   {number(now - kBatchKeyRetentionSeconds)})
           .ok()) {
    return StoreStatus::Failed;
  }
  // A copy in flight on another process waits here for that one's commit, then conflicts.
  StoreStatus remembered =
      session
          .run("INSERT INTO batch_keys(installation, digest, received_at) VALUES($1, $2, $3)",
               {key.installation, key.digest, number(now)})
          .status();
  if (remembered != StoreStatus::Ok) return remembered;
  const auto batchId = insertBatch(session, records.size(), now);
  if (!batchId || !insertEvents(session, records, batchId, now)) return StoreStatus::Failed;
  return session.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus PostgresStore::addBanner(int place, const Banner& banner) {
  Session session(*pool_);
  return session
                 .run("INSERT INTO banners(place, title, image_url, link) VALUES($1, $2, $3, $4)",
                      {number(place), banner.title, banner.imageUrl, banner.link})
                 .ok()
             ? StoreStatus::Ok
             : StoreStatus::Failed;
}

StoreStatus PostgresStore::banners(int place, std::vector<Banner>& out) {
  Session session(*pool_);
  Result found = session.run("SELECT title, image_url, link FROM banners WHERE place = $1 "
                             "ORDER BY id",
                             {number(place)});
  out.clear();
  for (int row = 0; row < found.rows(); ++row) {
    out.push_back(Banner{found.text(row, 0), found.text(row, 1), found.text(row, 2)});
  }
  return found.ok() ? StoreStatus::Ok : StoreStatus::Failed;
}

std::size_t PostgresStore::count(const char* sql) {
  Session session(*pool_);
  Result counted = session.run(sql);
  return counted.rows() == 1 ? static_cast<std::size_t>(counted.integer(0, 0)) : 0;
}

std::size_t PostgresStore::eventCount() { return count("SELECT count(*) FROM events"); }
std::size_t PostgresStore::batchCount() { return count("SELECT count(*) FROM batches"); }
std::size_t PostgresStore::batchKeyCount() { return count("SELECT count(*) FROM batch_keys"); }
std::size_t PostgresStore::installationCount() {
  return count("SELECT count(*) FROM installations");
}
std::size_t PostgresStore::accountCount() {
  return count("SELECT count(*) FROM users WHERE account = 1");
}

std::vector<std::string> PostgresStore::eventTexts() {
  Session session(*pool_);
  Result found = session.run("SELECT record FROM events ORDER BY id");
  std::vector<std::string> texts;
  for (int row = 0; row < found.rows(); ++row) texts.push_back(found.text(row, 0));
  return texts;
}

}  // namespace service
