#pragma once
// The service's data: applications, installations, users, events and banners, in SQLite (one
// file, the embedded default: service/sqlite_store.h) or in PostgreSQL (a server that several
// service processes share: service/postgres_store.h). Both keep the same tables and meanings:
// every call is one transaction, any thread may call, statements take bound parameters only,
// unique constraints do the deduplication, and operations whose checks and writes must not
// interleave (sign-up, confirmation, setting a password, a batch) run whole inside one call
// with the rows they read locked, so they hold across processes too.
//
// Failures of the database are written to the log (with its message) and come back as
// StoreStatus::Failed (or the outcome's Failed) and are not retried. reachable() tells a lost
// server apart from a failed statement.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

enum class StoreStatus { Ok, NotFound, Conflict, Failed };

struct Installation {
  std::string guid;
  std::string deviceToken;
  std::string userGuid;         // the installation's own (anonymous) user
  std::string applicationGuid;
  std::string accountGuid;      // the account signed in on it; empty until a sign-in
};

struct User {
  std::string guid;
  bool account = false;  // made by sign-up; false for an installation's anonymous user
  std::string email;     // empty for anonymous users
  std::optional<std::string> firstname;
  std::optional<std::string> lastname;
  bool confirmed = false;
  std::string passwordHash;  // the stored PBKDF2 form; empty until set
};

struct EventRecord {
  std::int64_t eventType = 0;
  std::optional<std::string> sessionGuid;
  std::optional<std::string> deviceToken;
  std::optional<std::string> createdAt;
  std::string text;  // the record's JSON text, members in the order received
};

// What makes two uploads the same batch: the installation it comes from (its first record's
// "installationGuid"; empty for a batch sent before a registration) and the SHA-256 of its body
// bytes, in hexadecimal.
struct BatchKey {
  std::string installation;
  std::string digest;
};

struct Banner {
  std::string title;
  std::string imageUrl;
  std::string link;
};

enum class ConfirmOutcome {
  Confirmed,
  UnknownUser,       // no account with that e-mail
  AlreadyConfirmed,
  WrongCode,         // counts as one attempt
  NoCodeLeft,        // expired, or too many wrong attempts: a new sign-up sends a new code
  Failed,
};

enum class SetPasswordOutcome { Set, UnknownUser, NotConfirmed, AlreadySet, Failed };

// Where the data lives, as `zarvex-service --db` takes it: "sqlite:PATH" (":memory:" for a
// database that lives as long as the store), "postgresql://..." or "postgres://..." (a libpq
// connection URI), or a bare PATH, taken as SQLite.
struct DatabaseLocation {
  enum class Kind { Sqlite, Postgresql };
  Kind kind = Kind::Sqlite;
  std::string target;  // the SQLite path, or the whole connection URI
};

// nullopt, with `problem` saying why in one line (never echoing a password), when `text` names
// no database that could be opened: empty, another scheme, an empty path or a URI libpq cannot
// read.
std::optional<DatabaseLocation> parseDatabaseLocation(std::string_view text, std::string& problem);

// The stored form of a confirmation code: salting with the account's GUID keeps equal codes of
// two accounts apart.
std::string confirmationCodeHash(std::string_view guid, std::string_view code);

// A pending account's code as its row holds it, read (and locked) before a try is judged.
struct PendingCode {
  std::string guid;
  bool confirmed = false;
  std::optional<std::string> codeHash;  // none once used or never sent
  std::int64_t expiresAt = 0;
  std::int64_t attempts = 0;
};

// What trying `code` on `pending` comes to, the one rule both stores keep: AlreadyConfirmed,
// NoCodeLeft (none, expired, or `maxAttempts` wrong tries already), WrongCode (the store then
// counts the try) or Confirmed (the store then marks the account).
ConfirmOutcome judgeConfirmation(const PendingCode& pending, std::string_view code,
                                 std::int64_t now, int maxAttempts);

class Store {
 public:
  // Opens the database `location` names (see parseDatabaseLocation), then makes or migrates
  // its tables to this build's version. nullptr, with an error line, when it cannot.
  static std::unique_ptr<Store> open(const std::string& location);
  virtual ~Store() = default;
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The schema version this build makes and reads; the database's own is in its
  // "schema_version" table.
  static constexpr int kSchemaVersion = 2;

  // False while the database server cannot be reached (its requests answer 503); the store
  // connects again by itself at the next call. Always true for an embedded database.
  virtual bool reachable() const { return true; }

  // The GUID of the application with package identifier `appId`, made on first sight.
  virtual std::optional<std::string> applicationGuid(std::string_view appId, std::int64_t now) = 0;

  // A new installation with its anonymous user. Conflict when the GUID or token exist.
  virtual StoreStatus addInstallation(const Installation& installation,
                                      std::string_view deviceJson, std::int64_t now) = 0;
  StoreStatus installationByGuid(std::string_view guid, Installation& out) {
    return findInstallation(InstallationKey::Guid, guid, out);
  }
  StoreStatus installationByToken(std::string_view deviceToken, Installation& out) {
    return findInstallation(InstallationKey::DeviceToken, deviceToken, out);
  }
  // The installation whose anonymous user is `userGuid`.
  StoreStatus installationByUser(std::string_view userGuid, Installation& out) {
    return findInstallation(InstallationKey::UserGuid, userGuid, out);
  }
  virtual StoreStatus updateInstallationDevice(std::string_view guid, std::string_view deviceJson,
                                               std::int64_t now) = 0;
  virtual StoreStatus bindAccount(std::string_view installationGuid,
                                  std::string_view accountGuid) = 0;
  // The window in which an installation's device token may be fetched without proof, kept in
  // the database so that the fetch may reach another process than the registration did: opened
  // (or moved) until `openUntil`, and taken at most once, atomically, while `now` is within it
  // (NotFound otherwise). Claims past their time are dropped as new ones open.
  virtual StoreStatus openTokenClaim(std::string_view installationGuid, std::int64_t openUntil,
                                     std::int64_t now) = 0;
  virtual StoreStatus takeTokenClaim(std::string_view installationGuid, std::int64_t now) = 0;

  // Sign-up of `email` (matched without regard to ASCII case). A new account gets `newGuid`; an
  // account still waiting for confirmation keeps its GUID, gets the new code (the old one stops
  // working, the attempt count restarts) and takes names that are given. Conflict when a
  // confirmed account has that e-mail. `guidOut` is the account's GUID on Ok.
  virtual StoreStatus signUp(std::string_view newGuid, std::string_view email,
                             const std::optional<std::string>& firstname,
                             const std::optional<std::string>& lastname, std::string_view code,
                             std::int64_t codeExpiresAt, std::int64_t now,
                             std::string& guidOut) = 0;
  // Checks `code` for the pending account of `email`; at most `maxAttempts` wrong codes, counted
  // wherever they were tried.
  virtual ConfirmOutcome confirmSignUp(std::string_view email, std::string_view code,
                                       std::int64_t now, int maxAttempts,
                                       std::string& guidOut) = 0;
  // Stores the first password of a confirmed account; a password is set once only.
  virtual SetPasswordOutcome setPassword(std::string_view guid,
                                         std::string_view passwordHash) = 0;
  StoreStatus userByGuid(std::string_view guid, User& out) {
    return findUser(UserKey::Guid, guid, out);
  }
  // The account (not an anonymous user) with that e-mail, matched without regard to ASCII case.
  StoreStatus userByEmail(std::string_view email, User& out) {
    return findUser(UserKey::AccountEmail, email, out);
  }

  // Stores the records in one transaction, as one batch when `asBatch` (all or none).
  virtual StoreStatus addEvents(const std::vector<EventRecord>& records, bool asBatch,
                                std::int64_t now) = 0;
  // Stores a batch (all or none) unless one with the same key was stored within the last
  // kBatchKeyRetentionSeconds: then nothing is stored and the answer is Conflict. The key's
  // unique constraint and the write are one transaction, so two copies arriving at once (on
  // one process or two) store one. Keys older than the retention are dropped as batches
  // arrive; a client sends a kept batch again within minutes, so only a copy held back for
  // longer than that could be stored twice.
  virtual StoreStatus addBatch(const BatchKey& key, const std::vector<EventRecord>& records,
                               std::int64_t now) = 0;
  static constexpr std::int64_t kBatchKeyRetentionSeconds = 30 * 24 * 60 * 60;
  // Batch keys kept at the moment.
  virtual std::size_t batchKeyCount() = 0;

  virtual StoreStatus addBanner(int place, const Banner& banner) = 0;
  virtual StoreStatus banners(int place, std::vector<Banner>& out) = 0;

  // Counts for tests and operators; 0 when the query fails.
  virtual std::size_t eventCount() = 0;
  virtual std::size_t batchCount() = 0;
  virtual std::size_t installationCount() = 0;
  virtual std::size_t accountCount() = 0;
  // The JSON texts of the stored events, oldest first.
  virtual std::vector<std::string> eventTexts() = 0;

 protected:
  // The columns the look-ups above go by, in this order in each store's statements.
  enum class InstallationKey { Guid, DeviceToken, UserGuid };
  enum class UserKey { Guid, AccountEmail };
  virtual StoreStatus findInstallation(InstallationKey by, std::string_view key,
                                       Installation& out) = 0;
  virtual StoreStatus findUser(UserKey by, std::string_view key, User& out) = 0;
};

}  // namespace service
