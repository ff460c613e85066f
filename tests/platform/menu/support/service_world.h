#pragma once
// The fixture of the tests that run the client against the reference service: the service
// in-process on a loopback port with its own CA and a client registered under a fresh secret, a
// world on a stepped clock (60 frames a second) whose phone keeps its files in a fresh temporary
// folder, the connection between them, the log captured and the process-wide state of the
// client reset before and after.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/world.h"
#include "platform/service_connection.h"
#include "service/service.h"
#include "sim/simulated_phone.h"
#include "tests/support/temp_folder.h"

namespace menu_test {

class ServiceWorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new world (a new run) with the phone's files in the fixture's folder, connected to the
  // service, or to `baseUrl` (trusting `caFile`) when given.
  void makeWorld(engine::DeviceProfile profile = {}, const std::string& baseUrl = {},
                 const std::string& caFile = {});
  // Runs frames until `done` holds; false if it does not within `maxFrames` frames or 20 s of
  // real time. Real time passes (1 ms at a time) only while a request is in flight.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 4000);
  void runFrames(int frames);

  testing_support::TempFolder folder_{"zarvex-menu"};
  engine::LogCapture log_;
  std::string clientId = "zarvex-test-client";
  std::string secret;
  std::unique_ptr<service::Service> service_;
  service::ServiceAddress address_;
  // The phone of the current run (sim/simulated_phone.h) and its world.
  std::unique_ptr<sim::SimulatedPhone> phone;
  engine::World* world = nullptr;
  std::unique_ptr<ServiceConnection> connection;
};

}  // namespace menu_test
