// The translations answer: the envelope, then the whole body loaded as the localization text
// (what LocalizationController does with an answer that succeeded).

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "platform/service_answer.h"
#include "platform/zarvex_localization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  ZarvexLocalization::resetProcessState();
  const bindings::HttpResponse response = fuzz::answer(fuzz::text(data, size));
  const ServiceEnvelope envelope = readEnvelope(response, "/v3/translations/menu");
  if (envelope.kind != ServiceEnvelope::Kind::Success) return 0;
  ZarvexLocalization::SetLanguage(response.body);
  const bool readable = ZarvexLocalization::unreadableReason(response.body).empty();
  FUZZ_CHECK(readable || ZarvexLocalization::dictionary.empty());
  if (readable) {
    for (const auto& [key, value] : envelope.data()->items())
      FUZZ_CHECK(ZarvexLocalization::Exists(key));
  }
  return 0;
}
