#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>

#include "engine/log.h"
#include "service/request_signature.h"
#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

using ServiceTest = ServiceFixture;

TEST_P(ServiceTest, PingAnswersSuccessWithANonZeroPing) {
  auto response = send({});
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, R"({"status":"success","data":{"ping":1}})");
  EXPECT_TRUE(response.header("content-type").value_or("").starts_with("application/json"));
}

TEST_P(ServiceTest, SignatureAlgorithmMatchesTheClientsOwn) {
  // The service's signer against the one written here, on a body with non-ASCII bytes.
  std::string body = R"({"param1":"Grüße, мир"})";
  std::string header = signedHeader("id", "secret", "POST", "/v3/events", "a=1&b=%20", body,
                                    1552000000);
  auto fields = service::parseAuthorization(header);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->clientId, "id");
  EXPECT_EQ(fields->timestamp, "1552000000");
  EXPECT_EQ(fields->signature.size(), 44u);
  EXPECT_EQ(fields->signature, service::computeSignature("id", "secret", "POST", "/v3/events",
                                                         "a=1&b=%20", body, "1552000000"));
}

// change edits the request before it is sent. The offset and the secret matter only while
// call.authorization is unset, because begin() uses a ready header as it is.
struct SignatureCase {
  const char* name;
  std::function<void(Call&, std::int64_t& offset, std::string& secret)> change;
  const char* expected;  // "" for success
};

TEST_P(ServiceTest, SignatureAndTimestampAreChecked) {
  auto signedFor = [](const char* path, const char* query, const char* body) {
    return [=](Call& call, std::int64_t, std::string&) {
      call.authorization = signedHeader(kClientId, kSecret, call.verb, path, query, body,
                                        kStartTime);
    };
  };
  const SignatureCase cases[] = {
      {"as the client signs", [](Call&, std::int64_t&, std::string&) {}, ""},
      {"wrong secret", [](Call&, std::int64_t&, std::string& s) { s = "another"; },
       "InvalidSign"},
      {"unknown client",
       [](Call& c, std::int64_t&, std::string&) {
         c.authorization = signedHeader("stranger", kSecret, c.verb, c.path, c.query, c.body,
                                        kStartTime);
       },
       "InvalidSign"},
      {"no header", [](Call& c, std::int64_t&, std::string&) { c.authorization = ""; },
       "InvalidSign"},
      {"a space after a comma",
       [](Call& c, std::int64_t&, std::string&) {
         std::string h = signedHeader(kClientId, kSecret, c.verb, c.path, c.query, c.body,
                                      kStartTime);
         h.insert(h.find(",algorithm"), " ");
         c.authorization = h;
       },
       "InvalidSign"},
      {"another algorithm",
       [](Call& c, std::int64_t&, std::string&) {
         std::string h = signedHeader(kClientId, kSecret, c.verb, c.path, c.query, c.body,
                                      kStartTime);
         h.replace(h.find("hmac-sha256"), 11, "hmac-sha512");
         c.authorization = h;
       },
       "InvalidSign"},
      {"body changed after signing", signedFor("/v3/events", "x=A", "{}"), "InvalidSign"},
      {"query signed other than sent", signedFor("/v3/events", "x=B", R"({"eventType":5})"),
       "InvalidSign"},
      {"path signed other than sent", signedFor("/v3/_ping", "x=A", R"({"eventType":5})"),
       "InvalidSign"},
      {"ten minutes behind", [](Call&, std::int64_t& o, std::string&) { o = -600; },
       "RequestExpired"},
      {"ten minutes ahead", [](Call&, std::int64_t& o, std::string&) { o = 600; },
       "RequestExpired"},
      {"at the window's edge", [](Call&, std::int64_t& o, std::string&) { o = -300; }, ""},
      {"one second past it", [](Call&, std::int64_t& o, std::string&) { o = 301; },
       "RequestExpired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call{.verb = "POST", .path = "/v3/events", .query = "x=A", .body = R"({"eventType":5})"};
    std::int64_t offset = 0;
    std::string secret = kSecret;
    c.change(call, offset, secret);
    Json answer = envelope(call, offset, secret);
    if (*c.expected == '\0') {
      EXPECT_TRUE(succeeded(answer)) << answer.dump();
    } else {
      EXPECT_EQ(answer.dump(),
                std::string(R"({"status":"error","message":")") + c.expected + "\"}");
    }
  }
  EXPECT_EQ(service_->eventsStored(), 2u);
}

TEST_P(ServiceTest, QueryIsVerifiedAsSentBeforeDecoding) {
  Json answer = envelope({.path = "/v3/translations/menu", .query = "language=Germ%61n"});
  ASSERT_TRUE(succeeded(answer)) << answer.dump();
  EXPECT_EQ(answer["data"]["menu_tab_settings"], "Einstellungen");

  std::string decodedSigned = signedHeader(kClientId, kSecret, "GET", "/v3/translations/menu",
                                           "language=German", "", kStartTime);
  answer = envelope({.path = "/v3/translations/menu",
                     .query = "language=Germ%61n",
                     .authorization = decodedSigned});
  EXPECT_EQ(message(answer), "InvalidSign");
}

TEST_P(ServiceTest, UnknownPathsAndOversizedBodiesAnswerInTheEnvelope) {
  auto missing = send({.path = "/v3/nothing-here"});
  EXPECT_EQ(missing.statusCode, 404);
  EXPECT_EQ(missing.body, R"({"status":"error","message":"NotFound"})");

  std::string big = R"({"eventType":5,"param1":")" + std::string(1024 * 1024, 'x') + "\"}";
  auto refused = send({.verb = "POST", .path = "/v3/events", .body = big});
  EXPECT_EQ(refused.statusCode, 413);
  EXPECT_EQ(refused.body, R"({"status":"error","message":"PayloadTooLarge"})");
  EXPECT_EQ(service_->eventsStored(), 0u);
  EXPECT_TRUE(succeeded(envelope({})));  // the service goes on answering
}

TEST_P(ServiceTest, EveryArrivingRequestIsListedWithItsRawTarget) {
  send({.path = "/v3/translations/menu", .query = "language=Engl%69sh"});
  send({.path = "/v3/nothing-here"});
  auto requests = service_->receivedRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v3/translations/menu?language=Engl%69sh");
  EXPECT_EQ(requests[1].target, "/v3/nothing-here");
}

TEST_P(ServiceTest, DataSurvivesARestartOnTheSameDatabaseFile) {
  Device device = registerDevice();
  ASSERT_FALSE(device.deviceToken.empty());
  restart();
  EXPECT_EQ(service_->installations(), 1u);
  // Past its first fetch, the token reaches only a request that shows it.
  Json answer =
      envelope({.path = "/v3/installations/" + device.installationGuid + "/deviceToken",
                .query = "deviceToken=" + device.deviceToken});
  EXPECT_EQ(answer["data"]["deviceToken"], device.deviceToken);
}

// The first value of the first row `sql` gives on the database `location` names, past the
// service: "" when there is none.
std::string rawQuery(const std::string& location, const std::string& sql) {
  std::string value;
  if (location.starts_with("sqlite:")) {
    sqlite3* db = nullptr;
    if (sqlite3_open(location.substr(7).c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, sql.c_str(),
          [](void* out, int, char** values, char**) {
            if (values[0]) *static_cast<std::string*>(out) = values[0];
            return 0;
          },
          &value, nullptr);
    }
    sqlite3_close(db);
    return value;
  }
  PGconn* connection = PQconnectdb(location.c_str());
  PGresult* result = PQexec(connection, sql.c_str());
  if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) {
    value = PQgetvalue(result, 0, 0);
  }
  PQclear(result);
  PQfinish(connection);
  return value;
}

TEST_P(ServiceTest, TheSchemaVersionIsKeptAndANewerDatabaseIsRefused) {
  EXPECT_EQ(rawQuery(database_, "SELECT max(version) FROM schema_version"),
            std::to_string(service::Store::kSchemaVersion));
  restart();  // an up-to-date database is taken as it is
  service_.reset();
  rawQuery(database_, "UPDATE schema_version SET version = version + 1");
  engine::LogCapture capture;
  service::Service newer(options());
  EXPECT_FALSE(newer.start());
  EXPECT_EQ(capture.countLevel(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(capture.contains("service database: its schema version " +
                               std::to_string(service::Store::kSchemaVersion + 1) +
                               " is newer than this build's " +
                               std::to_string(service::Store::kSchemaVersion)));
}

TEST(DatabaseLocation, NamesTheStoreOrSaysWhyNot) {
  using Kind = service::DatabaseLocation::Kind;
  struct Case {
    const char* text;
    std::optional<Kind> kind;
    std::string targetOrProblem;
  } cases[] = {
      {"sqlite:/var/lib/zarvex/service.db", Kind::Sqlite, "/var/lib/zarvex/service.db"},
      {"sqlite::memory:", Kind::Sqlite, ":memory:"},
      {"service.db", Kind::Sqlite, "service.db"},
      {"postgresql://zarvex@db.internal:5432/zarvex", Kind::Postgresql,
       "postgresql://zarvex@db.internal:5432/zarvex"},
      {"postgres://127.0.0.1/zarvex", Kind::Postgresql, "postgres://127.0.0.1/zarvex"},
      {"", std::nullopt, "no database given: use sqlite:PATH or postgresql://..."},
      {"sqlite:", std::nullopt, "no database given: use sqlite:PATH or postgresql://..."},
      {"mysql://root:hunter2@localhost/zarvex", std::nullopt,
       "unknown database kind \"mysql\": use sqlite:PATH or postgresql://..."},
      {"postgresql://zarvex:hunter2@db/zarvex?nosuchoption=1", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    auto parsed = service::parseDatabaseLocation(c.text, problem);
    ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << problem;
    if (parsed) {
      EXPECT_EQ(parsed->kind, *c.kind);
      EXPECT_EQ(parsed->target, c.targetOrProblem);
    } else {
      if (!c.targetOrProblem.empty()) {
        EXPECT_EQ(problem, c.targetOrProblem);
      }
      EXPECT_FALSE(problem.empty());
      EXPECT_EQ(problem.find("hunter2"), std::string::npos) << problem;
    }
  }
}

TEST(ServiceStart, FailsWithOneLineWhenTheTranslationsFolderIsMissing) {
  // The capture is created before the service so that it sees the lines logged while the service
  // is built and started.
  engine::LogCapture capture;
  service::ServiceOptions options;
  options.translationsDir = "/nonexistent/zarvex/translations";
  service::Service service(options);
  EXPECT_FALSE(service.start());
  EXPECT_FALSE(service.isRunning());
  EXPECT_EQ(capture.countLevel(engine::LogLevel::Error), 1u);
}

ZARVEX_ON_EVERY_STORE(ServiceTest);

}  // namespace
}  // namespace service_test
