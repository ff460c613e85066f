#pragma once
// What the fuzz targets share. The code under test writes one log line per bad input, which
// would drown libFuzzer's own output, so the engine log goes to a sink that drops it. A broken
// invariant aborts, which libFuzzer reports as a finding together with the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bindings/http.h"
#include "engine/log.h"

namespace fuzz {

class DropLines final : public engine::LogSink {
 public:
  void write(engine::LogLevel, std::string_view) override {}
};

inline void silenceLog() {
  static const bool attached = [] {
    engine::log::addSink(std::make_shared<DropLines>());
    return true;
  }();
  (void)attached;
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// An answer of the service whose body is the input, as the HTTP binding hands it over.
inline bindings::HttpResponse answer(std::string_view body, long status = 200) {
  bindings::HttpResponse response;
  response.statusCode = status;
  response.statusText = "OK";
  response.headers = {{"Content-Type", "application/json"}};
  response.body = std::string(body);
  return response;
}

[[noreturn]] inline void broken(const char* check, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", check, file, line);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::broken(#condition, __FILE__, __LINE__))
