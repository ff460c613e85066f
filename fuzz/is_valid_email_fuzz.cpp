// The e-mail check with any text: an accepted text has an "@", and one line break at the very
// end changes nothing (the end anchor accepts it).

#include "fuzz/fuzz_support.h"
#include "platform/zarvex_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const std::string_view input = fuzz::text(data, size);
  const bool valid = ZarvexUtils::IsValidEmail(input);
  if (valid) FUZZ_CHECK(input.find('@') != std::string_view::npos);
  if (!input.ends_with('\n'))
    FUZZ_CHECK(ZarvexUtils::IsValidEmail(std::string(input) + "\n") == valid);
  return 0;
}
