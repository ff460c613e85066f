#pragma once
// The service's data in SQLite: applications, installations, users, events and banners. One
// connection, every call serialized by a mutex, so any thread may call; statements are
// prepared with bound parameters only. Operations whose checks and writes must not interleave
// (sign-up, confirmation, setting a password) run whole inside one call.
//
// Failures of SQLite itself are written to the log once per failure (with SQLite's message) and
// come back as StoreStatus::Failed; nothing is retried.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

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

class Store {
 public:
  // Opens or creates the database at `path` (":memory:" for one that lives as long as the
  // store) and makes the tables. A file database runs in WAL mode. nullptr, with an error line,
  // when SQLite cannot open or set it up.
  static std::unique_ptr<Store> open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The GUID of the application with package identifier `appId`, made on first sight.
  std::optional<std::string> applicationGuid(std::string_view appId, std::int64_t now);

  // A new installation with its anonymous user. Conflict when the GUID or token exist.
  StoreStatus addInstallation(const Installation& installation, std::string_view deviceJson,
                              std::int64_t now);
  StoreStatus installationByGuid(std::string_view guid, Installation& out);
  StoreStatus installationByToken(std::string_view deviceToken, Installation& out);
  // The installation whose anonymous user is `userGuid`.
  StoreStatus installationByUser(std::string_view userGuid, Installation& out);
  StoreStatus updateInstallationDevice(std::string_view guid, std::string_view deviceJson,
                                       std::int64_t now);
  StoreStatus bindAccount(std::string_view installationGuid, std::string_view accountGuid);

  // Sign-up of `email` (matched without regard to case). A new account gets `newGuid`; an
  // account still waiting for confirmation keeps its GUID, gets the new code (the old one stops
  // working, the attempt count restarts) and takes names that are given. Conflict when a
  // confirmed account has that e-mail. `guidOut` is the account's GUID on Ok.
  StoreStatus signUp(std::string_view newGuid, std::string_view email,
                     const std::optional<std::string>& firstname,
                     const std::optional<std::string>& lastname, std::string_view code,
                     std::int64_t codeExpiresAt, std::int64_t now, std::string& guidOut);
  // Checks `code` for the pending account of `email`; at most `maxAttempts` wrong codes.
  ConfirmOutcome confirmSignUp(std::string_view email, std::string_view code, std::int64_t now,
                               int maxAttempts, std::string& guidOut);
  // Stores the first password of a confirmed account; a password is set once only.
  SetPasswordOutcome setPassword(std::string_view guid, std::string_view passwordHash);
  StoreStatus userByGuid(std::string_view guid, User& out);
  StoreStatus userByEmail(std::string_view email, User& out);

  // Stores the records in one transaction, as one batch when `asBatch` (all or none).
  StoreStatus addEvents(const std::vector<EventRecord>& records, bool asBatch, std::int64_t now);
  // Stores a batch (all or none) unless one with the same key was stored within the last
  // kBatchKeyRetentionSeconds: then nothing is stored and the answer is Conflict. The check and
  // the write are one transaction, so two copies arriving at once store one. Keys older than the
  // retention are dropped as batches arrive; a client sends a kept batch again within minutes,
  // so only a copy held back for longer than that could be stored twice.
  StoreStatus addBatch(const BatchKey& key, const std::vector<EventRecord>& records,
                       std::int64_t now);
  static constexpr std::int64_t kBatchKeyRetentionSeconds = 30 * 24 * 60 * 60;
  // Batch keys kept at the moment.
  std::size_t batchKeyCount();

  StoreStatus addBanner(int place, const Banner& banner);
  StoreStatus banners(int place, std::vector<Banner>& out);

  // Counts for tests and operators; 0 when the query fails.
  std::size_t eventCount();
  std::size_t batchCount();
  std::size_t installationCount();
  std::size_t accountCount();
  // The JSON texts of the stored events, oldest first.
  std::vector<std::string> eventTexts();

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  std::size_t count(const char* sql);
  StoreStatus findInstallation(const char* sql, std::string_view key, Installation& out);
  StoreStatus findUser(const char* sql, std::string_view key, User& out);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace service
