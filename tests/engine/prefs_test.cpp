/*
 * Exercises the key-value store against a real SQLite file in a temporary folder. Tests go through
 * Prefs for ordinary use and open a second, raw SQLite connection where they need to see the file
 * from outside or compete for its lock. Several tests close one store at the end of a block and
 * open another, so that what they read comes from the file rather than from the first store.
 * Failures are expected as returned statuses with a message, and reads that find nothing suitable
 * give the caller's default.
 */
#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/log.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

// Gives each test its own folder and a database path in it. SetUp only builds the path; the file
// first appears when a test opens a store for writing, which OpenReportsSqliteErrors relies on.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (folder_.path() / "prefs.db").string();
  }

  // Moves the store out of the open result, so the caller owns it and its scope decides when it
  // closes. A ReadOnly open needs a file that an earlier read-write store has created.
  Prefs openStore(PrefsAccess access = PrefsAccess::ReadWrite) {
    PrefsOpenResult result = Prefs::open(path_, access);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.error.empty());
    return std::move(*result.prefs);
  }

  // A second connection of our own, to look at the file from outside the store.
  sqlite3* rawConnection() {
    // Opened without the create flag, so a store must have made the file first. The caller has to
    // close the connection.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    return db;
  }

  testing_support::TempFolder folder_{"zarvex-prefs-test"};
  std::string path_;
};

TEST_F(PrefsTest, EachTypeRoundTrips) {
  Prefs prefs = openStore();
  EXPECT_TRUE(prefs.setInt("min", INT_MIN).ok());
  EXPECT_TRUE(prefs.setInt("max", INT_MAX).ok());
  // 0.1f has no exact binary form, so a trip through shortened decimal text could change it. The
  // check below uses EXPECT_EQ rather than a tolerance for that reason.
  EXPECT_TRUE(prefs.setFloat("ZRV_lensDistance", 0.1f).ok());
  EXPECT_TRUE(prefs.setFloat("whole", 55.0f).ok());
  EXPECT_TRUE(prefs.setFloat("huge", std::numeric_limits<float>::infinity()).ok());
  EXPECT_TRUE(prefs.setString("Events_Session", "FirstSession").ok());
  EXPECT_TRUE(prefs.setString("empty", "").ok());

  EXPECT_EQ(prefs.getInt("min"), INT_MIN);
  EXPECT_EQ(prefs.getInt("max"), INT_MAX);
  EXPECT_EQ(prefs.getFloat("ZRV_lensDistance"), 0.1f) << "a float comes back bit for bit";
  EXPECT_EQ(prefs.getFloat("whole"), 55.0f);
  EXPECT_EQ(prefs.getFloat("huge"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(prefs.getString("Events_Session"), "FirstSession");
  EXPECT_EQ(prefs.getString("empty", "fallback"), "") << "an empty string is a value";

  EXPECT_TRUE(prefs.setString("Events_Session", "NextSession").ok());
  EXPECT_EQ(prefs.getString("Events_Session"), "NextSession") << "a set replaces the value";
}

TEST_F(PrefsTest, StringsKeepEmbeddedZerosAndLineBreaks) {
  Prefs prefs = openStore();
  // The length 5 counts a, the zero byte, b, the line break and c. Without it the string would end
  // at the zero and hold just "a".
  const std::string value("a\0b\nc", 5);
  ASSERT_TRUE(prefs.setString("binary", value).ok());
  EXPECT_EQ(prefs.getString("binary"), value);
}

TEST_F(PrefsTest, AbsentKeysReadTheDefault) {
  Prefs prefs = openStore();
  EXPECT_FALSE(prefs.hasKey("UserGUID"));
  EXPECT_EQ(prefs.getInt("UserGUID", 7), 7);
  EXPECT_EQ(prefs.getFloat("UserGUID", 1.5f), 1.5f);
  EXPECT_EQ(prefs.getString("UserGUID", "none"), "none");
  EXPECT_EQ(prefs.getInt("UserGUID"), 0);
  EXPECT_EQ(prefs.getString("UserGUID"), "");
}

TEST_F(PrefsTest, KeyOfAnotherTypeReadsTheDefault) {
  Prefs prefs = openStore();
  ASSERT_TRUE(prefs.setInt("count", 3).ok());
  ASSERT_TRUE(prefs.setFloat("ratio", 2.0f).ok());
  ASSERT_TRUE(prefs.setString("number", "12").ok());

  EXPECT_TRUE(prefs.hasKey("count"));
  // Types are not converted on reading: the int 3 does not become 3.0, the float 2.0 does not
  // become 2, and the text "12" is not parsed. Each default differs from what a conversion would
  // give, so the two cases can't be confused.
  EXPECT_EQ(prefs.getFloat("count", -1.0f), -1.0f);
  EXPECT_EQ(prefs.getString("count", "d"), "d");
  EXPECT_EQ(prefs.getInt("ratio", -1), -1);
  EXPECT_EQ(prefs.getInt("number", -1), -1);
  EXPECT_EQ(prefs.getFloat("number", -1.0f), -1.0f);

  // A key holds one value whatever its type, so storing text under "count" also ends the int 3
  // that was there.
  ASSERT_TRUE(prefs.setString("count", "three").ok());
  EXPECT_EQ(prefs.getString("count"), "three") << "setting another type replaces the value";
  EXPECT_EQ(prefs.getInt("count", -1), -1);
}

TEST_F(PrefsTest, DeleteRemovesOneKeyAndDeleteAllRemovesEvery) {
  Prefs prefs = openStore();
  ASSERT_TRUE(prefs.setInt("a", 1).ok());
  ASSERT_TRUE(prefs.setInt("b", 2).ok());
  ASSERT_TRUE(prefs.setString("c", "3").ok());

  EXPECT_TRUE(prefs.deleteKey("a").ok());
  // Deleting a key that does not exist counts as success, so callers need no hasKey check first.
  EXPECT_TRUE(prefs.deleteKey("never there").ok());
  EXPECT_FALSE(prefs.hasKey("a"));
  EXPECT_EQ(prefs.getInt("b"), 2);

  EXPECT_TRUE(prefs.deleteAll().ok());
  EXPECT_FALSE(prefs.hasKey("b"));
  EXPECT_FALSE(prefs.hasKey("c"));
}

TEST_F(PrefsTest, ValuesSurviveCloseAndReopen) {
  {
    // The block closes this store before the next one opens. "gone" is set and deleted here to
    // show that deletions reach the file as well as values.
    Prefs prefs = openStore();
    ASSERT_TRUE(prefs.setFloat("ZRV_lensDistance", 62.5f).ok());
    ASSERT_TRUE(prefs.setInt("launches", 4).ok());
    ASSERT_TRUE(prefs.setString("UserName", "Ann").ok());
    ASSERT_TRUE(prefs.setString("gone", "x").ok());
    ASSERT_TRUE(prefs.deleteKey("gone").ok());
  }
  Prefs prefs = openStore();
  EXPECT_EQ(prefs.getFloat("ZRV_lensDistance"), 62.5f);
  EXPECT_EQ(prefs.getInt("launches"), 4);
  EXPECT_EQ(prefs.getString("UserName"), "Ann");
  EXPECT_FALSE(prefs.hasKey("gone"));
}

TEST_F(PrefsTest, WriteIsCommittedInWalModeWhenTheCallReturns) {
  Prefs prefs = openStore();
  ASSERT_TRUE(prefs.setString("InstallationGUID", "b3d1").ok());

  // Another connection sees the value while the store is still open, so nothing is pending.
  sqlite3* db = rawConnection();
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'InstallationGUID'", -1,
                               &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "b3d1");
  // Finalized before the pointer is reused for the next query; sqlite3_close also refuses to close
  // a connection that still has open statements.
  sqlite3_finalize(statement);

  // WAL mode is recorded in the database file itself, so a connection that never asked for it
  // still reports "wal".
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(PrefsTest, ReadOnlyStoreReadsButRefusesWritesWithTheStoresError) {
  {
    // A read-write store has to come first, since a read-only one does not create the file.
    Prefs prefs = openStore();
    ASSERT_TRUE(prefs.setFloat("ZRV_lensDistance", 55.0f).ok());
  }
  {
    Prefs prefs = openStore(PrefsAccess::ReadOnly);
    EXPECT_EQ(prefs.getFloat("ZRV_lensDistance"), 55.0f);
    const PrefsStatus refused = prefs.setFloat("ZRV_lensDistance", 62.0f);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(static_cast<bool>(refused));
    // This is SQLite's own wording, passed on unchanged through the status.
    EXPECT_EQ(refused.error(), "attempt to write a readonly database");
    EXPECT_FALSE(prefs.setString("UserName", "x").ok());
    EXPECT_FALSE(prefs.deleteKey("ZRV_lensDistance").ok());
    EXPECT_FALSE(prefs.deleteAll().ok());
    EXPECT_EQ(prefs.getFloat("ZRV_lensDistance"), 55.0f);
  }
  Prefs prefs = openStore();
  EXPECT_EQ(prefs.getFloat("ZRV_lensDistance"), 55.0f) << "the refused writes changed nothing";
  EXPECT_FALSE(prefs.hasKey("UserName"));
}

TEST_F(PrefsTest, WriteWhileAnotherConnectionHoldsTheWriteLockIsRefused) {
  Prefs prefs = openStore();
  ASSERT_TRUE(prefs.setInt("level", 1).ok());
  sqlite3* other = rawConnection();
  // IMMEDIATE takes the write lock at once. A plain BEGIN would wait until its first write, and
  // the setInt below would then go through.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const PrefsStatus refused = prefs.setInt("level", 2);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "database is locked");
  // The reader gets the last committed value, 1, while the other connection still holds the lock.
  EXPECT_EQ(prefs.getInt("level"), 1) << "readers are not blocked in WAL mode";

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(prefs.setInt("level", 2).ok()) << "the store works again once the lock is gone";
  EXPECT_EQ(prefs.getInt("level"), 2);
}

TEST_F(PrefsTest, OpenReportsSqliteErrors) {
  // SQLite creates a missing file but not the missing folders above it.
  const PrefsOpenResult missingFolder =
      Prefs::open((folder_.path() / "no/such/folder/prefs.db").string());
  EXPECT_FALSE(missingFolder.ok());
  EXPECT_EQ(missingFolder.error, "unable to open database file");

  // Has to run before the text file is written below, because it needs path_ not to exist yet.
  const PrefsOpenResult missingReadOnly = Prefs::open(path_, PrefsAccess::ReadOnly);
  EXPECT_FALSE(missingReadOnly.ok()) << "a read-only store is not created";
  EXPECT_FALSE(std::filesystem::exists(path_));

  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next open. SQLite does not read a file's contents merely on opening it, so getting the error
  // from Prefs::open shows that open also uses the database.
  std::ofstream(path_) << "this is not a database, just some text that fills a page or so";
  const PrefsOpenResult garbage = Prefs::open(path_);
  EXPECT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error, "file is not a database");

  EXPECT_FALSE(Prefs::open("").ok());
}

TEST_F(PrefsTest, NanIsRefusedPlainly) {
  Prefs prefs = openStore();
  LogCapture log;
  // SQLite stores a bound NaN as NULL, which could not be read back as a float. The refusal is
  // both logged, once, and returned, and it leaves no key behind.
  const PrefsStatus refused = prefs.setFloat("x", std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "preference 'x' cannot store NaN");
  EXPECT_FALSE(prefs.hasKey("x"));
}

TEST_F(PrefsTest, KeysAndValuesWithQuotesAndUnicodeAreStoredAsGiven) {
  // Keys that would break SQL built by pasting text: a quote ends the literal, the third one would
  // empty the table, and the last looks like a format string with a numbered parameter. The
  // "sentinel" row would be lost if such a DELETE ever ran.
  const std::string keys[] = {
      "it's",
      "\"quoted\"",
      "x'); DELETE FROM prefs; --",
      "ZRV_joystickPrefs_",
      "ZRV_joystickPrefs_Геймпад №1",
      "鍵盤 🎮",
      "",
      "percent %s and ?1",
  };
  {
    Prefs prefs = openStore();
    ASSERT_TRUE(prefs.setString("sentinel", "kept").ok());
    for (const std::string& key : keys)
      ASSERT_TRUE(prefs.setString(key, "value of " + key).ok()) << key;
  }
  Prefs prefs = openStore();
  for (const std::string& key : keys) {
    EXPECT_TRUE(prefs.hasKey(key)) << key;
    EXPECT_EQ(prefs.getString(key), "value of " + key);
  }
  EXPECT_EQ(prefs.getString("sentinel"), "kept");
  // "it" is what would be left of "it's" if the key were cut at its quote.
  EXPECT_FALSE(prefs.hasKey("it"));
  EXPECT_FALSE(prefs.hasKey("ZRV_joystickPrefs_геймпад №1")) << "keys are case-sensitive";

  ASSERT_TRUE(prefs.deleteKey("it's").ok());
  EXPECT_FALSE(prefs.hasKey("it's"));
  EXPECT_TRUE(prefs.hasKey("\"quoted\""));
}

TEST_F(PrefsTest, MovedStoreKeepsWorking) {
  PrefsOpenResult result = Prefs::open(path_);
  ASSERT_TRUE(result.ok());
  // The store moves twice, out of the result and then from first to second. Only second is used
  // afterwards, but the moved-from objects are still destroyed at the end of the test, after it.
  Prefs first = std::move(*result.prefs);
  ASSERT_TRUE(first.setInt("a", 1).ok());
  Prefs second = std::move(first);
  EXPECT_EQ(second.getInt("a"), 1);
  EXPECT_EQ(second.path(), path_);
}

}  // namespace
}  // namespace engine
