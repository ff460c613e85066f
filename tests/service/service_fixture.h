#pragma once
// A reference service started in-process on loopback with a stepped clock, and a client side
// that signs its requests the way the platform client does, over the real HTTP binding. Each
// test runs on both stores: a SQLite file of its own, and a fresh database of the program's
// PostgreSQL cluster (skipped, with the reason, where the server binaries are absent).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bindings/digest.h"
#include "bindings/http.h"
#include "bindings/json.h"
#include "service/service.h"
#include "tests/service/postgres_cluster.h"
#include "tests/service/signed_header.h"
#include "tests/support/temp_folder.h"

namespace service_test {

using bindings::json::Json;

struct Call {
  std::string verb = "GET";
  std::string path = "/v3/_ping";
  std::string query{};  // sent after "?" as it is, and signed as it is
  std::string body{};
  std::optional<std::string> authorization{};  // replaces the signed header when set
};

enum class StoreKind { Sqlite, Postgresql };

inline std::string storeName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "sqlite" : "postgresql";
}

// Runs every test of `suite` (a ServiceFixture) once per store.
#define ZARVEX_ON_EVERY_STORE(suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(Stores, suite,                                                 \
                           ::testing::Values(::service_test::StoreKind::Sqlite,           \
                                             ::service_test::StoreKind::Postgresql),      \
                           ::service_test::storeName)

class ServiceFixture : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    // A TEST_F on this fixture (no store named) runs on SQLite.
    const bool named = ::testing::UnitTest::GetInstance()->current_test_info()->value_param();
    store_ = named ? GetParam() : StoreKind::Sqlite;
    if (store_ == StoreKind::Postgresql) {
      std::string why;
      PostgresCluster* cluster = PostgresCluster::shared(why);
      if (!cluster) GTEST_SKIP() << why;
      database_ = cluster->newDatabase();
      ASSERT_FALSE(database_.empty()) << "no fresh PostgreSQL database";
    } else {
      database_ = "sqlite:" + (folder_.path() / "service.db").string();
    }
    start();
  }

  void TearDown() override {
    client_.reset();
    service_.reset();
  }

  virtual service::ServiceOptions options() {
    service::ServiceOptions o;
    o.clients = {{kClientId, kSecret}};
    o.database = database_;
    o.clock = [this] { return clock_.load(); };
    o.passwordIterations = 1000;  // the stored form is the same; only the cost differs
    return o;
  }

  void start() {
    service_ = std::make_unique<service::Service>(options());
    auto address = service_->start();
    ASSERT_TRUE(address);
    address_ = *address;
    client_ = clientFor(address_);
  }

  // A client that trusts the service at `address`, with the fixture's time limit.
  std::unique_ptr<bindings::HttpClient> clientFor(const service::ServiceAddress& address) const {
    bindings::HttpSettings settings;
    settings.caFile = address.caFile;
    settings.timeout = clientTimeout_;
    return std::make_unique<bindings::HttpClient>(settings);
  }

  void restart() {
    client_.reset();
    service_.reset();
    start();
  }

  // Polls as a frame loop would until the transfer is done; false after 20 s.
  bool finish(const std::shared_ptr<const bindings::HttpTransfer>& transfer) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!transfer->isDone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      client_->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::shared_ptr<const bindings::HttpTransfer> begin(const Call& call,
                                                      std::int64_t timestampOffset = 0,
                                                      const std::string& secret = kSecret) {
    bindings::HttpRequest request;
    request.method = call.verb == "POST"  ? bindings::HttpMethod::Post
                     : call.verb == "PUT" ? bindings::HttpMethod::Put
                                          : bindings::HttpMethod::Get;
    request.url = address_.url + call.path + (call.query.empty() ? "" : "?" + call.query);
    request.body = call.body;
    request.headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
    std::string header = call.authorization.value_or(
        signedHeader(kClientId, secret, call.verb, call.path, call.query, call.body,
                     clock_.load() + timestampOffset));
    if (!header.empty()) request.headers.push_back({"Authorization", header});
    return client_->send(request);
  }

  // The service's answer; a transport failure fails the test and gives an empty response.
  bindings::HttpResponse send(const Call& call, std::int64_t timestampOffset = 0,
                              const std::string& secret = kSecret) {
    auto transfer = begin(call, timestampOffset, secret);
    if (!finish(transfer)) {
      ADD_FAILURE() << "no answer in time for " << call.path;
      return {};
    }
    if (!transfer->response()) {
      ADD_FAILURE() << "transport failure for " << call.path << ": "
                    << transfer->failure()->message;
      return {};
    }
    return *transfer->response();
  }

  // The answer's envelope; not JSON fails the test and gives null.
  Json envelope(const Call& call, std::int64_t timestampOffset = 0,
                const std::string& secret = kSecret) {
    auto response = send(call, timestampOffset, secret);
    auto parsed = bindings::json::parse(response.body);
    if (!parsed) {
      ADD_FAILURE() << "answer is not JSON: " << response.body;
      return nullptr;
    }
    return *parsed;
  }

  static std::string message(const Json& answer) {
    return bindings::json::getString(answer, "message", "");
  }
  static bool succeeded(const Json& answer) {
    return bindings::json::getString(answer, "status", "") == "success";
  }

  // A registered installation, as the client has it after the device-token request.
  struct Device {
    std::string installationGuid;
    std::string deviceToken;
    std::string userGuid;
    std::string applicationGuid;
  };

  static std::string deviceRecord(const std::string& appId = "com.zarvex.vr") {
    return R"({"device":{"os":{"name":"android"},"resolution":{"height":1080,"width":1920},)"
           R"("supports":{"accelerometer":true,"gyroscope":true},)"
           R"("memory":{"graphicMemorySize":1024,"maxTextureSize":8192,"systemMemorySize":4096},)"
           R"("datetime":{"timezone":"0000"},"app":{"id":")" +
           appId + R"(","name":"Zarvex","version":"1.2"}}})";
  }

  Device registerDevice() {
    auto registration = send({.verb = "POST", .path = "/v3/installations", .body = deviceRecord()});
    EXPECT_EQ(registration.statusCode, 201);
    std::string location = registration.header("location").value_or("");
    auto v3 = location.find("/v3");
    if (v3 == std::string::npos) {
      ADD_FAILURE() << "no location under /v3: " << location;
      return {};
    }
    Json answer = envelope({.path = location.substr(v3)});
    const Json& data = answer["data"];
    return {data.value("installationGuid", ""), data.value("deviceToken", ""),
            data.value("userGuid", ""), data.value("applicationGuid", "")};
  }

  testing_support::TempFolder folder_{"zarvex-service-test"};
  StoreKind store_ = StoreKind::Sqlite;
  std::string database_;  // what ServiceOptions::database names
  std::atomic<std::int64_t> clock_{kStartTime};
  std::chrono::milliseconds clientTimeout_{10'000};
  std::unique_ptr<service::Service> service_;
  service::ServiceAddress address_;
  std::unique_ptr<bindings::HttpClient> client_;
};

}  // namespace service_test
