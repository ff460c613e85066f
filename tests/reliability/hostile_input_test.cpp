// Input made to hurt, at every JSON reader of the client and the service: 100,000 levels of
// nesting and objects of 100,000 members are refused through the usual bad-answer and 400 paths,
// without a crash (the sanitized build runs the same cases), before anything recursive runs.
// A compressed body that inflates without end is refused once it passes the body cap, with the
// service's memory barely growing. Times are printed; the goal is a bench figure, not a check.

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "engine/log.h"
#include "platform/service_answer.h"
#include "platform/zarvex_localization.h"
#include "tests/service/service_fixture.h"

namespace reliability {
namespace {

using service_test::Json;
using Clock = std::chrono::steady_clock;

std::string deep(std::size_t levels) {
  return std::string(levels, '[') + "1" + std::string(levels, ']');
}

// Distinct keys (hexadecimal, to stay within the body cap), the costly case for an ordered object.
std::string wide(std::size_t members) {
  std::string text = "{";
  char key[32];
  for (std::size_t i = 0; i < members; ++i) {
    std::snprintf(key, sizeof key, "%s\"%zx\":0", i ? "," : "", i);
    text += key;
  }
  return text + "}";
}

const struct {
  const char* what;
  std::string value;
} kHostileValues[] = {
    {"100000 levels of nesting", deep(100'000)},
    {"an object of 100000 members", wide(100'000)},
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class HostileInputTest : public service_test::ServiceFixture {};

TEST_F(HostileInputTest, EveryServiceReaderAnswers400) {
  const std::string event = R"("eventType":5,"sessionGuid":"s","deviceToken":null,)"
                            R"("createdAt":"2019-03-07T09:05:02.041Z","param1":)";
  const std::string guid = "00000000-0000-4000-8000-000000000000";
  const struct {
    const char* verb;
    std::string path;
    std::string query;
    std::function<std::string(const std::string&)> body;
  } readers[] = {
      {"POST", "/v3/installations", "", [](auto& v) { return R"({"device":)" + v + "}"; }},
      {"PUT", "/v3/installations/" + guid, "deviceToken=" + std::string(64, 'a'),
       [](auto& v) { return R"({"device":)" + v + "}"; }},
      {"POST", "/v3/events", "", [&](auto& v) { return "{" + event + v + "}"; }},
      {"POST", "/v3/events/batch", "", [&](auto& v) { return "[{" + event + v + "}]"; }},
      {"POST", "/v3/users/signup", "",
       [](auto& v) { return R"({"email":"a@b.cd","x":)" + v + "}"; }},
      {"POST", "/v3/users/signup/confirm", "", [](auto& v) { return R"({"code":)" + v + "}"; }},
      {"POST", "/v3/users/" + guid + "/setPassword", "",
       [](auto& v) { return R"({"password":)" + v + "}"; }},
      {"POST", "/v3/users/signin/device", "", [](auto& v) { return R"({"email":)" + v + "}"; }},
  };
  double slowest = 0;
  for (const auto& reader : readers) {
    for (const auto& hostile : kHostileValues) {
      SCOPED_TRACE(std::string(reader.verb) + " " + reader.path + " with " + hostile.what);
      const std::string body = reader.body(hostile.value);
      ASSERT_LE(body.size(), 1024u * 1024u);
      const auto start = Clock::now();
      auto answer = send({.verb = reader.verb, .path = reader.path, .query = reader.query,
                          .body = body});
      slowest = std::max(slowest, msSince(start));
      EXPECT_EQ(answer.statusCode, 400);
      EXPECT_EQ(answer.body, R"({"status":"error","message":"InvalidJsonData"})");
    }
  }
  EXPECT_TRUE(service_->isRunning());
  EXPECT_EQ(service_->eventsStored(), 0u);
  std::printf("hostile input: the slowest 400 of the service took %.1f ms, request included\n",
              slowest);
}

TEST(HostileAnswers, EveryClientReaderTakesThemAsBadAnswers) {
  engine::LogCapture capture;
  double slowest = 0;
  for (const auto& hostile : kHostileValues) {
    SCOPED_TRACE(hostile.what);
    const std::string shapes[] = {
        R"({"status":"success","data":)" + hostile.value + "}",
        R"({"status":"error","message":"x","data":)" + hostile.value + "}",
        hostile.value,
    };
    for (const std::string& text : shapes) {
      for (const char* path : {"/v3/_ping", "/v3/installations/i/deviceToken", "/v3/users/u",
                               "/v3/translations/menu", "/v3/users/signin/device"}) {
        bindings::HttpResponse response;
        response.statusCode = 200;
        response.body = text;
        const auto start = Clock::now();
        const ServiceEnvelope envelope = readEnvelope(response, path);
        slowest = std::max(slowest, msSince(start));
        EXPECT_EQ(envelope.kind, ServiceEnvelope::Kind::Unusable) << path;
      }
      // The localization text, from an answer or from the phone's cache.
      ZarvexLocalization::resetProcessState();
      const auto start = Clock::now();
      ZarvexLocalization::SetLanguage(text);
      slowest = std::max(slowest, msSince(start));
      EXPECT_FALSE(ZarvexLocalization::unreadableReason(text).empty());
      EXPECT_TRUE(ZarvexLocalization::dictionary.empty());
    }
  }
  ZarvexLocalization::resetProcessState();
  std::printf("hostile input: the slowest refusal of a client reader took %.1f ms\n", slowest);
}

// The resident set's peak of this process (the service runs in it), in KiB, after the kernel
// was asked to start the peak afresh.
long peakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}
void restartPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// `piece` `times` over, as one gzip stream.
std::string gzip(const std::string& piece, int times) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out;
  char buffer[1 << 16];
  for (int i = 0; i < times; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

TEST_F(HostileInputTest, AGzipBombIsRefusedWith413OnceItPassesTheCap) {
  // About 1 MB that inflates to 1000 MiB of zeros.
  const std::string bomb = gzip(std::string(1 << 20, '\0'), 1000);
  ASSERT_LT(bomb.size(), 1024u * 1024u);
  httplib::SSLClient client("127.0.0.1", address_.port);
  client.set_ca_cert_path(address_.caFile.c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(20, 0);
  for (const char* path : {"/v3/events/batch", "/v3/installations", "/v3/no-such-path"}) {
    SCOPED_TRACE(path);
    const long before = peakKiB();
    restartPeak();
    const long start = peakKiB();
    auto result = client.Post(path, {{"Content-Encoding", "gzip"}}, bomb, "application/json");
    const long growthKiB = peakKiB() - start;
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(result->body, R"({"status":"error","message":"PayloadTooLarge"})");
    std::printf("gzip bomb of %zu bytes at %s: 413, peak memory grew by %.1f MiB (%ld KiB "
                "before)\n",
                bomb.size(), path, static_cast<double>(growthKiB) / 1024.0, before);
    EXPECT_LT(growthKiB, 16 * 1024);
  }
  // A compressed body within the cap reaches its route inflated: signed as the plain text.
  const std::string batch = "[]";
  const std::string signature = service_test::signedHeader(
      service_test::kClientId, service_test::kSecret, "POST", "/v3/events/batch", "", batch,
      clock_.load());
  auto small = client.Post("/v3/events/batch",
                           {{"Content-Encoding", "gzip"}, {"Authorization", signature}},
                           gzip(batch, 1), "application/json");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->body, R"({"status":"success","data":{"stored":0}})");
}

}  // namespace
}  // namespace reliability
