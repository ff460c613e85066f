// The user-information answer: the envelope, then the profile (readUserInfoData), and the user
// name the routine would store from it.

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "platform/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const bindings::HttpResponse response = fuzz::answer(fuzz::text(data, size));
  const ServiceEnvelope envelope = readEnvelope(response, "/v3/users/u");
  if (envelope.kind != ServiceEnvelope::Kind::Success) return 0;
  const auto info = readUserInfoData(envelope, "/v3/users/u");
  if (!info) return 0;
  // An accepted profile implies that this member exists: `at` throws on a missing key, which would
  // end the run as a finding.
  const auto& profile = envelope.data()->at("profile");
  FUZZ_CHECK(profile.is_object());
  // An empty name is not compared, so the check accepts it whatever the profile holds.
  if (!info->firstname.empty())
    FUZZ_CHECK(bindings::json::getString(profile, "firstname") == info->firstname);
  if (!info->lastname.empty())
    FUZZ_CHECK(bindings::json::getString(profile, "lastname") == info->lastname);
  const std::string userName = info->firstname + " " + info->lastname;
  // The extra 1 is the space: names of 3 and 4 characters give 8, and two empty names give 1.
  FUZZ_CHECK(userName.size() == info->firstname.size() + info->lastname.size() + 1);
  return 0;
}
