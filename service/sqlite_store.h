#pragma once
// The store in one SQLite file, the embedded default: one connection, every call serialized by
// a mutex and written in a "BEGIN IMMEDIATE" transaction, so two processes on one file would
// also wait for each other's writes rather than interleave them. A file database runs in WAL
// mode.

#include <memory>
#include <mutex>
#include <string>

#include "service/store.h"

struct sqlite3;

namespace service {

class SqliteStore final : public Store {
 public:
  // `path` is a file, or ":memory:". nullptr, with an error line, when SQLite cannot open it
  // or set it up.
  static std::unique_ptr<SqliteStore> open(const std::string& path);
  ~SqliteStore() override;

  std::optional<std::string> applicationGuid(std::string_view appId, std::int64_t now) override;
  StoreStatus addInstallation(const Installation& installation, std::string_view deviceJson,
                              std::int64_t now) override;
  StoreStatus updateInstallationDevice(std::string_view guid, std::string_view deviceJson,
                                       std::int64_t now) override;
  StoreStatus bindAccount(std::string_view installationGuid,
                          std::string_view accountGuid) override;
  StoreStatus openTokenClaim(std::string_view installationGuid, std::int64_t openUntil,
                             std::int64_t now) override;
  StoreStatus takeTokenClaim(std::string_view installationGuid, std::int64_t now) override;
  StoreStatus signUp(std::string_view newGuid, std::string_view email,
                     const std::optional<std::string>& firstname,
                     const std::optional<std::string>& lastname, std::string_view code,
                     std::int64_t codeExpiresAt, std::int64_t now, std::string& guidOut) override;
  ConfirmOutcome confirmSignUp(std::string_view email, std::string_view code, std::int64_t now,
                               int maxAttempts, std::string& guidOut) override;
  SetPasswordOutcome setPassword(std::string_view guid, std::string_view passwordHash) override;
  StoreStatus addEvents(const std::vector<EventRecord>& records, bool asBatch,
                        std::int64_t now) override;
  StoreStatus addBatch(const BatchKey& key, const std::vector<EventRecord>& records,
                       std::int64_t now) override;
  std::size_t batchKeyCount() override;
  StoreStatus addBanner(int place, const Banner& banner) override;
  StoreStatus banners(int place, std::vector<Banner>& out) override;
  std::size_t eventCount() override;
  std::size_t batchCount() override;
  std::size_t installationCount() override;
  std::size_t accountCount() override;
  std::vector<std::string> eventTexts() override;

 protected:
  StoreStatus findInstallation(InstallationKey by, std::string_view key,
                               Installation& out) override;
  StoreStatus findUser(UserKey by, std::string_view key, User& out) override;

 private:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  bool migrate();
  std::size_t count(const char* sql);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace service
