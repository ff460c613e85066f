// The service's other requests: usage event uploads, translations, banners and the account.

#include <chrono>
#include <thread>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/type_name.h"
#include "engine/world.h"
#include "platform/http_request_chain.h"
#include "platform/service_answer.h"
#include "platform/service_connection.h"
#include "platform/signed_exchange.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_api_events.h"

namespace {

using bindings::json::Json;

// Holds ZarvexAPIEvents' lock from the moment a batch is sent until its routine ends, however
// it ends (a stopped routine included), so a lost routine can never leave the cache locked.
class SendLock {
 public:
  // A new lock holds nothing, so a routine that ends before take() releases nothing.
  SendLock() = default;
  // Copying is ruled out because two holders would each release, and the first to go would unlock
  // the cache while the batch was still out.
  SendLock(const SendLock&) = delete;
  SendLock& operator=(const SendLock&) = delete;
  void take() {
    // The instance is remembered so that the destructor unlocks the same object that was locked,
    // even if Instance has changed in the meantime.
    events_ = ZarvexAPIEvents::Instance;
    if (events_) events_->LockSendEvents = true;
  }
  ~SendLock() {
    if (events_) events_->LockSendEvents = false;
  }

 private:
  engine::Ref<ZarvexAPIEvents> events_;
};

// What a finished batch upload came to; the exchange has written its log lines.
ZarvexAPI::BatchAnswer batchAnswerOf(const ExchangeOutcome& answer) {
  using Outcome = ZarvexAPI::BatchOutcome;
  // Sorts the exchange's results by what the sender should do with the batch. A Failure becomes
  // Rejected only for the messages RefusesTheBatchForGood knows, so "PayloadTooLarge" is Rejected
  // and any other message is Failed. The kinds grouped at the end carry no verdict on the batch
  // and come out as Unusable.
  switch (answer.kind) {
    case ExchangeOutcome::Kind::Success:
      return {Outcome::Delivered, {}};
    case ExchangeOutcome::Kind::TransportFailure:
      return {Outcome::Failed, {}};
    case ExchangeOutcome::Kind::Failure:
      return {ZarvexAPI::RefusesTheBatchForGood(answer.envelope.message) ? Outcome::Rejected
                                                                         : Outcome::Failed,
              answer.envelope.message};
    case ExchangeOutcome::Kind::Unusable:
    case ExchangeOutcome::Kind::Answer:
    case ExchangeOutcome::Kind::FailureNullMessage:
      break;
  }
  return {Outcome::Unusable, {}};
}

}  // namespace

// Reads a transfer that was sent elsewhere and sends nothing itself. It goes through the same
// batchAnswerOf as the two sending methods, so one answer gets one verdict on all three ways.
ZarvexAPI::BatchAnswer ZarvexAPI::ReadBatchAnswer(
    const std::shared_ptr<const bindings::HttpTransfer>& transfer) {
  const SignedExchange exchange(transfer, std::string(kEventBatchPath), engine::typeName(*this));
  return batchAnswerOf(exchange.read());
}

// The batch and the callbacks are taken by value because the routine outlives the call that starts
// it; references could dangle once it is suspended.
engine::Routine ZarvexAPI::SendCustomEventBatch(
    std::string batch, Callback onSuccess, Callback onFail,
    std::function<void(const std::string&)> onRejected) {
  // Declared before the exchange and released when the routine's locals are destroyed, so the
  // callbacks below still run with the cache locked.
  SendLock lock;
  SignedExchange exchange =
      Exchange(bindings::HttpMethod::Post, std::string(kEventBatchPath), "", batch);
  // Taken after the request has been handed over and before the first suspension, so no other code
  // on this thread finds the cache unlocked while the answer is awaited.
  lock.take();
  const ExchangeOutcome outcome = co_await exchange.answer();
  const BatchAnswer answer = batchAnswerOf(outcome);
  switch (answer.outcome) {
    case BatchOutcome::Delivered:
      if (onSuccess) onSuccess();
      break;
    // A caller that gave no onRejected still hears of the refusal, because the case falls through
    // to onFail. It then cannot tell it from a failure worth another try.
    case BatchOutcome::Rejected:
      if (onRejected) {
        onRejected(answer.message);
        break;
      }
      [[fallthrough]];
    case BatchOutcome::Failed:
      if (onFail) onFail();
      break;
    // No callback runs for an unusable answer; the caller only sees the lock released.
    case BatchOutcome::Unusable:
      break;
  }
}

// Blocks the calling thread until the answer is in or the limit has passed, for a moment when no
// routine can be resumed. It does not take LockSendEvents, which only SendCustomEventBatch does.
ZarvexAPI::BatchAnswer ZarvexAPI::SendCustomEventBatchNow(const std::string& batch,
                                                          std::chrono::milliseconds limit) {
  const SignedExchange exchange =
      Exchange(bindings::HttpMethod::Post, std::string(kEventBatchPath), "", batch);
  const auto& transfer = exchange.transfer();
  ServiceConnection* connection = this->connection();
  // Without a connection SendSigned gives no transfer. The loop is then skipped and the empty
  // exchange is still read for its outcome.
  if (transfer && connection) {
    // The steady clock keeps the limit true when the device's wall clock is set during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each round polls, checks for completion and only then checks the deadline, so an answer that
    // came in with the last poll still counts. The wait's cast drops fractions of a millisecond,
    // and the added 1 ms makes up for it: 2.7 ms left waits up to 3, and 0.4 ms waits 1 rather
    // than spinning on 0.
    for (;;) {
      connection->client().poll();
      if (transfer->isDone()) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        connection->client().cancel(transfer);
        break;
      }
      // No frame runs any more; the answer is waited for here, until the socket can move.
      connection->client().wait(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()) + std::chrono::milliseconds(1));
    }
  }
  return batchAnswerOf(exchange.read());
}

// Success here means that an answer came back: the envelope is not read and the status code is not
// looked at. An unusable exchange calls neither callback.
engine::Routine ZarvexAPI::SendCustomEvent(AppCustomEvent appEvent, Callback onSuccess,
                                           Callback onFail) {
  const std::string path = "/v3/events";
  const std::string body = bindings::json::dump(appEvent.ToJson());
  SignedExchange exchange = Exchange(bindings::HttpMethod::Post, path, "", body);
  const ExchangeOutcome answer = co_await exchange.answer({.envelope = false});
  if (answer.kind == ExchangeOutcome::Kind::TransportFailure) {
    if (onFail) onFail();
  } else if (answer.kind == ExchangeOutcome::Kind::Answer) {
    if (onSuccess) onSuccess();
  }
}

engine::Routine ZarvexAPI::GetLocalization(std::string language,
                                           std::function<void(const std::string&)> onSuccess,
                                           Callback onFail) {
  const std::string path = "/v3/translations/menu";
  SignedExchange exchange = Exchange(bindings::HttpMethod::Get, path, "language=" + language, "");
  const ExchangeOutcome answer = co_await exchange.answer();
  if (answer.kind == ExchangeOutcome::Kind::Success) {
    // The raw body is passed on, not the parsed data, because ZarvexLocalization::SetLanguage
    // reads the whole envelope text, status included.
    if (onSuccess) onSuccess(answer.response->body);
  } else if (answer.kind == ExchangeOutcome::Kind::TransportFailure ||
             answer.kind == ExchangeOutcome::Kind::Failure) {
    if (onFail) onFail();
  }
}

// Both failures reach the same callback as text: the transport's own message when no answer came,
// the service's message when it refused. On success the caller gets the whole parsed envelope
// root.
engine::Routine ZarvexAPI::GetBannerRequest(int bannerPlaceID,
                                            std::function<void(const Json&)> onSuccess,
                                            std::function<void(const std::string&)> onFail) {
  const std::string path = "/v3/banners/" + std::to_string(bannerPlaceID);
  const std::string query = "language=" + std::string(world().device().systemLanguageName()) +
                            "&installationGuid=" + InstallationGuid.value_or("");
  SignedExchange exchange = Exchange(bindings::HttpMethod::Get, path, query, "");
  const ExchangeOutcome answer = co_await exchange.answer();
  if (answer.kind == ExchangeOutcome::Kind::Success) {
    if (onSuccess) onSuccess(answer.envelope.root);
  } else if (answer.kind == ExchangeOutcome::Kind::TransportFailure) {
    if (onFail) onFail(answer.failure.message);
  } else if (answer.kind == ExchangeOutcome::Kind::Failure) {
    if (onFail) onFail(answer.envelope.message);
  }
}

std::string ZarvexAPI::UserName() const {
  // The world is asked for only when this object is in one. Outside a world, or without
  // preferences, the name is empty, the same as a name that is an empty text.
  if (!inWorld()) return {};
  engine::Prefs* prefs = world().prefs();
  return prefs ? prefs->getString("UserName") : std::string();
}

void ZarvexAPI::SetUserName(const std::string& name) { StorePreference("UserName", name); }

// Signs this device's token in to an account, then reads the account's details through a one-step
// chain. onSuccess runs only after those details have been stored, so the caller finds the new
// user name in place.
engine::Routine ZarvexAPI::SigninDevice(std::string email, std::string password, Callback onSuccess,
                                        SigninFailCallback onFail) {
  const std::string path = "/v3/users/signin/device";
  const std::string body = bindings::json::dump(ZarvexAPIDeviceInfo::SigninData{
      std::move(email), std::move(password), DeviceToken.value_or("")}
                                                    .ToJson());
  SignedExchange exchange = Exchange(bindings::HttpMethod::Post, path, "", body);
  const ExchangeOutcome answer = co_await exchange.answer();
  if (answer.kind == ExchangeOutcome::Kind::TransportFailure) {
    // onFail tells the two failures apart by its second argument: a transport failure has an empty
    // message and the failure record, a refusal has the service's message and no record.
    if (onFail) onFail(std::string(), answer.failure);
    co_return;
  }
  if (answer.kind == ExchangeOutcome::Kind::Failure) {
    if (onFail) onFail(answer.envelope.message, std::nullopt);
    co_return;
  }
  if (answer.kind != ExchangeOutcome::Kind::Success) co_return;

  engine::Ref<ZarvexAPI> self(this);
  HttpRequestChain& chain = object().addComponent<HttpRequestChain>();
  chain.Source = this;
  // No progress value, since the progress events belong to the start-up chain in Install. The
  // request uses the UserGuid already held; the sign-in answer is not read for one.
  chain.RequestChain.push_back(ChainStep(&ZarvexAPI::UserInfoRequest, "UserInfoRequest", std::nullopt));
  chain.startRoutine(chain.StartChain(
      [self, onSuccess = std::move(onSuccess)] {
        if (self) ZarvexAPIDebug::LogMessage(*self, "SigninDevice: Success");
        if (onSuccess) onSuccess();
      },
      nullptr));
}

engine::Routine ZarvexAPI::UserInfoRequest(Callback onSuccess, Callback onFail) {
  const std::string path = "/v3/users/" + UserGuid.value_or("");
  SignedExchange exchange = Exchange(bindings::HttpMethod::Get, path, "", "");
  const ExchangeOutcome answer = co_await exchange.answer();
  if (answer.kind == ExchangeOutcome::Kind::TransportFailure ||
      answer.kind == ExchangeOutcome::Kind::Failure) {
    if (onFail) onFail();
    co_return;
  }
  if (answer.kind != ExchangeOutcome::Kind::Success) co_return;

  // Everything is checked before anything changes, so a bad answer leaves the account as it was.
  const auto profile = readUserInfoData(answer.envelope, path);
  if (!profile) co_return;
  // An answer without the percentage keeps the earlier value instead of resetting it to zero.
  if (profile->percentFillProfile) percentFillProfile_ = *profile->percentFillProfile;
  // The two names are joined with one space whatever they hold: "A" and "B" give "A B", and an
  // empty last name leaves "A " with the space at its end.
  SetUserName(profile->firstname + " " + profile->lastname);
  if (onSuccess) onSuccess();
}

// Serves requests whose caller waits for no result: there are no callbacks, and the outcome shows
// only in the log. The line written here holds the name alone, not the body, which may contain a
// password or a code.
engine::Routine ZarvexAPI::LogOnlyRequest(std::string name, std::string path, std::string body,
                                          bool logLocation) {
  ZarvexAPIDebug::LogMessage(*this, name);
  SignedExchange exchange = Exchange(bindings::HttpMethod::Post, path, "", body);
  const ExchangeOutcome answer = co_await exchange.answer({.envelope = false});
  if (logLocation && answer.kind == ExchangeOutcome::Kind::Answer) {
    if (auto location = answer.response->header("location"))
      ZarvexAPIDebug::LogMessage(*this, *location);
  }
}

// Not a coroutine itself: it builds the body at once and returns the routine of LogOnlyRequest,
// which owns its strings by value. The local Json may therefore go before the routine runs.
engine::Routine ZarvexAPI::RegisterUser(std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  return LogOnlyRequest("RegisterUser", "/v3/users/signup", bindings::json::dump(body), false);
}

// The one of the three account requests that asks for the "location" header of the answer to be
// logged.
engine::Routine ZarvexAPI::RegisterUserConfirm(std::string email, std::string code) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["code"] = std::move(code);
  return LogOnlyRequest("RegisterUserConfirm", "/v3/users/signup/confirm",
                        bindings::json::dump(body), true);
}

// The guid comes from the caller and goes into the path, and so into the signature; UserGuid of
// this object is not used.
engine::Routine ZarvexAPI::UserSetPassword(std::string userGuid, std::string password) {
  Json body = Json::object();
  body["password"] = std::move(password);
  return LogOnlyRequest("UserSetPassword", "/v3/users/" + userGuid + "/setPassword",
                        bindings::json::dump(body), false);
}
