#pragma once
// The client's test fixture (a world on a stepped clock, its phone's files in a temporary
// folder, the log captured) with the reference service in-process as its peer, on loopback
// over HTTPS with the service's own CA and the fixture's client id and secret.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bindings/json.h"
#include "service/service.h"
#include "tests/support/client_fixture.h"
#include "tests/support/service_options.h"

namespace reliability {

class ServicePeerTest : public platform_test::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    service_ = std::make_unique<service::Service>(options());
    auto address = service_->start();
    ASSERT_TRUE(address);
    address_ = *address;
  }
  void TearDown() override {
    ClientTest::TearDown();
    service_.reset();
  }

  virtual service::ServiceOptions options() {
    return testing_support::clientTestServiceOptions(clientId, secret);
  }

  // A new run of the application against the service.
  void online(engine::SystemLanguage language = engine::SystemLanguage::English,
              platform_test::StartScene layout = {},
              std::chrono::milliseconds timeLimit = std::chrono::milliseconds(5000),
              std::size_t maxBodyBytes = 8 * 1024 * 1024) {
    makeWorld(language);
    connect(address_.url, address_.caFile, timeLimit, maxBodyBytes);
    openStartScene(layout);
  }
  bool introLoaded() const { return world->activeSceneIndex() == 1; }
  // No request in flight, on the connection or in a pass of the events' worker.
  bool idle() const {
    return connection->client().inFlight() == 0 &&
           (!events || (!events->CachePassRunning() && !events->WritesPending()));
  }
  // Requests that reached the service whose path and query start with `prefix`.
  std::size_t requestsTo(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& r : service_->receivedRequests()) n += r.target.starts_with(prefix);
    return n;
  }
  // The event types the service stored, oldest first.
  std::vector<int> storedTypes() const {
    std::vector<int> types;
    for (const std::string& text : service_->storedEvents()) {
      auto record = bindings::json::parse(text);
      types.push_back(record ? static_cast<int>(bindings::json::getInt(*record, "eventType", 0))
                             : 0);
    }
    return types;
  }

  std::unique_ptr<service::Service> service_;
  service::ServiceAddress address_;
};

}  // namespace reliability
