/*
 * Turns the text that names a database into an open store, and holds the confirmation-code rules
 * that need no database. Store::open parses the location first, then hands its target to the
 * PostgreSQL or the SQLite store. A try at a code is hashed with the account's GUID and compared
 * with the pending hash, so that hash must come from confirmationCodeHash with the same GUID.
 */
#include "service/store.h"

#include <libpq-fe.h>

#include "engine/log.h"
#include "service/password_hash.h"
#include "service/postgres_store.h"
#include "service/sqlite_store.h"

namespace service {

std::optional<DatabaseLocation> parseDatabaseLocation(std::string_view text,
                                                      std::string& problem) {
  using Kind = DatabaseLocation::Kind;
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    // libpq's own reading, so what is accepted here is what it will connect with; its message
    // names the fault and not the password.
    char* error = nullptr;
    // Only parses: no connection is made, and the options are freed unused below.
    PQconninfoOption* options = PQconninfoParse(std::string(text).c_str(), &error);
    if (!options) {
      // libpq leaves `error` null when it runs out of memory. Its messages end in a newline,
      // trimmed to keep `problem` on one line.
      std::string reason = error ? error : "out of memory";
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
      problem = "bad PostgreSQL connection URI: " + reason;
      PQfreemem(error);
      return std::nullopt;
    }
    PQconninfoFree(options);
    return DatabaseLocation{Kind::Postgresql, std::string(text)};
  }
  std::string_view path = text;
  if (text.starts_with("sqlite:")) {
    // Drops the 7 characters of "sqlite:", so "sqlite::memory:" becomes ":memory:".
    path.remove_prefix(7);
  } else if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
    problem = "unknown database kind \"" + std::string(text.substr(0, scheme)) +
              "\": use sqlite:PATH or postgresql://...";
    return std::nullopt;
  }
  // Reached by empty text and by a bare "sqlite:".
  if (path.empty()) {
    problem = "no database given: use sqlite:PATH or postgresql://...";
    return std::nullopt;
  }
  return DatabaseLocation{Kind::Sqlite, std::string(path)};
}

std::string confirmationCodeHash(std::string_view guid, std::string_view code) {
  return sha256Hex(std::string(guid) + ":" + std::string(code));
}

ConfirmOutcome judgeConfirmation(const PendingCode& pending, std::string_view code,
                                 std::int64_t now, int maxAttempts) {
  // Goes first because a used code has no hash and would otherwise come out as NoCodeLeft.
  if (pending.confirmed) return ConfirmOutcome::AlreadyConfirmed;
  // A code still works in the second it expires. With `maxAttempts` 5, a try is judged at 4
  // earlier attempts and refused at 5, even with the right code.
  if (!pending.codeHash || pending.expiresAt < now || pending.attempts >= maxAttempts)
    return ConfirmOutcome::NoCodeLeft;
  // Both sides are hex digests of equal length, so a plain comparison leaks nothing useful.
  return confirmationCodeHash(pending.guid, code) == *pending.codeHash ? ConfirmOutcome::Confirmed
                                                                       : ConfirmOutcome::WrongCode;
}

std::unique_ptr<Store> Store::open(const std::string& location) {
  std::string problem;
  auto parsed = parseDatabaseLocation(location, problem);
  if (!parsed) {
    engine::log::error("service database: " + problem);
    return nullptr;
  }
  if (parsed->kind == DatabaseLocation::Kind::Postgresql) {
    return PostgresStore::open(parsed->target);
  }
  return SqliteStore::open(parsed->target);
}

}  // namespace service
