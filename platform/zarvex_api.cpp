// Creation and the start-up: ping, session, start-up progress and the next scene.

#include "platform/zarvex_api.h"

#include "bindings/java.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "platform/guid.h"
#include "platform/localization_controller.h"
#include "platform/service_answer.h"
#include "platform/startup_ads_initializer.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_api_events.h"

namespace {

const char* flagText(bool flag) { return flag ? "true" : "false"; }

// The Android classes the start-up reaches through the Java bridge.
constexpr std::string_view kPlayerClassName = "com.zarvex.engine.PlayerActivity";
constexpr std::string_view kEnvironmentClassName = "android.os.Environment";

// The external storage folder through the bridge; none when any step fails (the bridge has
// logged which). The handles are local references, released as each goes out of scope.
std::optional<std::string> externalStorageDirectory(const bindings::JavaBridge& bridge) {
  std::optional<bindings::JavaClass> player = bridge.findClass(kPlayerClassName);
  if (!player) return std::nullopt;
  std::optional<bindings::JavaObject> activity =
      player->getStatic<bindings::JavaObject>("currentActivity");
  player->release();
  if (!activity) return std::nullopt;
  std::optional<bindings::JavaClass> environment = bridge.findClass(kEnvironmentClassName);
  if (!environment) return std::nullopt;
  std::optional<bindings::JavaObject> directory =
      environment->callStatic<bindings::JavaObject>("getExternalStorageDirectory");
  environment->release();
  if (!directory) return std::nullopt;
  std::optional<std::string> path = directory->call<std::string>("getPath");
  directory->release();
  activity->release();
  return path;
}

}  // namespace

ZarvexAPI::ZarvexAPI() = default;

// Run state is left at its defaults, so a copy begins with Initialized false and no progress.
ZarvexAPI::ZarvexAPI(const ZarvexAPI& other)
    : ComponentBase(other),
      ClientID(other.ClientID),
      clientSecret(other.clientSecret),
      ApplicationName(other.ApplicationName) {}

ZarvexAPI::~ZarvexAPI() = default;

// Only static members are cleared. Fields of a live component, such as Initialized, keep their
// values, and externalStorageReader stays installed.
void ZarvexAPI::resetProcessState() {
  Instance = nullptr;
  NetworkAvailable = false;
  DeviceToken.reset();
  UserGuid.reset();
  InstallationGuid.reset();
  AppGuid.reset();
  SessionGuid.reset();
  InitializationProgressEvent.clear();
  InitializedEvent.clear();
}

void ZarvexAPI::onCreate() {
  if (!Instance) {
    Instance = this;
  } else if (Instance.get() != this) {
    // The later copy still runs its creation steps and goes at the end of this frame.
    world().destroy(*this);
  }
  world().keepAcrossScenes(object());
  if (!Initialized) Init();
  _localizationController = std::make_unique<LocalizationController>(*this);
  _localizationController->Init();
}

void ZarvexAPI::Init() {
  ZarvexAPIDebug::LogMessage(*this, "Init");
  ZarvexAPIDebug::LogMessage(*this, "Getting network availability");
  world().keepAcrossScenes(object());
  if (!GetAndroidRootDirectory()) return;
  startRoutine(GetNetworkStatus(
      [this] {
        SessionGuid = newGuid();
        startRoutine(CheckDeviceToken());
      },
      nullptr));
}

bool ZarvexAPI::GetAndroidRootDirectory() {
  if (world().device().platform() == engine::Platform::Android) {
    const bindings::JavaBridge* bridge = world().services().get<bindings::JavaBridge>();
    std::optional<std::string> path = bridge ? externalStorageDirectory(*bridge) : std::nullopt;
    if (!path) {
      engine::log::error(std::string("ZarvexAPI: the external storage folder cannot be read ") +
                         (bridge ? "through the Java bridge" : "(no Java bridge is installed)") +
                         "; the start-up stops");
      return false;
    }
    ZarvexAPIDebug::LogMessage(*this, "ExternalStorageDirectory: " + *path);
  }
  TokenDir = world().device().persistentDataPath() + "/.sysdata/";
  ZarvexAPIDebug::LogMessage(*this, "TokenDir: " + TokenDir);
  tokenpath = TokenDir + std::string(kTokenFileName);
  return true;
}

engine::Routine ZarvexAPI::GetNetworkStatus(Callback onComplete, Callback onFail) {
  const std::string path = "/v3/_ping";
  pingFailureMessage.reset();
  SignedExchange exchange = Exchange(bindings::HttpMethod::Get, path, "", "");
  // The failure's message is logged after the ping's own line.
  const ExchangeOutcome answer = co_await exchange.answer({.logFailureMessage = false});
  switch (answer.kind) {
    case ExchangeOutcome::Kind::Unusable:
    case ExchangeOutcome::Kind::Answer:
      co_return;
    case ExchangeOutcome::Kind::TransportFailure:
      NetworkAvailable = false;
      if (onComplete) onComplete();
      break;
    case ExchangeOutcome::Kind::Success: {
      const auto ping = readPingData(answer.envelope, path);
      if (!ping) co_return;
      NetworkAvailable = *ping != 0;
      if (onComplete) onComplete();
      break;
    }
    case ExchangeOutcome::Kind::Failure:
      ZarvexAPIDebug::LogMessage(*this, "Server unavailable");
      pingFailureMessage = answer.envelope.message;
      if (onFail) onFail();
      ZarvexAPIDebug::LogMessage(*this, answer.envelope.message);
      NetworkAvailable = false;
      break;
    case ExchangeOutcome::Kind::FailureNullMessage:
      ZarvexAPIDebug::LogMessage(*this, "Server unavailable");
      pingFailureMessage = std::string();
      break;
  }
  ZarvexAPIDebug::LogMessage(*this, std::string("Network available:") + flagText(NetworkAvailable));
  NetworkStatusChecked.raise();
}

engine::Routine ZarvexAPI::CheckDeviceToken() {
  const double startTime = world().time().time();
  showAdd = false;
  loadProgress = 0.0f;
  OnInitializationProgressEvent(0.1f);

  StartupAdsInitializer* ads = nullptr;
  world().visitObjects(engine::Inactive::Exclude, [&](const engine::Object& o) {
    ads = o.getComponent<StartupAdsInitializer>();
    return ads == nullptr;
  });
  if (!ads) {
    engine::log::error("ZarvexAPI: the scene has no ads initializer; the start-up stops");
    co_return;
  }
  ads->InitializeAds();

  co_await engine::waitUntil([this, startTime] {
    return loadProgress >= 1.0f || (world().time().time() - startTime > 30.0 && !showAdd);
  });
  // A registration that finished during the wait has run the initialized steps already.
  if (Initialized) co_return;
  OnInitializedEvent();
  Initialized = true;
}

void ZarvexAPI::OnInitializationProgressEvent(float progress) {
  if (!InitializationProgressEvent.hasSubscribers()) return;
  // Stored before raising, so a subscriber that reads loadProgress sees the value it is being told
  // about.
  loadProgress = progress;
  InitializationProgressEvent.raise(InitializationProgressEventArgs{progress});
}

void ZarvexAPI::OnInitializedEvent() {
  OnInitializationProgressEvent(1.0f);
  // Without the events component the session goes unrecorded, and the start-up still ends.
  if (ZarvexAPIEvents* events = ZarvexAPIEvents::Instance.get())
    events->StartSessionEvent();
  else
    engine::log::error(
        "ZarvexAPI: no ZarvexAPIEvents in the scene; the session and the gamepad are not "
        "recorded");
  CheckIsGamepadAvailable();
  world().loadScene(world().activeSceneIndex() + 1);
  InitializedEvent.raise();
}

void ZarvexAPI::CheckIsGamepadAvailable() {
  int connected = 0;
  for (const std::string& name : world().input().joystickNames())
    if (!name.empty()) ++connected;
  const bool available = connected > 0;
  // Without the events component the start-up has said so once already.
  if (ZarvexAPIEvents* events = ZarvexAPIEvents::Instance.get())
    events->SendCustomEvent(EventType::Gamepad, {available ? "Yes" : "No"}, "");
  ZarvexAPIDebug::LogMessage(*this, std::string("Gamepad availability: ") + flagText(available));
}
