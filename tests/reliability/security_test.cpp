// The security promises of the client and the service, checked: no log line holds the client
// secret, a password or the device token; the signed header goes to the configured service
// only; the token file is the owner's alone; a certificate of another authority is no service;
// and the service refuses a wrong secret, an old or future timestamp and a request changed
// after it was signed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/guid.h"
#include "platform/http_request_chain.h"
#include "platform/utc_clock.h"
#include "platform/zarvex_api_debug.h"
#include "tests/support/scripted_server.h"
#include "tests/reliability/service_peer.h"
#include "tests/support/loopback_tls.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using bindings::json::Json;

class SecurityTest : public ServicePeerTest {
 protected:
  // The start-up through to the intro, with the ad reporting at once.
  void startUp() {
    online();
    scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
    ASSERT_TRUE(runUntil([&] { return introLoaded() && idle(); }));
  }
  // Registration, device token and user information, watched without the debug lines.
  void install() {
    engine::RoutineRef installing = api->startRoutine(api->Install(false));
    ASSERT_TRUE(runUntil([&] {
      return !installing.running() && idle() &&
             api->object().getComponents<HttpRequestChain>().empty();
    }));
  }
  // A request signed by the client's own signing and sent past its routines, for requests the
  // client never sends as they are (a confirmation read back, a request changed after signing).
  bindings::HttpResponse sendSigned(const std::string& verb, const std::string& signedPath,
                                    const std::string& signedQuery, const std::string& signedBody,
                                    const std::string& target, const std::string& body,
                                    std::optional<bindings::HttpMethod> sentVerb = {}) {
    api->SetTimeStamp();
    bindings::HttpRequest request;
    request.method = sentVerb ? *sentVerb
                     : verb == "POST" ? bindings::HttpMethod::Post
                                      : bindings::HttpMethod::Get;
    request.url = address_.url + target;
    request.body = body;
    request.headers = {{"Content-Type", "application/json; charset=UTF-8"},
                       {"Authorization", api->GetAuthHeaderSignature(signedBody, verb, signedPath,
                                                                     signedQuery)}};
    auto transfer = connection->client().send(request);
    EXPECT_TRUE(runUntil([&] { return transfer->isDone(); }));
    EXPECT_NE(transfer->response(), nullptr);
    return transfer->response() ? *transfer->response() : bindings::HttpResponse{};
  }
  static std::string message(const bindings::HttpResponse& response) {
    auto parsed = bindings::json::parse(response.body);
    return parsed ? bindings::json::getString(*parsed, "message", "") : "";
  }
};

class EveryLogLine : public SecurityTest, public ::testing::WithParamInterface<bool> {};

// Every line of a whole life of the client: start-up, registration, events, the account's
// sign-up, confirmation and password, sign-ins right and wrong, and the same requests failing
// at the transport and on garbage answers. The service runs in this process, so its lines are
// searched too.
TEST_P(EveryLogLine, HoldsNoSecretPasswordOrDeviceToken) {
  ZarvexAPIDebug::DEBUG = GetParam();
  const std::string password = "Pw-" + newGuid();
  const std::string wrongPassword = "Wrong-" + newGuid();
  const std::string email = "ann@mail.example";
  startUp();
  install();
  ASSERT_TRUE(ZarvexAPI::DeviceToken);
  const std::string token = *ZarvexAPI::DeviceToken;

  for (int i = 0; i < 3; ++i) events->SendCustomEvent(EventType::Common, {"e"}, "");
  events->WriteEventsCache();
  ASSERT_TRUE(events->SettleWorker());
  events->EventBatchList.clear();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty() && idle(); }, 2000));
  int done = 0;
  api->startRoutine(api->RegistrationRequest(true, [&] { ++done; }, [&] { ++done; }));
  api->startRoutine(api->UpdateRegistrationInfoRequest([&] { ++done; }, [&] { ++done; }));
  ASSERT_TRUE(runUntil([&] { return done == 2 && idle(); }));

  api->startRoutine(api->RegisterUser(email));
  ASSERT_TRUE(runUntil([&] { return service_->lastConfirmationCode().has_value() && idle(); }));
  Json confirm = Json::object();
  confirm["email"] = email;
  confirm["code"] = *service_->lastConfirmationCode();
  const std::string confirmBody = bindings::json::dump(confirm);
  const auto confirmed = sendSigned("POST", "/v3/users/signup/confirm", "", confirmBody,
                                    "/v3/users/signup/confirm", confirmBody);
  const std::string user = bindings::json::getString(
      bindings::json::parse(confirmed.body).value_or(Json())["data"], "userGuid", "");
  ASSERT_FALSE(user.empty()) << confirmed.body;
  api->startRoutine(api->UserSetPassword(user, password));
  ASSERT_TRUE(runUntil([&] { return requestsTo("/v3/users/" + user + "/setPassword") && idle(); }));

  auto signIn = [&](const std::string& with) {
    auto outcome = std::make_shared<int>(0);
    engine::RoutineRef signing = api->startRoutine(api->SigninDevice(
        email, with, [outcome] { *outcome = 1; },
        [outcome](const std::string&, const std::optional<bindings::HttpFailure>&) {
          *outcome = 2;
        }));
    EXPECT_TRUE(runUntil([&] {
      return !signing.running() && idle() &&
             api->object().getComponents<HttpRequestChain>().empty();
    }));
    return *outcome;
  };
  EXPECT_EQ(signIn(wrongPassword), 2);
  EXPECT_EQ(signIn(password), 1);
  service_->setFault({.kind = service::FaultKind::Garbage});
  EXPECT_EQ(signIn(password), 0);
  service_->setFault({.kind = service::FaultKind::Refuse});
  EXPECT_EQ(signIn(password), 2);
  api->startRoutine(api->UpdateRegistrationInfoRequest([&] { ++done; }, [&] { ++done; }));
  api->startRoutine(api->RegistrationRequest(true, [&] { ++done; }, [&] { ++done; }));
  ASSERT_TRUE(runUntil([&] { return done == 4 && idle(); }));
  endRun();

  const auto lines = log_.lines();
  EXPECT_GT(lines.size(), GetParam() ? 50u : 3u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(secret), std::string::npos) << "the client secret: " << line;
    EXPECT_EQ(line.find(password), std::string::npos) << "the password: " << line;
    EXPECT_EQ(line.find(wrongPassword), std::string::npos) << "a wrong password: " << line;
    EXPECT_EQ(line.find(token), std::string::npos) << "the device token: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Debug, EveryLogLine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DebugOn" : "DebugOff"; });

// The device-token request is the one that goes to an address the service hands out. However
// that address is dressed up, the signed header never leaves for a host, port or scheme other
// than the configured service's.
TEST_F(SecurityTest, TheSignedHeaderIsNeverSentToAnotherHost) {
  platform_test::ScriptedServer foreign;
  ASSERT_TRUE(foreign.ok());
  const std::string port = std::to_string(foreign.port());
  const std::string service = address_.url.substr(std::string("https://").size());
  startUp();
  const std::string elsewhere[] = {
      "https://127.0.0.1:" + port,
      "https://localhost:" + port,
      "HTTPS://127.0.0.1:" + port,
      "http://127.0.0.1:" + port,
      "https://" + service + "@127.0.0.1:" + port,
      "https://" + service + ".invalid",
  };
  for (const std::string& base : elsewhere) {
    SCOPED_TRACE(base);
    service_->setFault({.kind = service::FaultKind::ForeignLocation, .foreignBase = base});
    log_.clear();
    install();
    EXPECT_TRUE(log_.contains("ZarvexAPI:DeviceTokenRequest: Failed"));
    EXPECT_FALSE(ZarvexAPI::DeviceToken);
  }
  EXPECT_TRUE(foreign.requests().empty());
  EXPECT_FALSE(fs::exists(dataPath() / ".sysdata" / ZarvexAPI::kTokenFileName));

  service_->clearFault();
  install();
  EXPECT_TRUE(ZarvexAPI::DeviceToken) << "the same request goes to the service itself";
}

// Under a umask that would let anyone read, the files that carry the device token are still
// the owner's alone.
TEST_F(SecurityTest, TheTokenFileAndTheBatchesAreOwnerOnly) {
  const mode_t previous = ::umask(0);
  startUp();
  install();
  ASSERT_TRUE(ZarvexAPI::DeviceToken);
  ZarvexAPI::NetworkAvailable = false;  // the batch stays in the folder to be looked at
  events->SendCustomEvent(EventType::Common, {"e"}, "");
  events->WriteEventsCache();
  ASSERT_TRUE(events->SettleWorker());
  ::umask(previous);

  auto mode = [](const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(dataPath() / ".sysdata" / ZarvexAPI::kTokenFileName), 0600u);
  EXPECT_EQ(mode(dataPath() / ".sysdata"), 0700u);
  ASSERT_EQ(batchFiles().size(), 1u);
  EXPECT_EQ(mode(batchFiles()[0]), 0600u);
}

// A server whose certificate another authority signed is not the service: the start-up goes
// on without the network, no request (and so no signed header) reaches it, and the registration
// and the event upload fail at the transport.
TEST_F(SecurityTest, ACertificateFromAnotherAuthorityIsATransportFailure) {
  auto other = test_support::LoopbackTls::create();
  ASSERT_TRUE(other);
  makeWorld();
  connect(address_.url, other->caFile());
  openStartScene();
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return introLoaded() && idle(); }));
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  EXPECT_EQ(countLines("ZarvexAPI:Error processing /v3/_ping:"), 1u);

  int failures = 0;
  api->startRoutine(api->RegistrationRequest(false, nullptr, [&] { ++failures; }));
  api->startRoutine(api->SendCustomEventBatch("[]", nullptr, [&] { ++failures; }));
  ASSERT_TRUE(runUntil([&] { return failures == 2 && idle(); }));
  EXPECT_TRUE(service_->receivedRequests().empty());
}

struct Refusal {
  const char* name;
  std::function<void(ZarvexAPI&)> spoil;
  std::chrono::seconds clockOffset;
  const char* message;  // none: accepted
  friend void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }
};

class SignedRequests : public SecurityTest, public ::testing::WithParamInterface<Refusal> {};

// Requests that change something, through the client's own routines: refused with the
// service's code and without effect, while a clock four minutes off is still within the window.
TEST_P(SignedRequests, AreRefusedWithAWrongSecretOrATimestampOutsideTheWindow) {
  const Refusal& c = GetParam();
  startUp();
  const std::size_t installations = service_->installations();
  UtcClock::Override clock([&] { return std::chrono::system_clock::now() + c.clockOffset; });
  c.spoil(*api);
  log_.clear();
  int registered = 0, uploaded = 0, translated = 0, refused = 0, uploadRefused = 0;
  api->startRoutine(
      api->RegistrationRequest(false, [&] { ++registered; }, [&] { ++refused; }));
  api->startRoutine(api->SendCustomEventBatch(
      R"([{"deviceToken":null,"eventType":23,"sessionGuid":null,"createdAt":null}])",
      [&] { ++uploaded; }, [&] { ++uploadRefused; }));
  api->startRoutine(api->GetLocalization(
      "English", [&](const std::string&) { ++translated; }, [&] { ++refused; }));
  ASSERT_TRUE(runUntil([&] {
    return registered + refused + translated == 2 && uploaded + uploadRefused && idle();
  }));
  if (c.message) {
    EXPECT_EQ(refused, 2);
    // Refused for the moment, not for its content: the batch is kept for a later try.
    EXPECT_EQ(uploadRefused, 1);
    EXPECT_EQ(service_->installations(), installations);
    EXPECT_EQ(service_->eventsStored(), 0u);
    EXPECT_TRUE(log_.contains(std::string("ZarvexAPI:") + c.message));
  } else {
    EXPECT_EQ(registered + translated, 2);
    EXPECT_EQ(uploaded, 1);
    EXPECT_EQ(service_->installations(), installations + 1);
    EXPECT_EQ(service_->eventsStored(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedRequests,
    ::testing::Values(
        Refusal{"WrongSecret", [](ZarvexAPI& api) { api.clientSecret = "not-" + api.clientSecret; },
                0s, "InvalidSign"},
        Refusal{"NoSecret", [](ZarvexAPI& api) { api.clientSecret.clear(); }, 0s, "InvalidSign"},
        Refusal{"UnknownClient", [](ZarvexAPI& api) { api.ClientID = "someone-else"; }, 0s,
                "InvalidSign"},
        Refusal{"TenMinutesOld", [](ZarvexAPI&) {}, -600s, "RequestExpired"},
        Refusal{"TenMinutesAhead", [](ZarvexAPI&) {}, 600s, "RequestExpired"},
        Refusal{"FourMinutesOld", [](ZarvexAPI&) {}, -240s, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The header binds the verb, the path, the query and the body: a request changed in any of them
// after signing is refused, and the unchanged one is accepted.
TEST_F(SecurityTest, ARequestChangedAfterSigningIsRefused) {
  startUp();
  const std::string batch =
      R"([{"deviceToken":null,"eventType":23,"sessionGuid":null,"createdAt":null}])";
  const std::string other =
      R"([{"deviceToken":null,"eventType":24,"sessionGuid":null,"createdAt":null}])";
  EXPECT_EQ(message(sendSigned("POST", "/v3/events/batch", "", batch, "/v3/events/batch", other)),
            "InvalidSign");
  EXPECT_EQ(message(sendSigned("GET", "/v3/translations/menu", "language=English", "",
                               "/v3/translations/menu?language=German", "")),
            "InvalidSign");
  EXPECT_EQ(message(sendSigned("GET", "/v3/_ping", "", "", "/v3/translations/menu?", "")),
            "InvalidSign");
  EXPECT_EQ(message(sendSigned("PUT", "/v3/events/batch", "", batch, "/v3/events/batch", batch,
                               bindings::HttpMethod::Post)),
            "InvalidSign");
  EXPECT_EQ(message(sendSigned("POST", "/v3/events", "", batch, "/v3/events/batch", batch)),
            "InvalidSign");
  EXPECT_EQ(service_->eventsStored(), 0u);
  EXPECT_EQ(message(sendSigned("POST", "/v3/events/batch", "", batch, "/v3/events/batch", batch)),
            "");
  EXPECT_EQ(service_->eventsStored(), 1u);
}

}  // namespace
}  // namespace reliability
