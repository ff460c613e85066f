#include "platform/signed_exchange.h"

#include "platform/zarvex_api_debug.h"

ExchangeOutcome SignedExchange::read(ExchangeReading reading) const {
  using Kind = ExchangeOutcome::Kind;
  ExchangeOutcome outcome;
  const ServiceReply reply = readReply(transfer_, path_);
  if (reply.kind == ServiceReply::Kind::Unusable) return outcome;
  if (reply.kind == ServiceReply::Kind::TransportFailure) {
    ZarvexAPIDebug::DebugHTTPException(reply.failure, path_);
    outcome.kind = Kind::TransportFailure;
    outcome.failure = reply.failure;
    return outcome;
  }
  if (reading.logBody) {
    ZarvexAPIDebug::DebugHTTPResponse(*reply.response, path_);
  } else {
    ZarvexAPIDebug::DebugHTTPStatus(*reply.response, path_);
  }
  outcome.response = reply.response;
  outcome.kind = Kind::Answer;
  if (!reading.envelope) return outcome;
  outcome.envelope = readEnvelope(*reply.response, path_);
  switch (outcome.envelope.kind) {
    case ServiceEnvelope::Kind::Success:
      outcome.kind = Kind::Success;
      break;
    case ServiceEnvelope::Kind::Failure:
      outcome.kind = Kind::Failure;
      if (reading.logFailureMessage)
        ZarvexAPIDebug::LogMessage(std::string_view(sender_), outcome.envelope.message);
      break;
    case ServiceEnvelope::Kind::FailureNullMessage:
      outcome.kind = Kind::FailureNullMessage;
      break;
    case ServiceEnvelope::Kind::Unusable:
      outcome.kind = Kind::Unusable;
      outcome.response = nullptr;
      break;
  }
  return outcome;
}
