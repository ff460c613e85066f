#pragma once
// ZarvexAPI: the one long-lived component of the platform services client. It signs every
// request to the maker's web service, runs the client's start-up (ping, session, start-up
// progress, the next scene), holds the installation's identity and offers the requests of the
// service: registration, device token, events, translations, banners, sign-in and account.
//
// Every request routine returned here is started by the caller on this component (or the
// chain that runs it). It signs and sends at once, waits (one look per frame) until the HTTP
// client has finished, and then calls exactly one of its callbacks, or none where stated:
// - no answer (transport failure, the request time limit included): the failure callback;
// - an answer it cannot use (not a JSON object, "status" or a member it reads missing or of
//   another type, a body over the size cap): one error line, no callback, nothing changes;
// - "status" "success": the success callback; any other status with a "message" text: that
//   message as a debug line, then the failure callback; with a null "message": no callback.
// Requests go to the base URL of the ServiceConnection of this component's world; without one
// they fail as transport failures. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/http.h"
#include "bindings/json.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "platform/app_custom_event.h"
#include "platform/http_request_chain.h"
#include "platform/notification.h"
#include "platform/signed_exchange.h"
#include "platform/zarvex_api_device_info.h"

class LocalizationController;
class ServiceConnection;

struct InitializationProgressEventArgs {
  float Progress = 0.0f;  // 0 .. 1
};

class ZarvexAPI final : public engine::ComponentBase<ZarvexAPI> {
 public:
  using Callback = std::function<void()>;
  // A sign-in failure: the service's message (empty for a transport failure) and the transport
  // failure, when there was one.
  using SigninFailCallback = std::function<void(const std::string& message,
                                                const std::optional<bindings::HttpFailure>& ex)>;

  ZarvexAPI();
  // Copies carry the settings only (ClientID, clientSecret, ApplicationName).
  ZarvexAPI(const ZarvexAPI& other);
  ~ZarvexAPI() override;

  // Settings, given by the scene.
  std::string ClientID;
  // Mixed into every request's key; never sent, logged or shown.
  std::string clientSecret;
  // Sent in the installation record.
  std::string ApplicationName;

  // Signing. currentTimestamp is the second the request being built is signed with; every
  // request routine stores a fresh GetTimestamp() here just before it signs.
  std::int32_t currentTimestamp = 0;
  // Seconds since 1970-01-01 00:00:00 UTC by the UtcClock, fraction dropped.
  static std::int32_t GetTimestamp();
  void SetTimeStamp();
  // "yyyy-MM-ddTHH:mm:ss.fffZ" in UTC by the UtcClock, e.g. 2019-03-07T09:05:02.041Z.
  static std::string GetFormattedW3CDate();
  // 32 lower-case hexadecimal digits.
  static std::string GetHashMD5(std::string_view data);
  // 32 raw bytes.
  static std::string HashHMAC(std::string_view key, std::string_view message);
  // 44 Base64 characters, signed with ClientID, clientSecret and currentTimestamp. An absent
  // query or body is the empty text.
  std::string GetSignature(std::string_view mbody, std::string_view httpVerb,
                           std::string_view methodPath, std::string_view queryStr) const;
  // The text the signature is computed over: "clientId=..;HTTPVerb=..;path=..;query=<md5>;
  // body=<md5>;timestamp=..;". It holds no secret.
  std::string stringToSign(std::string_view mbody, std::string_view httpVerb,
                           std::string_view methodPath, std::string_view queryStr) const;
  // The whole "Authorization" value: Signature clientId="..",algorithm="hmac-sha256",
  // timestamp="..",signature="..".
  std::string GetAuthHeaderSignature(std::string_view body, std::string_view requestMethod,
                                     std::string_view path, std::string_view query) const;
  // The base URL of the ServiceConnection of Instance's world; empty when there is no Instance
  // or no connection is open there.
  static std::string GetServerURL();

  // Identity of the installation and state of the start-up, shared by the process.
  static inline engine::Ref<ZarvexAPI> Instance;
  // Result of the last ping; false until a ping succeeds.
  static inline bool NetworkAvailable = false;
  static inline std::optional<std::string> DeviceToken;
  static inline std::optional<std::string> UserGuid;
  static inline std::optional<std::string> InstallationGuid;
  static inline std::optional<std::string> AppGuid;
  // Made when the start-up ping calls its completion action.
  static inline std::optional<std::string> SessionGuid;

  // False at creation; true once the start-up has finished.
  bool Initialized = false;
  // Last start-up progress reported, 0 .. 1.
  float loadProgress = 0.0f;
  // Set by the start-up ads initializer while the start-up ad is on screen.
  bool showAdd = false;
  // Persistent data folder + "/.sysdata/", and the device-token file inside it.
  std::string TokenDir;
  std::string tokenpath;
  // The "location" of a successful registration, and its part from the first "/v3" on.
  std::string URLInstallationsGetToken;
  std::string InstallationsGetTokenPath;
  std::unique_ptr<LocalizationController> _localizationController;

  // Raised by OnInitializationProgressEvent, only while someone is subscribed.
  static inline Notification<const InitializationProgressEventArgs&> InitializationProgressEvent;
  // Raised once, at the end of the start-up.
  static inline Notification<> InitializedEvent;
  // After every ping that does not end on an unusable answer.
  Notification<> NetworkStatusChecked;
  // The "message" of the last ping's failure answer ("" when it was null); none while the last
  // ping succeeded, got no answer or is still out. Set before NetworkStatusChecked is raised, so
  // the start scene can say why the start-up stopped.
  std::optional<std::string> pingFailureMessage;

  // Start-up.
  void Init();
  // Stores and raises `progress` (0 .. 1), only when someone is subscribed.
  void OnInitializationProgressEvent(float progress);
  // Queues the Gamepad usage event: "Yes" when a game controller is connected, else "No".
  void CheckIsGamepadAvailable();
  // Progress 1.0, session start, gamepad event, the next scene of the build, InitializedEvent.
  void OnInitializedEvent();
  engine::Routine GetNetworkStatus(Callback onComplete, Callback onFail);
  // The start-up wait: progress 0.1, the ads initializer, then until progress reaches 1.0 or
  // 30 s of game time have passed with no ad on screen; then the initialized steps.
  engine::Routine CheckDeviceToken();

  // Installation registration (no part of the start-up runs it): the registration, then the
  // device token and the user's information; a client that has not finished its start-up then
  // runs the initialized steps in its place, one that has does nothing more.
  engine::Routine Install(bool includeToken);
  engine::Routine RegistrationRequest(bool includeToken, Callback onSuccess, Callback onFail);
  // Goes to URLInstallationsGetToken only when it has the scheme, host and port of the
  // service base URL; any other address is refused with one error line and the failure
  // callback, so the signed header never reaches another host.
  engine::Routine DeviceTokenRequest(Callback onSuccess, Callback onFail);
  // onSuccess only on a "success" answer; the other answers follow the rule above.
  engine::Routine UpdateRegistrationInfoRequest(Callback onSuccess, Callback onFail);
  // Logs the phone's external storage folder, read through the Java bridge (the player's
  // "currentActivity", "android.os.Environment"'s "getExternalStorageDirectory", its
  // "getPath"; every handle is released on every path), then sets TokenDir and tokenpath. On
  // Android a failure of the bridge (none installed, a missing class, member or value) is one
  // error line and false, and Init ends there; other platforms have no Java side, and the
  // folder is not read.
  bool GetAndroidRootDirectory();
  // Writes `token` as the whole file, owner-only (0600) and atomically; false, with an error
  // line, when it cannot.
  bool WriteDeviceToken(const std::string& path, const std::string& token);
  // The file's first line; none, with an error line, when it cannot be read.
  std::optional<std::string> ReadDeviceToken(const std::string& path);
  // The UTC zone's offset as "hhmm", which is always "0000".
  static std::string GetTimeZoneOffset();
  // The installation record of this device and application.
  ZarvexAPIDeviceInfo::InstallationInfo GetInstallationInfo() const;

  // Usage event uploads. The batch upload holds ZarvexAPIEvents' LockSendEvents while it is in
  // flight. onSuccess: a "success" answer, the batch is stored. onRejected: the service refused
  // the batch's content for good ("InvalidJsonData", "PayloadTooLarge"): the same bytes will
  // never be taken. onFail: no answer, or any other failure answer (a 5xx, "RequestExpired",
  // "InvalidSign", ...), which a later try may get past. An answer that cannot be read calls
  // none of them.
  engine::Routine SendCustomEventBatch(
      std::string batch, Callback onSuccess, Callback onFail,
      std::function<void(const std::string& message)> onRejected = nullptr);
  // What a finished batch upload came to, by the rules above, with the same log lines:
  // Delivered (onSuccess), Rejected with the service's message (onRejected), Failed (onFail),
  // Unusable (no callback).
  enum class BatchOutcome { Delivered, Rejected, Failed, Unusable };
  struct BatchAnswer {
    BatchOutcome outcome = BatchOutcome::Unusable;
    std::string message;
  };
  static constexpr std::string_view kEventBatchPath = "/v3/events/batch";
  // The failure codes that refuse a batch's bytes themselves ("InvalidJsonData",
  // "PayloadTooLarge"): sent again, they would be refused again.
  static bool RefusesTheBatchForGood(std::string_view message);
  BatchAnswer ReadBatchAnswer(const std::shared_ptr<const bindings::HttpTransfer>& transfer);
  // The same upload waited for on the spot, polling the HTTP client here, for at most `limit`
  // (then cancelled: Failed). For the application's quit, after which no frame runs; it does
  // not take the lock.
  BatchAnswer SendCustomEventBatchNow(const std::string& batch, std::chrono::milliseconds limit);
  // Any answer of the service calls onSuccess (the body is not read); nothing in the
  // application uses it.
  engine::Routine SendCustomEvent(AppCustomEvent appEvent, Callback onSuccess, Callback onFail);

  // The menu texts of `language` ("English", "German", ...); onSuccess gets the whole answer.
  engine::Routine GetLocalization(std::string language,
                                  std::function<void(const std::string& answer)> onSuccess,
                                  Callback onFail);

  // The banner of a place; onSuccess gets the whole parsed answer, onFail a message.
  engine::Routine GetBannerRequest(
      int bannerPlaceID, std::function<void(const bindings::json::Json& answer)> onSuccess,
      std::function<void(const std::string& message)> onFail);

  // Account. UserName is kept in the preference store under "UserName" ("" when absent).
  std::string UserName() const;
  int PercentFillProfile() const { return percentFillProfile_; }
  bool FullProfile() const { return percentFillProfile_ == 100; }
  // On success the user information is fetched (its outcome does not change the sign-in's)
  // and then onSuccess runs.
  engine::Routine SigninDevice(std::string email, std::string password, Callback onSuccess,
                               SigninFailCallback onFail);
  engine::Routine UserInfoRequest(Callback onSuccess, Callback onFail);
  // Answers only go to the debug log.
  engine::Routine RegisterUser(std::string email);
  engine::Routine RegisterUserConfirm(std::string email, std::string code);
  engine::Routine UserSetPassword(std::string userGuid, std::string password);

  // Name of the device-token file inside TokenDir.
  static constexpr std::string_view kTokenFileName = "deviceToken";
  // Forgets the process-wide state (identity, network flag, subscribers), as a new process
  // starts; for tests and tools that run several starts in one process.
  static void resetProcessState();

 protected:
  void onCreate() override;

 private:
 public:
  // A request to `url` signed now (fresh timestamp, content type, authorization over `path`,
  // `query` and `body`), not yet sent. Touches no connection, so a worker thread may call it on
  // a copy of this component's settings.
  bindings::HttpRequest SignedRequest(bindings::HttpMethod verb, std::string url,
                                      std::string_view path, std::string_view query,
                                      const std::string& body);

 private:
  // The connection of this component's world, or none.
  ServiceConnection* connection() const;
  // Its base URL; empty when none is open.
  std::string serverUrl() const;
  // The signed first half of every request: fresh timestamp, address (`url`, or base URL +
  // path + "?" + query), headers, body, send. Null when no service connection is open.
  std::shared_ptr<const bindings::HttpTransfer> SendSigned(bindings::HttpMethod verb,
                                                           std::string_view path,
                                                           std::string_view query,
                                                           const std::string& body,
                                                           const std::string& url = {});
  // The same request as an exchange a routine awaits; its log lines name `path`.
  SignedExchange Exchange(bindings::HttpMethod verb, const std::string& path,
                          std::string_view query, const std::string& body,
                          const std::string& url = {});
  // A step of a request chain on this component: `request` with the chain's callbacks, then
  // "<name>: Success" (after reporting the start-up `progress`, when given) or "<name>: Failed"
  // in the debug log.
  ChainItem ChainStep(engine::Routine (ZarvexAPI::*request)(Callback, Callback), std::string name,
                      std::optional<float> progress);
  // Logs `name`, posts `body` and writes the answer to the debug log only.
  engine::Routine LogOnlyRequest(std::string name, std::string path, std::string body,
                                 bool logLocation);
  void SetUserName(const std::string& name);
  void StorePreference(std::string_view key, const std::string& value);

  int percentFillProfile_ = 0;
};
