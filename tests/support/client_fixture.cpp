/*
 * Runs the service client in a simulated phone, one application run at a time. A test makes a
 * world, optionally connects it, opens the start scene and steps frames until a condition holds;
 * ending the run and making another world keeps the same data folder, so files carry over. The
 * phone owns the world and the connection is built on that world, so teardown drops the connection
 * first. Helpers at the end rebuild or pick apart request signatures for comparison.
 */
#include "tests/support/client_fixture.h"

#include <cmath>
#include <cstdio>

#include "bindings/digest.h"
#include "platform/guid.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_localization.h"
#include "tests/support/run_until.h"

namespace platform_test {

// The value is stored before the subscription is dropped, so the final 1.0 is still recorded. The
// tolerance of 1e-6 absorbs float rounding.
void ProgressRecorder::onStart() {
  subscription_ = ZarvexAPI::InitializationProgressEvent.connect(
      [this](const InitializationProgressEventArgs& args) {
        record->progress.push_back(args.Progress);
        if (leaveAtOne && std::fabs(args.Progress - 1.0f) < 1e-6f) subscription_.disconnect();
      });
}

// The callback captures this component, so it must not stay connected after the component is gone.
void ProgressRecorder::onDestroy() { subscription_.disconnect(); }

void ClientTest::SetUp() {
  ZarvexAPI::resetProcessState();
  ZarvexLocalization::resetProcessState();
  ZarvexAPIDebug::DEBUG = true;
  // A fresh secret per test: no secret is written into the tests.
  secret = newGuid();
}

// The process state is reset only after the world has gone, so nothing its destruction does can
// leak into the next test.
void ClientTest::TearDown() {
  connection.reset();
  phone.reset();
  world = nullptr;
  ZarvexAPI::resetProcessState();
  ZarvexLocalization::resetProcessState();
  ZarvexAPIDebug::DEBUG = true;
}

// The raw world pointer is valid only as long as the phone, so the two are replaced together.
void ClientTest::makeWorld(engine::SystemLanguage language) {
  connection.reset();
  phone.reset();
  sim::SimulatedPhoneOptions options;
  options.profile.systemLanguage = language;
  options.dataFolder = dataPath();
  options.sensors = sim::PhoneSensorKind::Scripted;
  phone = std::make_unique<sim::SimulatedPhone>(std::move(options));
  world = &phone->world();
}

void ClientTest::connect(const std::string& baseUrl, const std::string& caFile,
                         std::chrono::milliseconds timeLimit, std::size_t maxBodyBytes) {
  if (!world) makeWorld();
  bindings::HttpSettings http;
  http.caFile = caFile;
  http.timeout = timeLimit;
  http.maxBodyBytes = maxBodyBytes;
  // Destroys the old connection before the new one is constructed; assignment alone would let both
  // exist for a moment.
  connection.reset();
  connection = std::make_unique<ServiceConnection>(*world, baseUrl, http);
}

void ClientTest::openStartScene(StartScene layout) {
  if (!world) makeWorld();
  engine::SceneList scenes;
  // The layout is captured by value because the builder is stored in the scene list, while
  // clientId and secret are read from the fixture when the builder runs.
  scenes.add("start", [this, layout](engine::World& w) {
    engine::Object& root = w.createObject("ZarvexAPI");
    api = &root.addComponent<ZarvexAPI>();
    api->ClientID = clientId;
    api->clientSecret = secret;
    api->ApplicationName = "Zarvex VR";
    // Cleared first, so a layout without events leaves null and not a pointer from an earlier
    // scene.
    events = nullptr;
    if (layout.events) {
      events = &root.addComponent<ZarvexAPIEvents>();
      events->MaxEventBatchSize = layout.maxEventBatchSize;
      events->EventBatchSendRate = layout.eventBatchSendRate;
    }
    if (layout.ads) w.createObject("Ads").addComponent<FakeAdsInitializer>().record = &scene;
    if (layout.progress) {
      auto& progress = w.createObject("Progress").addComponent<ProgressRecorder>();
      progress.record = &scene;
      progress.leaveAtOne = layout.leaveAtOne;
    }
  });
  scenes.add("intro", [](engine::World& w) { w.createObject("Intro"); });
  world->setScenes(std::move(scenes));
  ASSERT_TRUE(world->openScene(0));
}

// Quitting comes first, while the connection still exists for the quit hooks. Process-wide state
// is not reset here, unlike in TearDown.
void ClientTest::endRun() {
  if (world) world->quit();
  connection.reset();
  phone.reset();
  world = nullptr;
  api = nullptr;
  events = nullptr;
}

bool ClientTest::runUntil(const std::function<bool()>& done, int maxFrames) {
  return platform_test::runWorldUntil(*world, connection.get(), done, maxFrames);
}

bool ClientTest::runSettledUntil(const std::function<bool()>& done, int maxFrames) {
  return platform_test::runWorldUntil(*world, connection.get(), done, maxFrames, /*settle=*/true);
}

// The condition counts its own checks: with 3 frames it is false twice and true on the third.
void ClientTest::runFrames(int frames) {
  int left = frames;
  runUntil([&] { return --left <= 0; }, frames);
}

// A missing Cache folder sets the error code and gives an empty list. Directory order is
// unspecified, hence the sort.
std::vector<std::filesystem::path> ClientTest::batchFiles() const {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dataPath() / "Cache", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::size_t ClientTest::countLines(std::string_view prefix) const {
  std::size_t n = 0;
  for (const auto& line : log_.lines())
    if (line.starts_with(prefix)) ++n;
  return n;
}

// Signs in two steps: the first HMAC takes the timestamp and the verb joined to the secret, and
// its Base64 text, not its raw bytes, goes into the second with the string to sign. Query and body
// enter as MD5 hex, even when empty.
std::string expectedAuthorization(const std::string& clientId, const std::string& secret,
                                  const std::string& verb, const std::string& path,
                                  const std::string& query, const std::string& body,
                                  const std::string& timestamp) {
  const std::string toSign = "clientId=" + clientId + ";HTTPVerb=" + verb + ";path=" + path +
                             ";query=" + bindings::md5Hex(query) +
                             ";body=" + bindings::md5Hex(body) + ";timestamp=" + timestamp + ";";
  const std::string key = bindings::base64Encode(bindings::hmacSha256(timestamp, verb + secret));
  const std::string signature = bindings::base64Encode(bindings::hmacSha256(key, toSign));
  return "Signature clientId=\"" + clientId + "\",algorithm=\"hmac-sha256\",timestamp=\"" +
         timestamp + "\",signature=\"" + signature + "\"";
}

std::string numbered(const char* prefix, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  return text;
}

// Gives an empty string without the marker; timestamp="123" yields 123.
std::string headerTimestamp(const std::string& authorization) {
  const std::string marker = "timestamp=\"";
  auto begin = authorization.find(marker);
  if (begin == std::string::npos) return {};
  begin += marker.size();
  return authorization.substr(begin, authorization.find('"', begin) - begin);
}

}  // namespace platform_test
