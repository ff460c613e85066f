// SetLanguage with any text: a text it reads adds every key with its line breaks turned from
// backslash-n into real ones; a text it refuses changes nothing and raises nothing.

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "platform/zarvex_localization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  ZarvexLocalization::resetProcessState();
  int raised = 0;
  const auto subscription =
      ZarvexLocalization::LocalizationChanged.connect([&raised] { ++raised; });
  const std::string_view input = fuzz::text(data, size);
  ZarvexLocalization::SetLanguage(input);
  const bool readable = ZarvexLocalization::unreadableReason(input).empty();
  FUZZ_CHECK(raised == (readable ? 1 : 0));
  if (!readable) FUZZ_CHECK(ZarvexLocalization::dictionary.empty());
  for (const auto& [key, value] : ZarvexLocalization::dictionary) {
    FUZZ_CHECK(ZarvexLocalization::GetAll(key) == value);
    FUZZ_CHECK(value.find("\\n") == std::string::npos);
  }
  if (readable && !ZarvexLocalization::dictionary.empty()) {
    auto parsed = bindings::json::parse(input);
    FUZZ_CHECK(parsed && bindings::json::getString(*parsed, "status") == "success");
  }
  ZarvexLocalization::resetProcessState();
  return 0;
}
