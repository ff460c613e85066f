/*
 * Keeps typed key/value preferences in one SQLite table, reached through five statements compiled
 * at open and reused until close. A read-write open checks the file, sets the journaling and
 * creates the table before compiling them; a failure says whether the file is damaged, and
 * openReplacingDamaged() then sets it aside and starts anew. Getters fall back to the caller's
 * default when the store is closed, the key is absent or the type differs, while writes answer
 * with a status. The getters share one statement, so StatementUse resets it as each of them
 * returns.
 */
#include "engine/prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>

#include "engine/log.h"

namespace engine {

namespace {

// The type word is stored beside the value and decides which getter answers. The CHECK limits that
// word but does not tie the value's storage class to it, so the getters test both.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'float', 'string')),"
    // No declared type, so each value keeps the storage class it was written with.
    " value NOT NULL"
    ") WITHOUT ROWID";

constexpr const char* kHas = "SELECT 1 FROM prefs WHERE key = ?1";
constexpr const char* kGet = "SELECT type, value FROM prefs WHERE key = ?1";
// Writing an existing key replaces its type along with its value: after setInt("a", 1) and
// setString("a", "x"), getInt("a", 5) gives 5.
constexpr const char* kSet =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kRemove = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kRemoveAll = "DELETE FROM prefs";

constexpr std::string_view kClosed = "the preference store is closed";

// Leaves a shared statement ready for its next use, whichever way the caller leaves.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    // A reset ends the read that a stepped SELECT holds open, but it keeps the bindings. They are
    // cleared separately because they point into the caller's text, which may be gone by the next
    // use.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  // A copy would reset the statement a second time, possibly while another use is reading its row.
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// An empty view may carry a null pointer, which SQLite would bind as NULL rather than "".
int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must outlive the
  // step. The callers here bind and step before they return, while their arguments still live.
  return sqlite3_bind_text(statement, index, text.data() ? text.data() : "",
                           static_cast<int>(text.size()), SQLITE_STATIC);
}

int runScript(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Codes that say the file itself is bad, as opposed to the folder, a lock or the disk.
bool damageCode(int rc) {
  // The connection reports extended codes, which hold the primary code in the low byte: 779
  // (SQLITE_CORRUPT_INDEX) & 0xff is 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The first problem SQLite's quick check finds, or empty when there is none. A check that
// cannot run on a damaged file reports that as the problem.
std::string quickCheckProblem(sqlite3* db, int& rc) {
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
  // The failing code stays in `rc`, so the caller can tell damage from, say, a locked file, which
  // must not be set aside.
  if (rc != SQLITE_OK) return sqlite3_errmsg(db);
  rc = sqlite3_step(check);
  std::string problem;
  // A row means the check itself ran, so `rc` becomes SQLITE_OK whatever the row says. A problem
  // returned together with SQLITE_OK is therefore a finding about the file's content.
  if (rc == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(check, 0);
    problem = text ? reinterpret_cast<const char*>(text) : "";
    if (problem == "ok") problem.clear();
    rc = SQLITE_OK;
  } else {
    problem = sqlite3_errmsg(db);
  }
  sqlite3_finalize(check);
  return problem;
}

// What is wrong with a "prefs" table some other program made, or empty when there is none or
// it has the columns of ours.
std::string foreignShape(sqlite3* db, int& rc) {
  sqlite3_stmt* info = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &info, nullptr);
  if (rc != SQLITE_OK) return sqlite3_errmsg(db);
  std::string columns;
  while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
    const auto* name = sqlite3_column_text(info, 1);
    if (!columns.empty()) columns += ", ";
    columns += name ? reinterpret_cast<const char*>(name) : "";
  }
  // The message is copied before finalizing, since it belongs to the connection and later calls
  // may overwrite it.
  const std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(info);
  if (!error.empty()) return error;
  rc = SQLITE_OK;
  // No columns means a store whose table is still to be created. Otherwise names and order must
  // match exactly; column types and constraints are not compared.
  if (columns.empty() || columns == "key, type, value") return {};
  return "its \"prefs\" table has the columns " + columns;
}

}  // namespace

PrefsStatus PrefsStatus::failure(std::string error) {
  PrefsStatus status;
  status.failed_ = true;
  // A failed status always carries some text, even when the caller had none to give.
  status.error_ = error.empty() ? std::string("unknown preference store error") : std::move(error);
  return status;
}

// Each stage that fails leaves through `fail`, which releases what has been opened so far. A
// read-only open creates no file and skips the checks, the journal mode and the schema; it goes
// straight to compiling the statements.
PrefsOpenResult Prefs::open(const std::string& path, PrefsAccess access) {
  if (path.empty()) return {std::nullopt, "the preference store needs a file path", false, {}};

  sqlite3* db = nullptr;
  const int flags = access == PrefsAccess::ReadOnly ? SQLITE_OPEN_READONLY
                                                    : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  Statements statements;
  // Usable at any stage: statements not yet compiled are null, and SQLite ignores null in both
  // finalize and close. The error arrives as a std::string, so a message taken from the connection
  // is copied before the connection closes.
  auto fail = [&](std::string error, bool damaged = false) {
    for (sqlite3_stmt* s :
         {statements.has, statements.get, statements.set, statements.remove, statements.removeAll})
      sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return PrefsOpenResult{std::nullopt, std::move(error), damaged, {}};
  };

  if (access == PrefsAccess::ReadWrite && path != ":memory:" && !path.starts_with("file:")) {
    // Owner-only before SQLite opens it: its log and index files take the store's mode, and a
    // store an older build made readable to all is narrowed too. A file that cannot be made is
    // left for SQLite to report in its own words.
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
      // The mode given to open() applies just to a file it creates; an existing file keeps its own
      // until this call narrows it.
      const bool narrowed = ::fchmod(fd, 0600) == 0;
      ::close(fd);
      if (!narrowed) return fail(path + ": cannot be made owner-only: " + std::strerror(errno));
    }
  }
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // SQLite usually hands back a connection even when opening fails, and it has to be closed. It is
  // null when none could be allocated, and then the text comes from the code alone.
  if (rc != SQLITE_OK) return fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(db, 1);

  if (access == PrefsAccess::ReadWrite) {
    // Checked before anything is written, so a damaged file is kept aside as it was found.
    int checked = SQLITE_OK;
    // Damage is either a finding of a check that ran or a damage code from one that could not.
    // Other failures, such as a lock, leave the flag false and the file in place.
    if (std::string problem = quickCheckProblem(db, checked); !problem.empty())
      return fail(problem, checked == SQLITE_OK || damageCode(checked));
    // A table of another shape counts as damage as well, so openReplacingDamaged() keeps that file
    // aside and does not write into it.
    if (std::string problem = foreignShape(db, checked); !problem.empty())
      return fail(problem, checked == SQLITE_OK || damageCode(checked));
    // The journal mode answers with the mode now in force; a file system without shared
    // memory would leave the rollback journal, which is not what the durability notes promise.
    sqlite3_stmt* mode = nullptr;
    int prepared = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
    if (prepared != SQLITE_OK) return fail(sqlite3_errmsg(db), damageCode(prepared));
    const int step = sqlite3_step(mode);
    const auto* text = step == SQLITE_ROW ? sqlite3_column_text(mode, 0) : nullptr;
    const std::string journal = text ? reinterpret_cast<const char*>(text) : "";
    const std::string stepError = step == SQLITE_ROW ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(mode);
    if (!stepError.empty()) return fail(stepError, damageCode(step));
    // An in-memory database cannot use WAL and answers "memory", which is accepted because it has
    // no file to protect.
    if (journal != "wal" && journal != "memory")
      return fail("the preference store cannot use WAL journaling (journal mode is " + journal +
                  ")");
    // Under WAL, FULL syncs the log at each commit, so a write that reported success outlasts a
    // power loss. The schema statement changes nothing when the table already exists.
    for (const char* script : {"PRAGMA synchronous=FULL", kSchema}) {
      if (int rc = runScript(db, script); rc != SQLITE_OK)
        return fail(sqlite3_errmsg(db), damageCode(rc));
    }
  }

  // The writing statements compile on a read-only connection too; there it is the step in write()
  // that fails and returns the error.
  for (auto [sql, target] :
       {std::pair{kHas, &statements.has}, std::pair{kGet, &statements.get},
        std::pair{kSet, &statements.set}, std::pair{kRemove, &statements.remove},
        std::pair{kRemoveAll, &statements.removeAll}}) {
    // Our own statements fail to compile only against a "prefs" table of another shape.
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr);
    if (rc != SQLITE_OK)
      return fail(sqlite3_errmsg(db), (rc & 0xff) == SQLITE_ERROR || damageCode(rc));
  }
  return {Prefs(db, path, statements), {}, false, {}};
}

PrefsOpenResult Prefs::openReplacingDamaged(const std::string& path) {
  PrefsOpenResult first = open(path);
  // Failures other than damage go back to the caller with the file untouched. The failed open has
  // already closed its connection, so nothing here holds the file during the renames below.
  if (first.ok() || !first.damaged) return first;

  namespace fs = std::filesystem;
  std::error_code ec;
  std::string aside = path + ".damaged";
  // Earlier copies are never overwritten: with "p.damaged" taken, the next is "p.damaged-2", then
  // "p.damaged-3". A name whose "-wal" file exists is passed over too, or that log would be paired
  // with the wrong database.
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
    aside = path + ".damaged-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec) {
    first.error += "; the damaged file cannot be kept aside: " + ec.message();
    return first;
  }
  // The log and its index belong to the damaged file; left behind, SQLite would replay the log
  // into the new store.
  for (const char* suffix : {"-wal", "-shm"}) {
    // Each file has its own error code, so trouble with the log does not stop the index from being
    // handled. One that cannot be moved is deleted, as keeping it beside the new store would be
    // worse than losing it.
    std::error_code moved;
    if (fs::exists(path + suffix, moved)) fs::rename(path + suffix, aside + suffix, moved);
    if (moved) fs::remove(path + suffix, moved);
  }
  log::warning("The preference store \"" + path + "\" is damaged (" + first.error +
               "); it is kept as \"" + aside + "\" and the preferences start from their defaults");
  // The path is vacant now, so this creates an empty store. The name of the kept file is reported
  // even if this second open fails.
  PrefsOpenResult second = open(path);
  second.keptAside = aside;
  return second;
}

Prefs::Prefs(sqlite3* db, std::string path, Statements statements)
    : db_(db), path_(std::move(path)), statements_(statements) {}

Prefs::~Prefs() { close(); }

// The source is left closed: its null connection makes its destructor do nothing, its reads give
// defaults and its writes fail.
Prefs::Prefs(Prefs&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      path_(std::move(other.path_)),
      statements_(std::exchange(other.statements_, Statements{})) {}

Prefs& Prefs::operator=(Prefs&& other) noexcept {
  if (this != &other) {
    // The store's own connection goes first, as overwriting the pointers would leak it. The
    // self-assignment test keeps this from closing the very store being moved.
    close();
    db_ = std::exchange(other.db_, nullptr);
    path_ = std::move(other.path_);
    statements_ = std::exchange(other.statements_, Statements{});
  }
  return *this;
}

void Prefs::close() {
  // Makes a second close harmless, including the destructor's after an explicit one.
  if (!db_) return;
  for (sqlite3_stmt* s : {statements_.has, statements_.get, statements_.set, statements_.remove,
                          statements_.removeAll})
    sqlite3_finalize(s);
  // Statements are finalized before the connection closes, because sqlite3_close_v2() keeps a
  // connection alive while any remain. Clearing the pointers leaves none dangling.
  statements_ = Statements{};
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Prefs::hasKey(std::string_view key) const {
  if (!db_) return false;
  // Created before the binding, so each return below leaves the statement reset. The step's error
  // message is still read in time, since the reset happens on scope exit.
  StatementUse use(statements_.has);
  bindText(statements_.has, 1, key);
  const int rc = sqlite3_step(statements_.has);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE)
    log::error("Preference store cannot look up '" + std::string(key) +
               "': " + sqlite3_errmsg(db_));
  return false;
}

// On success the shared statement stays on the found row, and the getter reads the value from
// column 1. It must not reset the statement itself; the calling getter holds the StatementUse. An
// absent key is a silent false, a failed read is logged.
bool Prefs::find(std::string_view key, Type type) const {
  static constexpr std::string_view kTypeNames[] = {"int", "float", "string"};
  if (!db_) return false;
  bindText(statements_.get, 1, key);
  const int rc = sqlite3_step(statements_.get);
  if (rc != SQLITE_ROW) {
    if (rc != SQLITE_DONE)
      log::error("Preference store cannot read '" + std::string(key) + "': " + sqlite3_errmsg(db_));
    return false;
  }
  const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(statements_.get, 0));
  // The enumerator's value indexes the names, so their order has to follow that of Type.
  return stored && kTypeNames[static_cast<int>(type)] == stored;
}

int Prefs::getInt(std::string_view key, int defaultValue) const {
  if (!db_) return defaultValue;
  StatementUse use(statements_.get);
  if (!find(key, Type::Int) || sqlite3_column_type(statements_.get, 1) != SQLITE_INTEGER)
    return defaultValue;
  const std::int64_t value = sqlite3_column_int64(statements_.get, 1);
  // SQLite integers have 64 bits. A stored 3000000000 is above 2147483647, so it is logged and the
  // default returned instead of a wrapped number.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    log::error("Preference '" + std::string(key) + "' holds " + std::to_string(value) +
               ", which is not a 32-bit int");
    return defaultValue;
  }
  return static_cast<int>(value);
}

float Prefs::getFloat(std::string_view key, float defaultValue) const {
  if (!db_) return defaultValue;
  StatementUse use(statements_.get);
  if (!find(key, Type::Float)) return defaultValue;
  const int storage = sqlite3_column_type(statements_.get, 1);
  // Integer storage is accepted as well: a 2 stored under "float" reads as 2.0. Text or a blob
  // gives the default.
  if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) return defaultValue;
  return static_cast<float>(sqlite3_column_double(statements_.get, 1));
}

std::string Prefs::getString(std::string_view key, std::string_view defaultValue) const {
  if (!db_) return std::string(defaultValue);
  StatementUse use(statements_.get);
  if (!find(key, Type::String) || sqlite3_column_type(statements_.get, 1) != SQLITE_TEXT)
    return std::string(defaultValue);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statements_.get, 1));
  const int bytes = sqlite3_column_bytes(statements_.get, 1);
  // The length comes from SQLite, so a zero byte inside the text does not cut it short. The string
  // is built before `use` resets the statement, which would invalidate `text`.
  return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

std::map<std::string, Prefs::Value> Prefs::entries() const {
  std::map<std::string, Value> out;
  if (!db_) return out;
  // Has a statement of its own, finalized below, so listing does not disturb the shared ones.
  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs ORDER BY key", -1, &all,
                         nullptr) != SQLITE_OK) {
    log::error("Preference store cannot list its keys: " + std::string(sqlite3_errmsg(db_)));
    return out;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(all, 1));
    if (!key || !type) continue;
    const std::string_view kind = type;
    if (kind == "int") {
      out[key] = static_cast<int>(sqlite3_column_int64(all, 2));
    } else if (kind == "float") {
      out[key] = static_cast<float>(sqlite3_column_double(all, 2));
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
      out[key] = std::string(text ? text : "");
    }
  }
  // A failure part-way is logged, and the entries read until then are still returned.
  if (rc != SQLITE_DONE)
    log::error("Preference store cannot list its keys: " + std::string(sqlite3_errmsg(db_)));
  sqlite3_finalize(all);
  return out;
}

template <class Bind>
PrefsStatus Prefs::write(sqlite3_stmt* statement, Bind bind) {
  // Comes before the statement is touched, because a closed store passes null here.
  if (!db_) return PrefsStatus::failure(std::string(kClosed));
  StatementUse use(statement);
  if (bind(statement) != SQLITE_OK) return PrefsStatus::failure(sqlite3_errmsg(db_));
  // These statements return no rows, so success is SQLITE_DONE. With no transaction opened here,
  // each write commits on its own as the step finishes.
  if (sqlite3_step(statement) != SQLITE_DONE) return PrefsStatus::failure(sqlite3_errmsg(db_));
  return PrefsStatus::success();
}

namespace {

// Binds key, type and value; answers the first failing code.
template <class BindValue>
int bindEntry(sqlite3_stmt* statement, std::string_view key, const char* type, BindValue value) {
  // Indexes 1, 2 and 3 match ?1, ?2 and ?3 in kSet; `value` has to bind the third.
  int rc = bindText(statement, 1, key);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(statement, 2, type, -1, SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = value(statement);
  return rc;
}

}  // namespace

PrefsStatus Prefs::setInt(std::string_view key, int value) {
  return write(statements_.set, [&](sqlite3_stmt* s) {
    return bindEntry(s, key, "int", [&](sqlite3_stmt* t) { return sqlite3_bind_int(t, 3, value); });
  });
}

PrefsStatus Prefs::setFloat(std::string_view key, float value) {
  // Infinities pass this test and are stored as they are.
  if (std::isnan(value)) {
    // SQLite would store NaN as NULL; refuse it plainly instead of with a constraint error.
    const std::string error = "preference '" + std::string(key) + "' cannot store NaN";
    log::error("Preference store: " + error);
    return PrefsStatus::failure(error);
  }
  return write(statements_.set, [&](sqlite3_stmt* s) {
    return bindEntry(s, key, "float", [&](sqlite3_stmt* t) {
      // Widening to double is exact, so getFloat() narrows back to the same float.
      return sqlite3_bind_double(t, 3, static_cast<double>(value));
    });
  });
}

PrefsStatus Prefs::setString(std::string_view key, std::string_view value) {
  return write(statements_.set, [&](sqlite3_stmt* s) {
    return bindEntry(s, key, "string", [&](sqlite3_stmt* t) { return bindText(t, 3, value); });
  });
}

PrefsStatus Prefs::deleteKey(std::string_view key) {
  // Deleting a key that does not exist also succeeds: the statement finishes without removing a
  // row.
  return write(statements_.remove, [&](sqlite3_stmt* s) { return bindText(s, 1, key); });
}

PrefsStatus Prefs::deleteAll() {
  // There is nothing to bind, so the callback just reports success. The rows go while the table
  // stays, and the store remains usable.
  return write(statements_.removeAll, [](sqlite3_stmt*) { return SQLITE_OK; });
}

}  // namespace engine
