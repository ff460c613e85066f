#pragma once
// The key-value preference store: a handful of ints, floats and strings kept across runs, in
// one SQLite file (the engine keeps it in the application's persistent data folder).
//
// Durability: every set and delete is its own transaction and is on disk when the call
// returns. The file is in WAL mode with synchronous=FULL, which syncs the log at every commit;
// NORMAL would only sync at checkpoints, so a write could vanish in a power loss after the
// call had returned. Preferences are written a few times per run, so the sync is cheap enough.
//
// Types: each key holds one value of one type; setting a key with another type replaces it.
// Reading a key that is absent or holds another type gives the caller's default (an int is not
// read as a float, nor a number as a string). Keys and strings are any UTF-8 text, quotes
// included; they are always bound as statement parameters, never spliced into SQL.
//
// Failures: a write the store refuses (a read-only store, a locked or full database, a file
// that became unwritable) returns its SQLite error text to the caller and changes nothing. A
// read that fails logs the error and gives the default. Another connection writing the same
// file at the same moment makes a write fail at once with "database is locked" (no waiting, so
// a frame never stalls). Main thread only.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The outcome of a write: ok, or the store's error text.
class [[nodiscard]] PrefsStatus {
 public:
  static PrefsStatus success() { return PrefsStatus(); }
  static PrefsStatus failure(std::string error);

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty when ok.
  const std::string& error() const { return error_; }

 private:
  PrefsStatus() = default;
  bool failed_ = false;
  std::string error_;
};

enum class PrefsAccess { ReadWrite, ReadOnly };

struct PrefsOpenResult;

class Prefs {
 public:
  using Value = std::variant<int, float, std::string>;

  // Opens the store at `path`, creating the file (not its folder) when it is missing and
  // `access` is ReadWrite. A read-only store answers reads and refuses every write. On failure
  // the result carries SQLite's error text instead of a store.
  static PrefsOpenResult open(const std::string& path, PrefsAccess access = PrefsAccess::ReadWrite);
  // Opens the store at `path` read-write as open() does. When the file is there but is damaged
  // (not a database, failing SQLite's quick check, or holding a "prefs" table of another shape),
  // it is kept aside, with its -wal and -shm files, as `path` + ".damaged" (".damaged-2", ... when
  // that name is taken), one warning names both files and the reason, and a new empty store is
  // made at `path`: the preferences start from their defaults instead of failing at every start.
  // Any other failure (a missing folder, a locked or unreadable file) is returned as open() does.
  static PrefsOpenResult openReplacingDamaged(const std::string& path);

  ~Prefs();
  Prefs(Prefs&& other) noexcept;
  Prefs& operator=(Prefs&& other) noexcept;
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  const std::string& path() const { return path_; }

  bool hasKey(std::string_view key) const;
  int getInt(std::string_view key, int defaultValue = 0) const;
  float getFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
  // Every key with its value, in key order; what can be read, with one error line, when the
  // store fails part way.
  std::map<std::string, Value> entries() const;

  PrefsStatus setInt(std::string_view key, int value);
  PrefsStatus setFloat(std::string_view key, float value);
  PrefsStatus setString(std::string_view key, std::string_view value);
  // Deleting an absent key is ok.
  PrefsStatus deleteKey(std::string_view key);
  PrefsStatus deleteAll();

 private:
  enum class Type { Int, Float, String };
  struct Statements {
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
  };

  Prefs(sqlite3* db, std::string path, Statements statements);
  void close();
  // Runs the lookup of `key`; true when it holds a value of `type`, with the statement left
  // on that row for the caller to read.
  bool find(std::string_view key, Type type) const;
  template <class Bind>
  PrefsStatus write(sqlite3_stmt* statement, Bind bind);

  sqlite3* db_ = nullptr;
  std::string path_;
  Statements statements_;
};

struct [[nodiscard]] PrefsOpenResult {
  std::optional<Prefs> prefs;
  // Empty when the store opened.
  std::string error;
  // The file is there but is damaged (see openReplacingDamaged); set with `error`.
  bool damaged = false;
  // Where openReplacingDamaged kept the damaged file; empty when it kept nothing aside.
  std::string keptAside;

  bool ok() const { return prefs.has_value(); }
};

}  // namespace engine
