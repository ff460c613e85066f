// The answer envelope as every request routine reads it first (readEnvelope): the banner and
// sign-in requests read nothing more, the others go on to their own members.

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "platform/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const bindings::HttpResponse response = fuzz::answer(fuzz::text(data, size));
  const ServiceEnvelope envelope = readEnvelope(response, "/v3/users/signin/device");
  if (envelope.kind == ServiceEnvelope::Kind::Unusable) return 0;
  FUZZ_CHECK(envelope.root.is_object());
  const auto status = bindings::json::getString(envelope.root, "status");
  FUZZ_CHECK(status.has_value());
  FUZZ_CHECK((*status == "success") == (envelope.kind == ServiceEnvelope::Kind::Success));
  if (envelope.kind == ServiceEnvelope::Kind::Failure)
    FUZZ_CHECK(bindings::json::getString(envelope.root, "message") == envelope.message);
  if (envelope.kind == ServiceEnvelope::Kind::FailureNullMessage)
    FUZZ_CHECK(envelope.root.at("message").is_null());
  return 0;
}
