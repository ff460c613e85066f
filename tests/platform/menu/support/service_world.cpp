/*
 * Puts a fresh in-process service behind each test and, on request, builds a simulated phone with
 * a world and a connection to that service. SetUp fills the address that makeWorld falls back on,
 * and makeWorld has to run before the frame-running calls, which dereference the world. The
 * connection is made on a world that belongs to the phone, so it is released before the phone,
 * both at the end and when a new run replaces an old one.
 */
#include "tests/platform/menu/support/service_world.h"

#include <chrono>

#include "platform/guid.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_localization.h"
#include "tests/support/service_options.h"
#include "tests/support/run_until.h"

namespace menu_test {

void ServiceWorldTest::SetUp() {
  ZarvexAPI::resetProcessState();
  ZarvexLocalization::resetProcessState();
  ZarvexAPIDebug::DEBUG = true;
  // A fresh secret per test: none is written into the tests.
  secret = newGuid();
  service_ = std::make_unique<service::Service>(
      testing_support::clientTestServiceOptions(clientId, secret));
  auto address = service_->start();
  ASSERT_TRUE(address);
  address_ = *address;
}

void ServiceWorldTest::TearDown() {
  connection.reset();
  phone.reset();
  world = nullptr;
  service_.reset();
  ZarvexAPI::resetProcessState();
  ZarvexLocalization::resetProcessState();
}

void ServiceWorldTest::makeWorld(engine::DeviceProfile profile, const std::string& baseUrl,
                                 const std::string& caFile) {
  // The folder is left alone, so a second call starts from the files of the run before.
  connection.reset();
  phone.reset();
  sim::SimulatedPhoneOptions options;
  options.profile = profile;
  options.dataFolder = folder_.path() / "files";
  options.sensors = sim::PhoneSensorKind::Scripted;
  phone = std::make_unique<sim::SimulatedPhone>(std::move(options));
  world = &phone->world();
  bindings::HttpSettings http;
  http.caFile = caFile.empty() ? address_.caFile : caFile;
  http.timeout = std::chrono::milliseconds(5000);
  connection =
      std::make_unique<ServiceConnection>(*world, baseUrl.empty() ? address_.url : baseUrl, http);
}

bool ServiceWorldTest::runUntil(const std::function<bool()>& done, int maxFrames) {
  return platform_test::runWorldUntil(*world, connection.get(), done, maxFrames);
}

void ServiceWorldTest::runFrames(int frames) {
  int left = frames;
  // The predicate counts its own calls: with 3 it answers false, false, true.
  runUntil([&] { return --left <= 0; }, frames);
}

}  // namespace menu_test
