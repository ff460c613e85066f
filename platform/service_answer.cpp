#include "platform/service_answer.h"

#include <charconv>
#include <limits>

#include "engine/log.h"

namespace {

using bindings::json::Json;

// A whole number as the service may write it: a JSON integer or a text of decimal digits.
std::optional<int> wholeNumber(const Json& value) {
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
      return std::nullopt;
    return static_cast<int>(n);
  }
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(n);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    int n = 0;
    auto [stop, error] = std::from_chars(begin, end, n);
    if (error == std::errc() && stop == end && begin != end) return n;
  }
  return std::nullopt;
}

}  // namespace

void logUnusableAnswer(std::string_view path, std::string_view reason) {
  engine::log::error("ZarvexAPI:" + std::string(path) + ": " + std::string(reason));
}

ServiceReply readReplyQuietly(const std::shared_ptr<const bindings::HttpTransfer>& transfer,
                              std::string* why) {
  ServiceReply reply;
  if (!transfer) {
    reply.kind = ServiceReply::Kind::TransportFailure;
    reply.failure = {bindings::HttpFailureKind::Other, "no service connection is open"};
    return reply;
  }
  if (const bindings::HttpResponse* response = transfer->response()) {
    reply.kind = ServiceReply::Kind::Answer;
    reply.response = response;
    return reply;
  }
  const bindings::HttpFailure* failure = transfer->failure();
  if (!failure) {
    *why = "the request ended with neither an answer nor a failure";
    return reply;
  }
  // The service did answer, but with more than the client reads; it is not a lost connection.
  if (failure->kind == bindings::HttpFailureKind::BodyTooLarge) {
    *why = "answer not read: " + failure->message;
    return reply;
  }
  reply.kind = ServiceReply::Kind::TransportFailure;
  reply.failure = *failure;
  return reply;
}

ServiceReply readReply(const std::shared_ptr<const bindings::HttpTransfer>& transfer,
                       std::string_view path) {
  std::string why;
  ServiceReply reply = readReplyQuietly(transfer, &why);
  if (reply.kind == ServiceReply::Kind::Unusable) logUnusableAnswer(path, why);
  return reply;
}

ServiceEnvelope readEnvelopeQuietly(const bindings::HttpResponse& response, std::string* why) {
  ServiceEnvelope envelope;
  auto parsed = bindings::json::parse(response.body);
  if (!parsed || !parsed->is_object()) {
    *why = "the answer is not a JSON object";
    return envelope;
  }
  envelope.root = std::move(*parsed);
  const auto* status = bindings::json::member(envelope.root, "status");
  if (!status) {
    *why = "the answer has no \"status\"";
    return envelope;
  }
  if (!status->is_string()) {
    *why = "the answer's \"status\" is not a text";
    return envelope;
  }
  if (status->get_ref<const std::string&>() == "success") {
    envelope.kind = ServiceEnvelope::Kind::Success;
    return envelope;
  }
  const auto* message = bindings::json::member(envelope.root, "message");
  if (!message) {
    *why = "the failure answer has no \"message\"";
    return envelope;
  }
  if (message->is_null()) {
    envelope.kind = ServiceEnvelope::Kind::FailureNullMessage;
    return envelope;
  }
  if (!message->is_string()) {
    *why = "the failure answer's \"message\" is not a text";
    return envelope;
  }
  envelope.kind = ServiceEnvelope::Kind::Failure;
  envelope.message = message->get<std::string>();
  return envelope;
}

ServiceEnvelope readEnvelope(const bindings::HttpResponse& response, std::string_view path) {
  std::string why;
  ServiceEnvelope envelope = readEnvelopeQuietly(response, &why);
  if (envelope.kind == ServiceEnvelope::Kind::Unusable) logUnusableAnswer(path, why);
  return envelope;
}

std::optional<std::int64_t> readPingData(const ServiceEnvelope& envelope, std::string_view path) {
  const auto* data = envelope.data();
  const auto ping = data ? bindings::json::getInt(*data, "ping") : std::nullopt;
  if (!ping) logUnusableAnswer(path, "\"data\".\"ping\" is missing or not an integer");
  return ping;
}

std::optional<DeviceTokenData> readDeviceTokenData(const ServiceEnvelope& envelope,
                                                   std::string_view path) {
  const auto* data = envelope.data();
  std::optional<std::string> user, token, installation, application;
  if (data) {
    user = bindings::json::getString(*data, "userGuid");
    token = bindings::json::getString(*data, "deviceToken");
    installation = bindings::json::getString(*data, "installationGuid");
    application = bindings::json::getString(*data, "applicationGuid");
  }
  if (!user || !token || !installation || !application) {
    logUnusableAnswer(path,
                      "\"data\" lacks one of the texts \"userGuid\", \"deviceToken\", "
                      "\"installationGuid\", \"applicationGuid\"");
    return std::nullopt;
  }
  return DeviceTokenData{std::move(*user), std::move(*token), std::move(*installation),
                         std::move(*application)};
}

std::optional<UserInfoData> readUserInfoData(const ServiceEnvelope& envelope,
                                             std::string_view path) {
  const Json* data = envelope.data();
  if (!data || !data->is_object()) {
    logUnusableAnswer(path, "\"data\" is missing or not an object");
    return std::nullopt;
  }
  const Json* percent = bindings::json::member(*data, "percentFillProfile");
  if (!percent) {
    logUnusableAnswer(path, "\"data\" has no \"percentFillProfile\"");
    return std::nullopt;
  }
  UserInfoData info;
  const bool percentEmpty = percent->is_null() || (percent->is_string() &&
                                                   percent->get_ref<const std::string&>().empty());
  if (!percentEmpty) {
    info.percentFillProfile = wholeNumber(*percent);
    if (!info.percentFillProfile) {
      logUnusableAnswer(path, "\"percentFillProfile\" is not a whole number");
      return std::nullopt;
    }
  }
  const Json* profile = bindings::json::member(*data, "profile");
  if (!profile || !profile->is_object()) {
    logUnusableAnswer(path, "\"profile\" is missing, null or not an object");
    return std::nullopt;
  }
  std::string* names[2] = {&info.firstname, &info.lastname};
  const char* keys[2] = {"firstname", "lastname"};
  for (int i = 0; i < 2; ++i) {
    const Json* name = bindings::json::member(*profile, keys[i]);
    if (!name || name->is_null()) continue;
    if (!name->is_string()) {
      logUnusableAnswer(path, "\"profile\".\"" + std::string(keys[i]) + "\" is not a text");
      return std::nullopt;
    }
    *names[i] = name->get<std::string>();
  }
  return info;
}

std::optional<RegistrationLocation> readRegistrationLocation(
    const bindings::HttpResponse& response, std::string_view path) {
  auto location = response.header("location");
  if (!location) {
    logUnusableAnswer(path, "the registration answer has no \"location\" header");
    return std::nullopt;
  }
  const auto v3 = location->find("/v3");
  if (v3 == std::string::npos) {
    logUnusableAnswer(path, "the registration answer's \"location\" has no \"/v3\" path");
    return std::nullopt;
  }
  std::string signedPath = location->substr(v3);
  return RegistrationLocation{std::move(*location), std::move(signedPath)};
}
