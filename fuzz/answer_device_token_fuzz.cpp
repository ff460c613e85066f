// The device-token answer: the envelope, then the installation's four identifiers
// (readDeviceTokenData).

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "platform/service_answer.h"

// Input that either reader turns down ends the run quietly; only an accepted answer is held to the
// checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const bindings::HttpResponse response = fuzz::answer(fuzz::text(data, size));
  const std::string path = "/v3/installations/i/deviceToken";
  const ServiceEnvelope envelope = readEnvelope(response, path);
  if (envelope.kind != ServiceEnvelope::Kind::Success) return 0;
  const auto identity = readDeviceTokenData(envelope, path);
  if (!identity) return 0;
  const auto& d = *envelope.data();
  // Each identifier is looked up again in the raw JSON and compared with what the reader returned.
  // A lookup that finds no string gives an empty optional, which equals no string, so a value made
  // up by the reader fails too.
  FUZZ_CHECK(bindings::json::getString(d, "deviceToken") == identity->deviceToken);
  FUZZ_CHECK(bindings::json::getString(d, "userGuid") == identity->userGuid);
  FUZZ_CHECK(bindings::json::getString(d, "installationGuid") == identity->installationGuid);
  FUZZ_CHECK(bindings::json::getString(d, "applicationGuid") == identity->applicationGuid);
  return 0;
}
