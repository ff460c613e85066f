// The first HTTPS request of a process, with the configured CA file as the only trust store:
// the start-up ping to the in-process reference service. Prints the whole first request on the
// real clock (from send() until its answer is in: the client's first use of TLS, the CA file
// read, connecting, the handshake, the request and the answer), the TLS handshake within it as
// libcurl measured it (handshake done minus TCP connected), and the longest single poll() while
// the request was in flight: a poll is made once per frame, so the longest one is the most the
// ping can hold a frame up.
//
// "First of the process" happens once per process, so the program runs itself as a child a few
// times, each child making one first request, and reports the median handshake and the worst
// poll of all children.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/figure.h"
#include "bindings/http.h"
#include "engine/log.h"
#include "service/service.h"

namespace {

constexpr int kRuns = 7;
constexpr const char* kChildFlag = "--first-request";
constexpr double kFrameMilliseconds = 11.1;

class Silence final : public engine::LogSink {
 public:
  void write(engine::LogLevel, std::string_view) override {}
};

// One first request; prints "first <whole us> <handshake us> <longest poll us> <status>" or an
// error line.
int firstRequest() {
  service::ServiceOptions options;
  options.translationsDir = service::defaultTranslationsDir();
  service::Service service(std::move(options));
  auto address = service.start();
  if (!address) {
    std::printf("error the reference service did not start\n");
    return 1;
  }
  bindings::HttpSettings settings;
  settings.caFile = address->caFile;
  bindings::HttpClient client(settings);
  bindings::HttpRequest ping;
  ping.url = address->url + "/v3/_ping";
  using Clock = std::chrono::steady_clock;
  const auto sent = Clock::now();
  auto transfer = client.send(ping);

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  Clock::duration longest{};
  while (!transfer->isDone() && Clock::now() < deadline) {
    const auto start = Clock::now();
    client.poll();
    longest = std::max(longest, Clock::now() - start);
  }
  const auto whole = Clock::now() - sent;
  const bindings::HttpResponse* response = transfer->response();
  if (!response) {
    std::printf("error the ping got no answer: %s\n",
                transfer->failure() ? transfer->failure()->message.c_str() : "time limit");
    return 1;
  }
  const long long longestMicroseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(longest).count();
  std::printf("first %lld %lld %lld %ld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(whole).count()),
              static_cast<long long>(response->tlsDoneMicroseconds - response->connectMicroseconds),
              longestMicroseconds, response->statusCode);
  return 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kChildFlag) != 0) continue;
    auto silence = std::make_shared<Silence>();
    engine::log::addSink(silence);
    const int result = firstRequest();
    engine::log::removeSink(silence);
    return result;
  }

  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::fprintf(stderr, "network_bench: cannot find its own program\n");
    return 1;
  }
  self[length] = '\0';
  const std::string command = "'" + std::string(self) + "' " + kChildFlag;

  std::vector<double> wholes, handshakes, polls;
  for (int run = 0; run < kRuns; ++run) {
    std::unique_ptr<FILE, int (*)(FILE*)> child(::popen(command.c_str(), "r"), ::pclose);
    if (!child) continue;
    char line[512];
    while (std::fgets(line, sizeof line, child.get())) {
      long long whole = 0, handshake = 0, poll = 0;
      long status = 0;
      if (std::sscanf(line, "first %lld %lld %lld %ld", &whole, &handshake, &poll, &status) == 4) {
        std::printf("run %d: whole request %.2f ms, TLS handshake %.2f ms, longest poll %.2f ms, "
                    "HTTP %ld\n",
                    run + 1, whole / 1000.0, handshake / 1000.0, poll / 1000.0, status);
        wholes.push_back(whole / 1000.0);
        handshakes.push_back(handshake / 1000.0);
        polls.push_back(poll / 1000.0);
      } else {
        std::printf("run %d: %s", run + 1, line);
      }
    }
  }
  if (handshakes.empty()) {
    std::fprintf(stderr, "network_bench: no run made its first request\n");
    return 1;
  }
  const double worstPoll = *std::max_element(polls.begin(), polls.end());
  std::printf("\nfirst HTTPS request of a process, %zu runs: median whole request %.2f ms, "
              "median TLS handshake %.2f ms, longest poll %.2f ms\n",
              handshakes.size(), median(wholes), median(handshakes), worstPoll);
  bench::printFigure(7, "tls_first_request_ms", median(wholes), "ms", "<=", "5",
                     "the first HTTPS request, whole (TLS set-up, CA file, handshake, answer)");
  bench::printFigure(7, "tls_handshake_ms", median(handshakes), "ms", "record", "-",
                     "its TLS handshake alone (libcurl timings)");
  char frame[16];
  std::snprintf(frame, sizeof frame, "%.1f", kFrameMilliseconds);
  bench::printFigure(7, "ping_longest_poll_ms", worstPoll, "ms", "<=", frame,
                     "longest poll() during the first ping, real clock");
  return 0;
}
