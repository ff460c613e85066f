#pragma once
// The fixture of the service client's tests: a world on a stepped clock whose phone keeps its
// files in a fresh temporary folder, the log captured, the client's process-wide state reset,
// and a start scene with ZarvexAPI, ZarvexAPIEvents and doubles for the parts that come later
// (the ads initializer and the start-up progress display).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"
#include "platform/notification.h"
#include "platform/service_connection.h"
#include "platform/startup_ads_initializer.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_events.h"
#include "sim/simulated_phone.h"
#include "tests/support/temp_folder.h"

namespace platform_test {

struct TempFolder : testing_support::TempFolder {
  TempFolder() : testing_support::TempFolder("zarvex-platform") {}
};

// What the doubles of the start scene saw; owned by the test, since the doubles go with the
// start scene.
struct StartSceneRecord {
  int adsCalls = 0;
  std::function<void()> onInitializeAds;
  std::vector<float> progress;
};

// Stands in for the ads initializer: counts the start-up's request and runs what the test scripted.
class FakeAdsInitializer final : public engine::ComponentBase<FakeAdsInitializer>,
                                 public StartupAdsInitializer {
 public:
  StartSceneRecord* record = nullptr;
  void InitializeAds() override {
    ++record->adsCalls;
    if (record->onInitializeAds) record->onInitializeAds();
  }
};

// Stands in for the start-scene progress display: subscribes when first active and records
// every progress it is told; like the display it leaves at 1.0 unless told to stay.
class ProgressRecorder final : public engine::ComponentBase<ProgressRecorder> {
 public:
  ProgressRecorder() = default;
  // A copy has the settings and starts unsubscribed.
  ProgressRecorder(const ProgressRecorder& other)
      : ComponentBase(other), record(other.record), leaveAtOne(other.leaveAtOne) {}

  StartSceneRecord* record = nullptr;
  bool leaveAtOne = true;

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  Notification<const InitializationProgressEventArgs&>::Connection subscription_;
};

struct StartScene {
  bool events = true;
  bool ads = true;
  bool progress = true;
  bool leaveAtOne = true;
  int maxEventBatchSize = 100;
  float eventBatchSendRate = 5.0f;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new world (a new run of the application) with the phone's files in the same folder, and
  // the phone's Java bridge.
  void makeWorld(engine::SystemLanguage language = engine::SystemLanguage::English);
  void connect(const std::string& baseUrl, const std::string& caFile = {},
               std::chrono::milliseconds timeLimit = std::chrono::milliseconds(5000),
               std::size_t maxBodyBytes = 8 * 1024 * 1024);
  // Builds the start scene (index 0; index 1 is an empty "intro") and opens it. The client's
  // settings are the fixture's clientId and secret.
  void openStartScene(StartScene layout = {});
  // A run's end: the quit hooks, then the connection and the world go.
  void endRun();
  // Runs frames until `done` holds; false if it does not within `maxFrames` frames or 20 s.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 4000);
  // The same, each request answered before the next frame (platform_test::runWorldUntil).
  bool runSettledUntil(const std::function<bool()>& done, int maxFrames = 4000);
  void runFrames(int frames);

  std::filesystem::path dataPath() const { return folder_.path() / "files"; }
  std::vector<std::filesystem::path> batchFiles() const;
  std::size_t countLines(std::string_view prefix) const;

  TempFolder folder_;
  engine::LogCapture log_;
  std::string clientId = "zarvex-test-client";
  std::string secret;
  // The phone of the current run (sim/simulated_phone.h) and its world; none between runs.
  std::unique_ptr<sim::SimulatedPhone> phone;
  engine::World* world = nullptr;
  std::unique_ptr<ServiceConnection> connection;
  ZarvexAPI* api = nullptr;
  ZarvexAPIEvents* events = nullptr;
  // The start scene's doubles (gone once the intro is loaded) write here.
  StartSceneRecord scene;
};

// Base64 of the HMAC key and signature, recomputed independently of the client from the
// parts of a received request, for checking what arrived.
std::string expectedAuthorization(const std::string& clientId, const std::string& secret,
                                  const std::string& verb, const std::string& path,
                                  const std::string& query, const std::string& body,
                                  const std::string& timestamp);
// "e7" from ("e", 7); written with snprintf, since g++ 12 at -O3 warns falsely on short strings
// put before a number's text.
std::string numbered(const char* prefix, int n);
// The timestamp="..." value of an Authorization header.
std::string headerTimestamp(const std::string& authorization);

}  // namespace platform_test
