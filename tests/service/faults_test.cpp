/*
 * Makes the running service misbehave on purpose and checks what an HTTP client sees. The usual
 * path is to set a fault, send a request, look at the answer or the transfer's failure, and then
 * clear the fault to show that normal answers return. Where a request must be caught while the
 * service holds it, the test starts it with begin(), waits in arrived(), and collects the outcome
 * with finish() after the fault is cleared or the service stopped.
 */
#include <gtest/gtest.h>

#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

using service::Fault;
using service::FaultKind;

class FaultsTest : public ServiceFixture {
 protected:
  // Keeps the fixture's options and changes only the hang limit. Two minutes is far beyond the 20
  // s wait in arrived() and the 30 s bound on stop(), so a held request that ends within those
  // times was released and did not just expire.
  service::ServiceOptions options() override {
    service::ServiceOptions o = ServiceFixture::options();
    o.hangLimit = std::chrono::minutes(2);
    return o;
  }

  // Waits (bounded) until `count` requests have reached the service.
  bool arrived(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count runs on across faults, so a test that holds two requests in turn waits for 1 and
    // then for 2.
    while (service_->receivedRequests().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Keeps the client's transfers moving while this thread waits; the short sleep stops the
      // loop from spinning.
      client_->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  const Call translations{.path = "/v3/translations/menu", .query = "language=English"};
};

TEST_P(FaultsTest, AnswerFaultsHitOnlyTheirPath) {
  struct Case {
    const char* name;
    Fault fault;
    long status;
    std::function<void(const std::string&)> checkBody;
  } cases[] = {
      {"garbage", {.kind = FaultKind::Garbage}, 200,
       [](const std::string& body) { EXPECT_FALSE(bindings::json::parse(body)); }},
      {"500 with an envelope", {.kind = FaultKind::ServerError, .message = "Maintenance"}, 500,
       [](const std::string& body) {
         EXPECT_EQ(body, R"({"status":"error","message":"Maintenance"})");
       }},
      {"an oversized body", {.kind = FaultKind::OversizedBody, .bodyBytes = 100'000}, 200,
       [](const std::string& body) {
         EXPECT_EQ(body.size(), 100'000u);
         // The length alone is not enough: the large body must still parse as a success envelope,
         // so that size is its only unusual trait.
         auto parsed = bindings::json::parse(body);
         ASSERT_TRUE(parsed);
         EXPECT_EQ((*parsed)["status"], "success");
       }},
      {"a slow answer", {.kind = FaultKind::SlowAnswer, .delay = std::chrono::milliseconds(20)},
       200, [](const std::string& body) {
         EXPECT_EQ(body, R"({"status":"success","data":{"ping":1}})");
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Limits the fault to the path of the default request, so the translations request in the same
    // round must succeed while the fault is still set.
    c.fault.pathPrefix = "/v3/_ping";
    service_->setFault(c.fault);
    auto faulted = send({});
    EXPECT_EQ(faulted.statusCode, c.status);
    c.checkBody(faulted.body);
    EXPECT_TRUE(succeeded(envelope(translations)));
  }
  service_->clearFault();
  EXPECT_TRUE(succeeded(envelope({})));
}

TEST_P(FaultsTest, ANeverAnsweredRequestEndsAtTheClientsTimeLimit) {
  // Changed before restart() so that the restart can take it up. At 300 ms it runs out long before
  // the two-minute hang limit, which makes the client the side that gives up.
  clientTimeout_ = std::chrono::milliseconds(300);
  restart();
  service_->setFault({.kind = FaultKind::NeverAnswer});
  auto transfer = begin({});
  ASSERT_TRUE(finish(transfer));
  ASSERT_TRUE(transfer->failure());
  EXPECT_EQ(transfer->failure()->kind, bindings::HttpFailureKind::Timeout);
  service_->clearFault();
  EXPECT_TRUE(succeeded(envelope({})));
}

TEST_P(FaultsTest, AHeldRequestIsReleasedByClearingOrStopping) {
  service_->setFault({.kind = FaultKind::NeverAnswer});
  auto first = begin({});
  // Without this wait the fault could be cleared before the request reached the service, and
  // nothing would have been held.
  ASSERT_TRUE(arrived(1));
  EXPECT_FALSE(first->isDone());
  service_->clearFault();
  ASSERT_TRUE(finish(first));
  ASSERT_TRUE(first->response());
  // A request released by clearing the fault gets a proper error envelope, not a dropped
  // connection.
  EXPECT_EQ(first->response()->statusCode, 503);
  EXPECT_EQ(first->response()->body, R"({"status":"error","message":"ServiceUnavailable"})");

  service_->setFault({.kind = FaultKind::NeverAnswer});
  auto second = begin({});
  ASSERT_TRUE(arrived(2));
  auto stopStarted = std::chrono::steady_clock::now();
  service_->stop();  // with a two-minute hang limit, only the release lets this return soon
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, std::chrono::seconds(30));
  // Only the end of the transfer is required; whether it brings an answer or a failure is left
  // open.
  ASSERT_TRUE(finish(second));
}

TEST_P(FaultsTest, StopDoesNotWaitForAClientsIdleConnection) {
  ASSERT_TRUE(succeeded(envelope({})));  // the client keeps this connection open
  auto stopStarted = std::chrono::steady_clock::now();
  service_->stop();
  // An idle connection would otherwise hold its worker for the 5 s keep-alive time.
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, std::chrono::seconds(3));
  EXPECT_FALSE(service_->isRunning());
}

TEST_P(FaultsTest, AnAnswerResetMidwayIsATransportFailure) {
  service_->setFault({.kind = FaultKind::ResetMidAnswer});
  auto transfer = begin({});
  ASSERT_TRUE(finish(transfer));
  ASSERT_TRUE(transfer->failure());
  // The connection was made and no time limit ran out, so neither Connect nor Timeout fits.
  EXPECT_EQ(transfer->failure()->kind, bindings::HttpFailureKind::Other);
}

TEST_P(FaultsTest, RefusedConnectionsUntilTheFaultIsCleared) {
  // This first request can leave an open connection behind, so the refusal must also hold for a
  // client that was already connected.
  ASSERT_TRUE(succeeded(envelope({})));
  service_->setFault({.kind = FaultKind::Refuse});
  auto transfer = begin({});
  ASSERT_TRUE(finish(transfer));
  ASSERT_TRUE(transfer->failure());
  EXPECT_EQ(transfer->failure()->kind, bindings::HttpFailureKind::Connect);
  service_->clearFault();
  EXPECT_TRUE(succeeded(envelope({})));
}

TEST_P(FaultsTest, AForeignLocationPointsTheDeviceTokenElsewhere) {
  service_->setFault({.kind = FaultKind::ForeignLocation,
                      .foreignBase = "https://elsewhere.invalid:8443"});
  auto response = send({.verb = "POST", .path = "/v3/installations", .body = deviceRecord()});
  EXPECT_EQ(response.statusCode, 201);
  std::string location = response.header("location").value_or("");
  EXPECT_TRUE(location.starts_with("https://elsewhere.invalid:8443/v3/installations/"))
      << location;
  // The installation itself is real: its path answers on the service.
  Json token = envelope({.path = location.substr(location.find("/v3"))});
  // The request above drops the foreign scheme, host and port and keeps the part from /v3 on,
  // which shows that only the base of the address was altered.
  EXPECT_TRUE(succeeded(token)) << token.dump();
}

ZARVEX_ON_EVERY_STORE(FaultsTest);

}  // namespace
}  // namespace service_test
