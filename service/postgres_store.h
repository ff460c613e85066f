#pragma once
// The store on a PostgreSQL server (libpq), for a deployment where several service processes
// share one database. Each call borrows one of a few connections of its own, runs as one
// transaction and locks the rows it reads before it writes them ("SELECT ... FOR UPDATE"), so
// checks and writes of two processes never interleave; the unique constraints do the
// deduplication, as in SQLite.
//
// A lost server makes the calls fail (reachable() turns false, logged once); the next call
// connects again, so a restarted server is taken back without a restart of the service. A
// connection found dead at a call's first statement ("BEGIN" or a read, so nothing was done)
// is replaced and the statement sent again, so a restart between requests costs none of them.

#include <memory>
#include <string>

#include "service/store.h"

namespace service {

class PostgresStore final : public Store {
 public:
  // Connections kept per store, at most; a request waits for a free one.
  static constexpr std::size_t kConnections = 4;

  // `uri` is a libpq connection URI. Connects once and makes or migrates the tables (processes
  // starting together take turns on an advisory lock). nullptr, with an error line that names
  // no password, when the server cannot be reached or the schema cannot be set up.
  static std::unique_ptr<PostgresStore> open(const std::string& uri);
  ~PostgresStore() override;

  bool reachable() const override;

  struct Pool;  // the connections; defined with the store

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
  explicit PostgresStore(std::unique_ptr<Pool> pool);
  bool migrate();
  std::size_t count(const char* sql);
  StoreStatus trySignUp(std::string_view newGuid, std::string_view email,
                        const std::optional<std::string>& firstname,
                        const std::optional<std::string>& lastname, std::string_view code,
                        std::int64_t codeExpiresAt, std::int64_t now, std::string& guidOut);

  std::unique_ptr<Pool> pool_;
};

}  // namespace service
