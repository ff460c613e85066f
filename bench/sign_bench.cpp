// Signing one request, next to the raw digests it cannot do without (two MD5, two
// HMAC-SHA256, two Base64 over the same inputs), measured side by side in the same run. The
// ratio says what the signing itself adds: the string to sign, the key text and the header.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/figure.h"
#include "bindings/digest.h"
#include "platform/zarvex_api.h"

namespace {

// A sign-in body, a typical size for the client's requests.
const std::string kBody =
    R"({"email":"ann.lee@mail.example","password":"long-enough-password","deviceToken":")"
    "5f0c9d8e7b6a5f4e3d2c1b0a9f8e7d6c5b4a3f2e1d0c9b8a7f6e5d4c3b2a1f0e\"}";
const std::string kPath = "/v3/users/signin/device";
const std::string kVerb = "POST";
const std::string kClientId = "zarvex-vr";
// The benchmark's own key, not a deployment's secret.
const std::string kKey = "bench-signing-key-0123456789";
constexpr std::int32_t kTimestamp = 1552000000;

void SignRequest(benchmark::State& state) {
  ZarvexAPI api;
  api.ClientID = kClientId;
  api.clientSecret = kKey;
  api.currentTimestamp = kTimestamp;
  for (auto _ : state) {
    std::string header = api.GetAuthHeaderSignature(kBody, kVerb, kPath, "");
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(SignRequest);

void RawDigests(benchmark::State& state) {
  const std::string timestamp = std::to_string(kTimestamp);
  const std::string keyMessage = kVerb + kKey;
  // Built once, so only the digests are measured.
  const std::string toSign = "clientId=" + kClientId + ";HTTPVerb=" + kVerb + ";path=" + kPath +
                             ";query=" + bindings::md5Hex("") + ";body=" + bindings::md5Hex(kBody) +
                             ";timestamp=" + timestamp + ";";
  const std::string keyText = bindings::base64Encode(bindings::hmacSha256(timestamp, keyMessage));
  for (auto _ : state) {
    std::string queryHash = bindings::md5Hex("");
    std::string bodyHash = bindings::md5Hex(kBody);
    std::string key = bindings::base64Encode(bindings::hmacSha256(timestamp, keyMessage));
    std::string signature = bindings::base64Encode(bindings::hmacSha256(keyText, toSign));
    benchmark::DoNotOptimize(queryHash);
    benchmark::DoNotOptimize(bodyHash);
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(signature);
  }
}
BENCHMARK(RawDigests);

// Keeps the time per iteration of every run, for the ratio printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        nanoseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatio() const {
    auto sign = nanoseconds_.find("SignRequest");
    auto raw = nanoseconds_.find("RawDigests");
    if (sign == nanoseconds_.end() || raw == nanoseconds_.end() || raw->second <= 0.0) return;
    std::printf("\nsigning one request / its raw digests: %.2f (%.0f ns / %.0f ns)\n",
                sign->second / raw->second, sign->second, raw->second);
    bench::printFigure(5, "signing_ratio", sign->second / raw->second, "ratio", "<=", "1.3",
                       "signing a request / its raw digests");
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio();
  benchmark::Shutdown();
  return 0;
}
