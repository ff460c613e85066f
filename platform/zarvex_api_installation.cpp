// Installation registration: the installation record, the device token and its file.

#include <cstdio>
#include <filesystem>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "platform/file_store.h"
#include "platform/http_request_chain.h"
#include "platform/service_answer.h"
#include "platform/signed_exchange.h"
#include "platform/url_origin.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"

// Registers the device and turns the answer into the identity that later requests use. Install
// awaits RegistrationRequest, which leaves an address and a signed path in members. It then starts
// a chain in which DeviceTokenRequest uses those two members to fetch the guids and the token, and
// UserInfoRequest needs the user guid fetched just before it, so the order of the steps is fixed.
// The token goes to a file and the guids go to the preferences. Requests report through callbacks,
// and an answer that cannot be used ends a request without calling either one.
std::string ZarvexAPI::GetTimeZoneOffset() {
  // The offset of the UTC zone itself, as the service has always received it.
  const int offsetMinutes = 0;
  char text[8];
  // Hours and minutes are each padded to two digits without a separator, so 0 gives "0000" and 90
  // minutes would give "0130".
  std::snprintf(text, sizeof text, "%02d%02d", offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

// Collects a fresh snapshot of the device on each call. RegistrationRequest and
// UpdateRegistrationInfoRequest both send it, so a field added here reaches both bodies.
ZarvexAPIDeviceInfo::InstallationInfo ZarvexAPI::GetInstallationInfo() const {
  const engine::Device& device = world().device();
  ZarvexAPIDeviceInfo::InstallationInfo info;
  // The editors report the phone system they stand in for, Windows as android and Mac as ios. The
  // Linux editor stands for neither, so os.name keeps its initial value.
  switch (device.platform()) {
    case engine::Platform::Android:
    case engine::Platform::WindowsEditor:
      info.os.name = "android";
      break;
    case engine::Platform::IPhone:
    case engine::Platform::MacEditor:
      info.os.name = "ios";
      break;
    case engine::Platform::LinuxEditor:
      break;
  }
  info.resolution.height = device.screenHeight();
  info.resolution.width = device.screenWidth();
  info.supports.accelerometer = device.supportsAccelerometer();
  info.supports.gyroscope = device.supportsGyroscope();
  info.memory.graphicMemorySize = device.graphicsMemorySizeMB();
  info.memory.maxTextureSize = device.maxTextureSize();
  info.memory.systemMemorySize = device.systemMemorySizeMB();
  info.datetime.timezone = GetTimeZoneOffset();
  info.app.id = device.identifier();
  info.app.name = ApplicationName;
  info.app.version = device.version();
  return info;
}

// A failed store is logged and not reported to the caller, so a request that saves its results
// here goes on and can still succeed.
void ZarvexAPI::StorePreference(std::string_view key, const std::string& value) {
  engine::Prefs* prefs = world().prefs();
  if (!prefs) return;  // the world has said why, once
  if (auto status = prefs->setString(key, value); !status) {
    engine::log::error("ZarvexAPI: cannot store \"" + std::string(key) + "\": " + status.error());
  }
}

// Packs one request into the three parts of a chain item: the call that starts it, the step after
// success and the step after failure. The request is a member pointer, so any method taking the
// two callbacks fits.
ChainItem ZarvexAPI::ChainStep(engine::Routine (ZarvexAPI::*request)(Callback, Callback),
                              std::string name, std::optional<float> progress) {
  engine::Ref<ZarvexAPI> self(this);
  return {[self, request](Callback onSuccess, Callback onFail) {
            return ((*self).*request)(std::move(onSuccess), std::move(onFail));
          },
          [self, name, progress] {
            if (!self) return;
            // Progress is reported only after the step's request has succeeded. A chain that is
            // not part of the start-up passes no value and raises no progress event.
            if (progress) self->OnInitializationProgressEvent(*progress);
            ZarvexAPIDebug::LogMessage(*self, name + ": Success");
          },
          [self, name] {
            if (self) ZarvexAPIDebug::LogMessage(*self, name + ": Failed");
          }};
}

engine::Routine ZarvexAPI::Install(bool includeToken) {
  // 0: no callback yet, 1: success, 2: failure.
  auto outcome = std::make_shared<int>(0);
  // Started apart from the co_await (see HttpRequestChain::StartChain).
  engine::RoutineRef registration = startRoutine(RegistrationRequest(
      includeToken, [outcome] { *outcome = 1; }, [outcome] { *outcome = 2; }));
  co_await registration;
  if (*outcome == 2) {
    ZarvexAPIDebug::LogMessage(*this, "Installation request failed!");
    co_return;
  }
  // Still 0 means that RegistrationRequest ended without a callback, as it does for an unusable
  // answer or an unreadable location. Nothing further is started then.
  if (*outcome != 1) co_return;

  engine::Ref<ZarvexAPI> self(this);
  HttpRequestChain& chain = object().addComponent<HttpRequestChain>();
  chain.Source = this;
  // The token request must come first: it sets UserGuid, from which UserInfoRequest builds its
  // path. The progress values 0.2 and 0.4 are reported as each step succeeds.
  chain.RequestChain.push_back(ChainStep(&ZarvexAPI::DeviceTokenRequest, "DeviceTokenRequest", 0.2f));
  chain.RequestChain.push_back(ChainStep(&ZarvexAPI::UserInfoRequest, "UserInfoRequest", 0.4f));
  // The chain runs as a routine of its own and is not awaited, so Install ends here while the two
  // requests are still under way.
  chain.startRoutine(chain.StartChain(
      [self] {
        if (!self) return;
        ZarvexAPIDebug::LogMessage(*self, "Install: Success");
        // A client that has started up already needs nothing more: a second session start,
        // gamepad event and scene load would be wrong.
        if (self->Initialized) return;
        // The event is raised while Initialized is still false, so a handler that reads the flag
        // during the call sees a client that has not finished starting.
        self->OnInitializedEvent();
        self->Initialized = true;
      },
      nullptr));
}

engine::Routine ZarvexAPI::RegistrationRequest(bool includeToken, Callback onSuccess,
                                               Callback onFail) {
  const std::string path = "/v3/installations";
  const std::string body =
      bindings::json::dump(ZarvexAPIDeviceInfo::DeviceInfo{GetInstallationInfo()}.ToJson());
  // With includeToken set but no token known, the query is still sent as "deviceToken=" with an
  // empty value. The same text is signed and put in the address.
  const std::string query = includeToken ? "deviceToken=" + DeviceToken.value_or("") : "";
  ZarvexAPIDebug::LogMessage(*this, serverUrl() + path);
  SignedExchange exchange = Exchange(bindings::HttpMethod::Post, path, query, body);
  const ExchangeOutcome answer = co_await exchange.answer({.envelope = false});
  if (answer.kind == ExchangeOutcome::Kind::Unusable) co_return;
  // The transport check stands first so that the response is looked at only when the exchange did
  // not fail on the way. Only status 201 counts as registered; a 200 goes to onFail too.
  if (answer.kind == ExchangeOutcome::Kind::TransportFailure ||
      answer.response->statusCode != 201) {
    if (onFail) onFail();
    co_return;
  }
  auto location = readRegistrationLocation(*answer.response, path);
  if (!location) co_return;
  // Both values come from one location and belong together: the first is the address
  // DeviceTokenRequest calls, the second the path it signs. They are replaced only once the
  // location has been read in full.
  URLInstallationsGetToken = std::move(location->url);
  InstallationsGetTokenPath = std::move(location->signedPath);
  if (onSuccess) onSuccess();
}

engine::Routine ZarvexAPI::DeviceTokenRequest(Callback onSuccess, Callback onFail) {
  // The address and path are copied into the routine, so a new registration that replaces the
  // members while this request waits cannot mix two locations.
  const std::string path = InstallationsGetTokenPath;
  const std::string url = URLInstallationsGetToken;
  if (!sameOrigin(url, serverUrl()) || url.rfind("https://", 0) != 0) {
    engine::log::error("ZarvexAPI:" + path + ": the device-token address \"" + url +
                       "\" is not on the configured service; it is not requested");
    if (onFail) onFail();
    co_return;
  }
  // The explicit address replaces the one SendSigned would build from the base address and the
  // path, while the signature still covers the path.
  SignedExchange exchange = Exchange(bindings::HttpMethod::Get, path, "", "", url);
  // The answer carries the device token, so its body stays out of the log.
  const ExchangeOutcome answer = co_await exchange.answer({.logBody = false});
  if (answer.kind == ExchangeOutcome::Kind::TransportFailure ||
      answer.kind == ExchangeOutcome::Kind::Failure) {
    if (onFail) onFail();
    co_return;
  }
  if (answer.kind != ExchangeOutcome::Kind::Success) co_return;
  // The identity is read as a whole before any member changes, so an unreadable answer keeps the
  // previous guids and token.
  auto identity = readDeviceTokenData(answer.envelope, path);
  if (!identity) co_return;
  UserGuid = std::move(identity->userGuid);
  DeviceToken = std::move(identity->deviceToken);
  InstallationGuid = std::move(identity->installationGuid);
  AppGuid = std::move(identity->applicationGuid);
  // The token is written to its file and not to the preferences. The result is not used here: if
  // the write fails, WriteDeviceToken logs it and the token in memory still serves this run.
  WriteDeviceToken(tokenpath, *DeviceToken);
  StorePreference("UserGUID", *UserGuid);
  StorePreference("InstallationGUID", *InstallationGuid);
  StorePreference("AppGUID", *AppGuid);
  if (onSuccess) onSuccess();
}

// Sends the same body as the registration, but as a PUT to the existing installation's path, so it
// belongs after DeviceTokenRequest has set InstallationGuid and DeviceToken.
engine::Routine ZarvexAPI::UpdateRegistrationInfoRequest(Callback onSuccess, Callback onFail) {
  const std::string path = "/v3/installations/" + InstallationGuid.value_or("");
  const std::string query = "deviceToken=" + DeviceToken.value_or("");
  const std::string body =
      bindings::json::dump(ZarvexAPIDeviceInfo::DeviceInfo{GetInstallationInfo()}.ToJson());
  SignedExchange exchange = Exchange(bindings::HttpMethod::Put, path, query, body);
  const ExchangeOutcome answer = co_await exchange.answer();
  if (answer.kind == ExchangeOutcome::Kind::Success) {
    if (onSuccess) onSuccess();
  } else if (answer.kind == ExchangeOutcome::Kind::TransportFailure ||
             answer.kind == ExchangeOutcome::Kind::Failure) {
    if (onFail) onFail();
  }
}

// Returns false after logging one error line when there is no path, the folder cannot be made or
// the write fails. The token itself is never put in a log line here.
bool ZarvexAPI::WriteDeviceToken(const std::string& path, const std::string& token) {
  ZarvexAPIDebug::LogMessage(*this, "Writing token at path: " + path);
  if (path.empty()) {
    engine::log::error("ZarvexAPI: the device token cannot be written: no token path");
    return false;
  }
  namespace fs = std::filesystem;
  const fs::path file(path);
  std::error_code ec;
  // The folder's permissions are set only when it is created here; a folder that already exists
  // keeps the ones it has.
  if (!fs::exists(file.parent_path(), ec)) {
    fs::create_directories(file.parent_path(), ec);
    // Only the application may look into the folder that holds its credentials.
    if (!ec) fs::permissions(file.parent_path(), fs::perms::owner_all, ec);
    if (ec) {
      engine::log::error("ZarvexAPI: the device token cannot be written: cannot create \"" +
                         file.parent_path().string() + "\": " + ec.message());
      return false;
    }
  }
  FileWriteOptions options;
  // Owner read and write, 0600 in octal, so other accounts on the device cannot read the token.
  options.permissions = fs::perms::owner_read | fs::perms::owner_write;
  if (std::string error = writeFileAtomically(file, token, options); !error.empty()) {
    engine::log::error("ZarvexAPI: the device token cannot be written: " + error);
    return false;
  }
  ZarvexAPIDebug::LogMessage(*this, "File writed at path:" + path);
  return true;
}

// An empty file gives an empty string, while a file that cannot be read gives no value, so callers
// can tell the two apart.
std::optional<std::string> ZarvexAPI::ReadDeviceToken(const std::string& path) {
  ZarvexAPIDebug::LogMessage(*this, "Reading file at path: " + path);
  std::string error;
  auto text = readWholeFile(path, &error);
  if (!text) {
    engine::log::error("ZarvexAPI: the device token cannot be read: " + error);
    return std::nullopt;
  }
  // Only the first line is the token. Without a line break, find gives npos and substr takes the
  // whole text; "abc\r\n" first becomes "abc\r", and the next step drops the carriage return.
  std::string line = text->substr(0, text->find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
