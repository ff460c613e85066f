#include "platform/service_answer.h"

#include "engine/log.h"

void logUnusableAnswer(std::string_view path, std::string_view reason) {
  engine::log::error("ZarvexAPI:" + std::string(path) + ": " + std::string(reason));
}

ServiceReply readReply(const std::shared_ptr<const bindings::HttpTransfer>& transfer,
                       std::string_view path) {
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
    logUnusableAnswer(path, "the request ended with neither an answer nor a failure");
    return reply;
  }
  // The service did answer, but with more than the client reads; it is not a lost connection.
  if (failure->kind == bindings::HttpFailureKind::BodyTooLarge) {
    logUnusableAnswer(path, "answer not read: " + failure->message);
    return reply;
  }
  reply.kind = ServiceReply::Kind::TransportFailure;
  reply.failure = *failure;
  return reply;
}

ServiceEnvelope readEnvelope(const bindings::HttpResponse& response, std::string_view path) {
  ServiceEnvelope envelope;
  auto parsed = bindings::json::parse(response.body);
  if (!parsed || !parsed->is_object()) {
    logUnusableAnswer(path, "the answer is not a JSON object");
    return envelope;
  }
  envelope.root = std::move(*parsed);
  const auto* status = bindings::json::member(envelope.root, "status");
  if (!status) {
    logUnusableAnswer(path, "the answer has no \"status\"");
    return envelope;
  }
  if (!status->is_string()) {
    logUnusableAnswer(path, "the answer's \"status\" is not a text");
    return envelope;
  }
  if (status->get_ref<const std::string&>() == "success") {
    envelope.kind = ServiceEnvelope::Kind::Success;
    return envelope;
  }
  const auto* message = bindings::json::member(envelope.root, "message");
  if (!message) {
    logUnusableAnswer(path, "the failure answer has no \"message\"");
    return envelope;
  }
  if (message->is_null()) {
    envelope.kind = ServiceEnvelope::Kind::FailureNullMessage;
    return envelope;
  }
  if (!message->is_string()) {
    logUnusableAnswer(path, "the failure answer's \"message\" is not a text");
    return envelope;
  }
  envelope.kind = ServiceEnvelope::Kind::Failure;
  envelope.message = message->get<std::string>();
  return envelope;
}
