// The registration's answer: status 201 and its "location" header (readRegistrationLocation),
// the header's value being the input; the body is not read.

#include "fuzz/fuzz_support.h"
#include "platform/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  bindings::HttpResponse response = fuzz::answer("{}", 201);
  response.headers.push_back({"Location", std::string(fuzz::text(data, size))});
  const auto location = readRegistrationLocation(response, "/v3/installations");
  if (!location) return 0;
  FUZZ_CHECK(location->url == fuzz::text(data, size));
  FUZZ_CHECK(location->signedPath.starts_with("/v3"));
  FUZZ_CHECK(location->url.ends_with(location->signedPath));
  FUZZ_CHECK(location->url.find("/v3") + location->signedPath.size() == location->url.size());
  return 0;
}
