// The service's other requests: usage event uploads, translations, banners and the account.

#include <chrono>
#include <thread>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "platform/http_request_chain.h"
#include "platform/service_answer.h"
#include "platform/service_connection.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_api_events.h"

namespace {

using bindings::json::Json;

bool finished(const std::shared_ptr<const bindings::HttpTransfer>& transfer) {
  return !transfer || transfer->isDone();
}

// Holds ZarvexAPIEvents' lock from the moment a batch is sent until its routine ends, however
// it ends (a stopped routine included), so a lost routine can never leave the cache locked.
class SendLock {
 public:
  SendLock() = default;
  SendLock(const SendLock&) = delete;
  SendLock& operator=(const SendLock&) = delete;
  void take() {
    events_ = ZarvexAPIEvents::Instance;
    if (events_) events_->LockSendEvents = true;
  }
  ~SendLock() {
    if (events_) events_->LockSendEvents = false;
  }

 private:
  engine::Ref<ZarvexAPIEvents> events_;
};

// The failure codes that refuse a batch's bytes themselves: sent again, they would be refused
// again. Everything else (a signature or clock problem, a busy or broken service) is the
// moment's, not the batch's.
bool rejectsTheContent(const std::string& message) {
  return message == "InvalidJsonData" || message == "PayloadTooLarge";
}

}  // namespace

ZarvexAPI::BatchAnswer ZarvexAPI::ReadBatchAnswer(
    const std::shared_ptr<const bindings::HttpTransfer>& transfer) {
  const std::string_view path = kEventBatchPath;
  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::Unusable) return {BatchOutcome::Unusable, {}};
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, std::string(path));
    return {BatchOutcome::Failed, {}};
  }
  ZarvexAPIDebug::DebugHTTPResponse(*reply.response, std::string(path));
  const ServiceEnvelope envelope = readEnvelope(*reply.response, path);
  if (envelope.kind == ServiceEnvelope::Kind::Success) return {BatchOutcome::Delivered, {}};
  if (envelope.kind != ServiceEnvelope::Kind::Failure) return {BatchOutcome::Unusable, {}};
  ZarvexAPIDebug::LogMessage(*this, envelope.message);
  return {rejectsTheContent(envelope.message) ? BatchOutcome::Rejected : BatchOutcome::Failed,
          envelope.message};
}

engine::Routine ZarvexAPI::SendCustomEventBatch(
    std::string batch, Callback onSuccess, Callback onFail,
    std::function<void(const std::string&)> onRejected) {
  SendLock lock;
  auto transfer = SendSigned(bindings::HttpMethod::Post, kEventBatchPath, "", batch);
  lock.take();
  co_await engine::waitUntil([&transfer] { return finished(transfer); });

  const BatchAnswer answer = ReadBatchAnswer(transfer);
  switch (answer.outcome) {
    case BatchOutcome::Delivered:
      if (onSuccess) onSuccess();
      break;
    case BatchOutcome::Rejected:
      if (onRejected) {
        onRejected(answer.message);
        break;
      }
      [[fallthrough]];
    case BatchOutcome::Failed:
      if (onFail) onFail();
      break;
    case BatchOutcome::Unusable:
      break;
  }
}

ZarvexAPI::BatchAnswer ZarvexAPI::SendCustomEventBatchNow(const std::string& batch,
                                                          std::chrono::milliseconds limit) {
  auto transfer = SendSigned(bindings::HttpMethod::Post, kEventBatchPath, "", batch);
  ServiceConnection* connection = ServiceConnection::current();
  if (transfer && connection) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      connection->client().poll();
      if (transfer->isDone()) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        connection->client().cancel(transfer);
        break;
      }
      // No frame runs any more; the answer is waited for here, in short steps.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return ReadBatchAnswer(transfer);
}

engine::Routine ZarvexAPI::SendCustomEvent(AppCustomEvent appEvent, Callback onSuccess,
                                           Callback onFail) {
  const std::string path = "/v3/events";
  const std::string body = bindings::json::dump(appEvent.ToJson());
  auto transfer = SendSigned(bindings::HttpMethod::Post, path, "", body);
  co_await engine::waitUntil([&transfer] { return finished(transfer); });

  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path);
    if (onFail) onFail();
  } else if (reply.kind == ServiceReply::Kind::Answer) {
    ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path);
    if (onSuccess) onSuccess();
  }
}

engine::Routine ZarvexAPI::GetLocalization(std::string language,
                                           std::function<void(const std::string&)> onSuccess,
                                           Callback onFail) {
  const std::string path = "/v3/translations/menu";
  auto transfer = SendSigned(bindings::HttpMethod::Get, path, "language=" + language, "");
  co_await engine::waitUntil([&transfer] { return finished(transfer); });

  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::Unusable) co_return;
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path);
    if (onFail) onFail();
    co_return;
  }
  ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path);
  const ServiceEnvelope envelope = readEnvelope(*reply.response, path);
  if (envelope.kind == ServiceEnvelope::Kind::Success) {
    if (onSuccess) onSuccess(reply.response->body);
  } else if (envelope.kind == ServiceEnvelope::Kind::Failure) {
    ZarvexAPIDebug::LogMessage(*this, envelope.message);
    if (onFail) onFail();
  }
}

engine::Routine ZarvexAPI::GetBannerRequest(int bannerPlaceID,
                                            std::function<void(const Json&)> onSuccess,
                                            std::function<void(const std::string&)> onFail) {
  const std::string path = "/v3/banners/" + std::to_string(bannerPlaceID);
  const std::string query = "language=" + std::string(world().device().systemLanguageName()) +
                            "&installationGuid=" + InstallationGuid.value_or("");
  auto transfer = SendSigned(bindings::HttpMethod::Get, path, query, "");
  co_await engine::waitUntil([&transfer] { return finished(transfer); });

  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::Unusable) co_return;
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path);
    if (onFail) onFail(reply.failure.message);
    co_return;
  }
  ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path);
  const ServiceEnvelope envelope = readEnvelope(*reply.response, path);
  if (envelope.kind == ServiceEnvelope::Kind::Success) {
    if (onSuccess) onSuccess(envelope.root);
  } else if (envelope.kind == ServiceEnvelope::Kind::Failure) {
    ZarvexAPIDebug::LogMessage(*this, envelope.message);
    if (onFail) onFail(envelope.message);
  }
}

std::string ZarvexAPI::UserName() const {
  if (!inWorld()) return {};
  engine::Prefs* prefs = world().prefs();
  return prefs ? prefs->getString("UserName") : std::string();
}

void ZarvexAPI::SetUserName(const std::string& name) { StorePreference("UserName", name); }

engine::Routine ZarvexAPI::SigninDevice(std::string email, std::string password, Callback onSuccess,
                                        SigninFailCallback onFail) {
  const std::string path = "/v3/users/signin/device";
  const std::string body = bindings::json::dump(ZarvexAPIDeviceInfo::SigninData{
      std::move(email), std::move(password), DeviceToken.value_or("")}
                                                    .ToJson());
  auto transfer = SendSigned(bindings::HttpMethod::Post, path, "", body);
  co_await engine::waitUntil([&transfer] { return finished(transfer); });

  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::Unusable) co_return;
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path);
    if (onFail) onFail(std::string(), reply.failure);
    co_return;
  }
  ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path);
  const ServiceEnvelope envelope = readEnvelope(*reply.response, path);
  if (envelope.kind == ServiceEnvelope::Kind::Failure) {
    ZarvexAPIDebug::LogMessage(*this, envelope.message);
    if (onFail) onFail(envelope.message, std::nullopt);
    co_return;
  }
  if (envelope.kind != ServiceEnvelope::Kind::Success) co_return;

  engine::Ref<ZarvexAPI> self(this);
  HttpRequestChain& chain = object().addComponent<HttpRequestChain>();
  chain.Source = this;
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
  auto transfer = SendSigned(bindings::HttpMethod::Get, path, "", "");
  co_await engine::waitUntil([&transfer] { return finished(transfer); });

  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::Unusable) co_return;
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path);
    if (onFail) onFail();
    co_return;
  }
  ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path);
  const ServiceEnvelope envelope = readEnvelope(*reply.response, path);
  if (envelope.kind == ServiceEnvelope::Kind::Failure) {
    ZarvexAPIDebug::LogMessage(*this, envelope.message);
    if (onFail) onFail();
    co_return;
  }
  if (envelope.kind != ServiceEnvelope::Kind::Success) co_return;

  // Everything is checked before anything changes, so a bad answer leaves the account as it was.
  const auto profile = readUserInfoData(envelope, path);
  if (!profile) co_return;
  if (profile->percentFillProfile) percentFillProfile_ = *profile->percentFillProfile;
  SetUserName(profile->firstname + " " + profile->lastname);
  if (onSuccess) onSuccess();
}

engine::Routine ZarvexAPI::LogOnlyRequest(std::string name, std::string path, std::string body,
                                          bool logLocation) {
  ZarvexAPIDebug::LogMessage(*this, name);
  auto transfer = SendSigned(bindings::HttpMethod::Post, path, "", body);
  co_await engine::waitUntil([&transfer] { return finished(transfer); });
  const ServiceReply reply = readReply(transfer, path);
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path);
  } else if (reply.kind == ServiceReply::Kind::Answer) {
    ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path);
    if (logLocation) {
      if (auto location = reply.response->header("location"))
        ZarvexAPIDebug::LogMessage(*this, *location);
    }
  }
}

engine::Routine ZarvexAPI::RegisterUser(std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  return LogOnlyRequest("RegisterUser", "/v3/users/signup", bindings::json::dump(body), false);
}

engine::Routine ZarvexAPI::RegisterUserConfirm(std::string email, std::string code) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["code"] = std::move(code);
  return LogOnlyRequest("RegisterUserConfirm", "/v3/users/signup/confirm",
                        bindings::json::dump(body), true);
}

engine::Routine ZarvexAPI::UserSetPassword(std::string userGuid, std::string password) {
  Json body = Json::object();
  body["password"] = std::move(password);
  return LogOnlyRequest("UserSetPassword", "/v3/users/" + userGuid + "/setPassword",
                        bindings::json::dump(body), false);
}
