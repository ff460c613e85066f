#include <gtest/gtest.h>

#include <utility>

#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

// A second service on the fixture's database, as a second process of one deployment would be:
// its own connections, its own certificate and its own client.
class SharedDatabaseTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = std::make_unique<service::Service>(options());
    auto address = other_->start();
    ASSERT_TRUE(address);
    otherAddress_ = *address;
    otherClient_ = clientFor(otherAddress_);
  }
  void TearDown() override {
    otherClient_.reset();
    other_.reset();
    ServiceFixture::TearDown();
  }

  // Runs `act` with the fixture's calls going to the other service.
  template <typename Act>
  auto onOther(Act act) {
    std::swap(address_, otherAddress_);
    std::swap(client_, otherClient_);
    auto result = act();
    std::swap(address_, otherAddress_);
    std::swap(client_, otherClient_);
    return result;
  }
  Json postOn(bool other, const std::string& path, const std::string& body) {
    Call call{.verb = "POST", .path = path, .body = body};
    return other ? onOther([&] { return envelope(call); }) : envelope(call);
  }

  static std::string account(const std::string& code = "") {
    return R"({"email":"kim@example.com")" + (code.empty() ? "" : R"(,"code":")" + code + "\"") +
           "}";
  }

  std::unique_ptr<service::Service> other_;
  service::ServiceAddress otherAddress_;
  std::unique_ptr<bindings::HttpClient> otherClient_;
};

TEST_P(SharedDatabaseTest, DevicesAccountsAndBatchesHoldAcrossTwoServices) {
  // The registering client's first fetch of its token may reach the other process: the window
  // in which it is handed out without proof is the database's, not a process's.
  auto registration = send({.verb = "POST", .path = "/v3/installations", .body = deviceRecord()});
  ASSERT_EQ(registration.statusCode, 201);
  const std::string location = registration.header("location").value_or("");
  ASSERT_NE(location.find("/v3"), std::string::npos) << location;
  const std::string tokenPath = location.substr(location.find("/v3"));
  Json token = onOther([&] { return envelope({.path = tokenPath}); });
  ASSERT_TRUE(succeeded(token)) << token.dump();
  const std::string deviceToken = token["data"].value("deviceToken", "");
  // Taken once: a second fetch without the token is refused on either process, one with it
  // is answered.
  EXPECT_EQ(message(envelope({.path = tokenPath})), "DeviceTokenMismatch");
  EXPECT_EQ(message(onOther([&] { return envelope({.path = tokenPath}); })), "DeviceTokenMismatch");
  Json proven = envelope({.path = tokenPath, .query = "deviceToken=" + deviceToken});
  EXPECT_EQ(proven["data"]["deviceToken"], deviceToken);
  const Device device{token["data"].value("installationGuid", ""), deviceToken,
                      token["data"].value("userGuid", ""), token["data"].value("applicationGuid", "")};

  ASSERT_TRUE(succeeded(postOn(false, "/v3/users/signup", account())));
  std::string code = service_->lastConfirmationCode().value_or("");
  std::string wrong = code == "000000" ? "111111" : "000000";
  // Five misses, split between the two, use up the code wherever it is tried next.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(message(postOn(i % 2 == 1, "/v3/users/signup/confirm", account(wrong))),
              "InvalidConfirmationCode");
  }
  EXPECT_EQ(message(postOn(true, "/v3/users/signup/confirm", account(code))),
            "ConfirmationCodeExpired");

  // A new sign-up on the other keeps the account and its code works on the first.
  Json again = postOn(true, "/v3/users/signup", account());
  ASSERT_TRUE(succeeded(again));
  std::string guid = again["data"].value("userGuid", "");
  EXPECT_EQ(service_->users(), 1u);
  code = other_->lastConfirmationCode().value_or("");
  ASSERT_TRUE(succeeded(postOn(false, "/v3/users/signup/confirm", account(code))));
  EXPECT_EQ(message(postOn(true, "/v3/users/signup/confirm", account(code))),
            "UserAlreadyConfirmed");
  ASSERT_TRUE(succeeded(postOn(true, "/v3/users/" + guid + "/setPassword",
                               R"({"password":"kim-password"})")));
  EXPECT_EQ(message(postOn(false, "/v3/users/" + guid + "/setPassword",
                           R"({"password":"other-pass"})")),
            "PasswordAlreadySet");
  Json signIn = postOn(false, "/v3/users/signin/device",
                       R"({"email":"KIM@example.com","password":"kim-password","deviceToken":")" +
                           device.deviceToken + "\"}");
  ASSERT_TRUE(succeeded(signIn)) << signIn.dump();
  Json info = onOther([&] { return envelope({.path = "/v3/users/" + device.userGuid}); });
  EXPECT_EQ(info["data"]["profile"]["email"], "kim@example.com");

  const std::string batch = R"([{"eventType":5,"installationGuid":")" +
                            device.installationGuid + R"(","param1":"one"},{"eventType":6}])";
  EXPECT_EQ(postOn(false, "/v3/events/batch", batch)["data"]["stored"], 2);
  Json repeat = postOn(true, "/v3/events/batch", batch);
  EXPECT_EQ(repeat["data"]["stored"], 0);
  EXPECT_EQ(repeat["data"]["repeat"], true);
  EXPECT_EQ(other_->eventsStored(), 2u);
}

TEST_P(SharedDatabaseTest, ABatchSentToBothAtOnceIsStoredOnce) {
  constexpr int kBatches = 20;
  int stored = 0;
  for (int i = 0; i < kBatches; ++i) {
    const std::string batch = R"([{"eventType":23,"installationGuid":"i","param1":")" +
                              std::to_string(i) + R"("},{"eventType":24}])";
    const Call call{.verb = "POST", .path = "/v3/events/batch", .body = batch};
    auto here = begin(call);
    auto there = onOther([&] { return begin(call); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!here->isDone() || !there->isDone()) && std::chrono::steady_clock::now() < deadline) {
      client_->poll();
      otherClient_->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& transfer : {here, there}) {
      ASSERT_TRUE(transfer->response());
      auto answer = bindings::json::parse(transfer->response()->body);
      ASSERT_TRUE(answer && succeeded(*answer)) << transfer->response()->body;
      stored += (*answer)["data"].value("stored", -1);
    }
  }
  EXPECT_EQ(stored, 2 * kBatches);
  EXPECT_EQ(service_->eventsStored(), 2u * kBatches);
  EXPECT_EQ(service_->batchesReceived(), static_cast<std::size_t>(kBatches));
}

ZARVEX_ON_EVERY_STORE(SharedDatabaseTest);

// A database server that goes away and comes back, under a running service.
using ServerOutageTest = ServiceFixture;

TEST_P(ServerOutageTest, ALostServerAnswers503AndIsTakenBackWhenItReturns) {
  std::string why;
  PostgresCluster* cluster = PostgresCluster::shared(why);
  ASSERT_TRUE(cluster) << why;
  const Call batch{.verb = "POST", .path = "/v3/events/batch", .body = R"([{"eventType":5}])"};
  ASSERT_TRUE(succeeded(
      envelope({.verb = "POST", .path = "/v3/events", .body = R"({"eventType":4})"})));

  ASSERT_TRUE(cluster->stop());
  for (int i = 0; i < 2; ++i) {  // the connection that breaks, then one that cannot be made
    auto down = send(batch);
    EXPECT_EQ(down.statusCode, 503);
    EXPECT_EQ(down.body, R"({"status":"error","message":"ServiceUnavailable"})");
  }
  ASSERT_TRUE(cluster->start());
  Json stored = envelope(batch);
  EXPECT_TRUE(succeeded(stored)) << stored.dump();
  EXPECT_EQ(stored["data"]["stored"], 1);
  EXPECT_EQ(service_->eventsStored(), 2u);

  // A restart between two requests costs the next one nothing: its idle connection is found
  // dead and replaced before anything of it was sent.
  ASSERT_TRUE(cluster->stop());
  ASSERT_TRUE(cluster->start());
  Json after = envelope({.verb = "POST", .path = "/v3/events/batch", .body = "[]"});
  EXPECT_TRUE(succeeded(after)) << after.dump();
  EXPECT_EQ(service_->batchesReceived(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerOutageTest, ::testing::Values(StoreKind::Postgresql),
                         storeName);

}  // namespace
}  // namespace service_test
