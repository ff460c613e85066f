// The ping's answer: the envelope, then "data"."ping" (readPingData).

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "platform/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const bindings::HttpResponse response = fuzz::answer(fuzz::text(data, size));
  const ServiceEnvelope envelope = readEnvelope(response, "/v3/_ping");
  if (envelope.kind != ServiceEnvelope::Kind::Success) return 0;
  const auto ping = readPingData(envelope, "/v3/_ping");
  // An answer without a usable ping passes unchecked; a ping that was read must equal a second
  // lookup of the same member in the envelope's data.
  if (ping) FUZZ_CHECK(bindings::json::getInt(*envelope.data(), "ping") == ping);
  return 0;
}
