/*
 * Drives HttpClient over real loopback sockets and checks what a caller can read from a transfer
 * once it has ended. A test sends a request, keeps the returned shared transfer, polls the client
 * on its own thread until the transfer is done, then looks at either the response or the failure.
 * Tests that need answers use a fixture whose TLS server runs on a second thread and mostly echoes
 * or generates content from the path. The rest need no server: they aim at a port that refuses or
 * stays silent, or send requests that are rejected before any traffic.
 */
#include "bindings/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "engine/log.h"
#include "tests/support/dead_port.h"
#include "tests/support/loopback_tls.h"

namespace {

using bindings::HttpClient;
using bindings::HttpFailureKind;
using bindings::HttpMethod;
using bindings::HttpRequest;
using bindings::HttpSettings;
using bindings::HttpTransfer;
using Transfer = std::shared_ptr<const HttpTransfer>;

// Polls as a frame loop would until every transfer is done; false if that takes longer than
// any loopback request should.
bool pollUntilDone(HttpClient& client, const std::vector<Transfer>& transfers) {
  // The steady clock is not moved by changes to the system time, so the ten seconds are real
  // waiting time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto allDone = [&] {
    return std::all_of(transfers.begin(), transfers.end(),
                       [](const Transfer& t) { return t->isDone(); });
  };
  // Completion is tested before the deadline, so transfers that finish on the last poll still
  // count as done. An empty list returns true without polling.
  while (!allDone()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool pollUntilDone(HttpClient& client, const Transfer& transfer) {
  return pollUntilDone(client, std::vector<Transfer>{transfer});
}

// A refused or silent loopback port.
using RawSocket = test_support::DeadPort;

// Gives each test its own certificate authority, server and port, so no connection or counter
// carries over between tests. A failed assertion in SetUp skips the test body, but TearDown still
// runs and must cope with a half-built fixture.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tls_ = test_support::LoopbackTls::create();
    ASSERT_TRUE(tls_);
    server_ = std::make_unique<httplib::SSLServer>(tls_->serverCertFile().c_str(),
                                                   tls_->serverKeyFile().c_str());
    ASSERT_TRUE(server_->is_valid());
    // Without it the server's header and body writes wait out the client's delayed ACK.
    server_->set_tcp_nodelay(true);
    // Handlers are registered before the server thread exists, so the routing table is not changed
    // while requests are being matched against it.
    route();
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // Bound and listening already, so requests made before the thread runs just wait in line.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a loop that has begun; one still starting would run on and hang the join.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above gives up after 5000 sleeps of 1 ms, so at least five seconds pass before this
    // fails.
    ASSERT_TRUE(server_->is_running());
  }

  void TearDown() override {
    // The thread is not joinable if SetUp failed before starting it. Once started it must be
    // joined, because destroying a joinable std::thread terminates the process, and stop() has to
    // come first since listen_after_bind() returns only when the server ends.
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }

  // Points the client at the fixture's own authority, which is what lets it accept the server's
  // certificate. Tests copy this and change a single field.
  HttpSettings settings() const {
    HttpSettings s;
    s.caFile = tls_->caFile();
    return s;
  }

  // Sets no method, so it relies on HttpRequest defaulting to GET; the paths requested through it
  // are registered for GET.
  static HttpRequest get(std::string address) {
    HttpRequest request;
    request.url = std::move(address);
    return request;
  }

  std::optional<test_support::LoopbackTls> tls_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because the server's threads increment it while the test thread reads it.
  std::atomic<int> landed_{0};

 private:
  void route() {
    // Returns what the server received under X- names, so a test can compare it with what it sent.
    // The body goes back as raw bytes.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Method", req.method);
      res.set_header("X-Got-Authorization", req.get_header_value("Authorization"));
      res.set_header("X-Got-Content-Type", req.get_header_value("Content-Type"));
      res.set_content(req.body, "application/octet-stream");
    };
    server_->Get("/echo", echo);
    server_->Post("/echo", echo);
    server_->Put("/echo", echo);
    server_->Delete("/echo", echo);
    server_->Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    server_->Get("/headers", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Mixed-Case", "Value");
      // httplib's set_header adds a header rather than replacing one of the same name, so both
      // X-Twice values are sent.
      res.set_header("X-Twice", "first");
      res.set_header("X-Twice", "second");
    });
    server_->Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    // Sends the body in pieces of at most 256 bytes without a Content-Length. For 1000 the offsets
    // are 0, 256, 512 and 768; the last piece is 232 bytes, and 768 + 232 equals the total, so
    // done() ends the stream.
    server_->Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider(
          "text/plain", [total](std::size_t offset, httplib::DataSink& sink) {
            std::string piece(std::min<std::size_t>(256, total - offset), 'x');
            sink.write(piece.data(), piece.size());
            if (offset + piece.size() == total) sink.done();
            return true;
          });
    });
    server_->Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
      // The address is built when the request arrives, not when the route is registered, because
      // port_ is still 0 at that point.
      res.set_redirect(url("/landed", "localhost"), 302);
    });
    server_->Get("/landed", [this](const httplib::Request&, httplib::Response& res) {
      ++landed_;
      res.set_content("landed", "text/plain");
    });
  }
};

TEST_F(HttpTest, EachMethodCarriesItsHeadersAndBodyBothWays) {
  struct Case {
    HttpMethod method;
    std::string host;
    std::string body;
  };
  // The POST body needs its explicit length: built from the pointer alone, the string would stop
  // at the embedded zero after 16 bytes. The 19 bytes take in that zero, the 0xff and the
  // literal's own terminator, so the echo shows that bodies are handled as bytes and not as text.
  const Case cases[] = {
      {HttpMethod::Get, "localhost", ""},
      {HttpMethod::Post, "127.0.0.1", std::string("{\"name\":\"caf\xc3\xa9\"}\0\xff", 19)},
      {HttpMethod::Put, "127.0.0.1", "{\"device\":{}}"},
      {HttpMethod::Delete, "localhost", ""},
  };
  // Opened before the client is created, so the final check covers its construction as well as the
  // four exchanges.
  engine::LogCapture log;
  HttpClient client(settings());
  for (const auto& c : cases) {
    std::string method(bindings::httpMethodName(c.method));
    HttpRequest request{c.method,
                        url("/echo", c.host),
                        {{"Content-Type", "application/json; charset=UTF-8"},
                         {"Authorization", "Signature clientId=\"c\",signature=\"secret-sig\""}},
                        c.body};
    Transfer transfer = client.send(request);
    ASSERT_TRUE(pollUntilDone(client, transfer)) << method;
    const auto* response = transfer->response();
    // The streamed message is evaluated only if the assertion fails. It then relies on a finished
    // transfer without a response having a failure to read.
    ASSERT_NE(response, nullptr) << method << ": " << transfer->failure()->message;
    EXPECT_EQ(transfer->failure(), nullptr);
    EXPECT_EQ(response->statusCode, 200) << method;
    EXPECT_EQ(response->header("X-Method"), method);
    // The indexes follow the order of the header list above: 0 is Content-Type, 1 is
    // Authorization.
    EXPECT_EQ(response->header("X-Got-Authorization"), request.headers[1].value) << method;
    EXPECT_EQ(response->header("X-Got-Content-Type"), request.headers[0].value) << method;
    EXPECT_EQ(response->body, c.body) << method;
  }
  EXPECT_EQ(client.inFlight(), 0u);
  // Signatures and bodies are secrets: nothing of a normal exchange reaches the log.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(HttpTest, StatusCodeAndReasonPhraseReachTheCallerAndErrorsAreAnswers) {
  struct Case {
    long code;
    std::string text;
  };
  const Case cases[] = {
      {200, "OK"}, {201, "Created"}, {404, "Not Found"}, {500, "Internal Server Error"}};
  HttpClient client(settings());
  std::vector<Transfer> transfers;
  for (const auto& c : cases)
    transfers.push_back(client.send(get(url("/status/" + std::to_string(c.code)))));
  // The four requests are in flight together. Transfers are kept in sending order, so index i
  // matches its case whichever answer arrives first.
  ASSERT_TRUE(pollUntilDone(client, transfers));
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    const auto* response = transfers[i]->response();
    ASSERT_NE(response, nullptr) << cases[i].code;
    EXPECT_EQ(response->statusCode, cases[i].code);
    EXPECT_EQ(response->statusText, cases[i].text);
    EXPECT_EQ(response->body, "status body");
  }
}

TEST_F(HttpTest, HeadersAreFoundWithoutRegardToCaseFirstValueFirst) {
  HttpClient client(settings());
  Transfer transfer = client.send(get(url("/headers")));
  ASSERT_TRUE(pollUntilDone(client, transfer));
  const auto* response = transfer->response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->header("x-mixed-case"), "Value");
  EXPECT_EQ(response->header("X-MIXED-CASE"), "Value");
  EXPECT_EQ(response->header("x-twice"), "first");
  EXPECT_EQ(response->header("X-Absent"), std::nullopt);
}

TEST_F(HttpTest, RedirectIsHandedBackNotFollowed) {
  HttpClient client(settings());
  Transfer transfer = client.send(get(url("/redirect")));
  ASSERT_TRUE(pollUntilDone(client, transfer));
  const auto* response = transfer->response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->statusCode, 302);
  EXPECT_EQ(response->header("location"), url("/landed", "localhost"));
  // The status alone would not prove that the target was left alone; the server's own count does.
  EXPECT_EQ(landed_.load(), 0);
}

TEST_F(HttpTest, BodiesOverTheCapFailAndKeepNothing) {
  struct Case {
    std::string path;
    bool fits;
  };
  const Case cases[] = {
      {"/sized/1000", true},
      {"/sized/1001", false},  // refused on its announced length
      {"/chunked/1000", true},
      {"/chunked/5000", false},  // no length announced: refused while arriving
  };
  HttpSettings capped = settings();
  // The cap is inclusive: 1000 bytes pass and 1001 fail. The chunked 5000-byte body crosses it in
  // its fourth piece, when 1024 bytes have been sent.
  capped.maxBodyBytes = 1000;
  HttpClient client(capped);
  // One client serves all the cases, so a refused body must not spoil the request that follows it.
  for (const auto& c : cases) {
    Transfer transfer = client.send(get(url(c.path)));
    ASSERT_TRUE(pollUntilDone(client, transfer)) << c.path;
    if (c.fits) {
      ASSERT_NE(transfer->response(), nullptr) << c.path;
      EXPECT_EQ(transfer->response()->body.size(), 1000u);
    } else {
      EXPECT_EQ(transfer->response(), nullptr) << c.path;
      ASSERT_NE(transfer->failure(), nullptr) << c.path;
      EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::BodyTooLarge) << c.path;
      // The message has to name the limit that was exceeded.
      EXPECT_NE(transfer->failure()->message.find("1000"), std::string::npos);
    }
  }
}

TEST_F(HttpTest, CertificateFromAnUnknownAuthorityIsRefused) {
  auto stranger = test_support::LoopbackTls::create();
  ASSERT_TRUE(stranger);
  HttpSettings trustsOther = settings();
  // A second authority, unrelated to the one behind the server's certificate, so the handshake
  // must fail and no response may appear.
  trustsOther.caFile = stranger->caFile();
  HttpClient client(trustsOther);
  Transfer transfer = client.send(get(url("/echo")));
  ASSERT_TRUE(pollUntilDone(client, transfer));
  EXPECT_EQ(transfer->response(), nullptr);
  ASSERT_NE(transfer->failure(), nullptr);
  EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::Tls) << transfer->failure()->message;
}

TEST_F(HttpTest, TimingsShowTheHandshakeOfANewConnectionOnly) {
  HttpClient client(settings());
  Transfer first = client.send(get(url("/echo")));
  ASSERT_TRUE(pollUntilDone(client, first));
  ASSERT_NE(first->response(), nullptr) << first->failure()->message;
  const auto& fresh = *first->response();
  EXPECT_GT(fresh.connectMicroseconds, 0);
  // Times are cumulative from the start of the request, so the handshake ends after the connect
  // and no later than the total.
  EXPECT_GT(fresh.tlsDoneMicroseconds, fresh.connectMicroseconds);
  EXPECT_GE(fresh.totalMicroseconds, fresh.tlsDoneMicroseconds);

  // The same client keeps the connection alive: the second request makes no handshake.
  Transfer second = client.send(get(url("/echo")));
  ASSERT_TRUE(pollUntilDone(client, second));
  ASSERT_NE(second->response(), nullptr) << second->failure()->message;
  EXPECT_EQ(second->response()->tlsDoneMicroseconds, 0);
  EXPECT_GT(second->response()->totalMicroseconds, 0);
}

TEST(HttpTransport, RefusedConnectionIsAFailureNotAnAnswer) {
  RawSocket closed(/*listening=*/false);
  HttpClient client;
  Transfer transfer = client.send(HttpRequest{HttpMethod::Get, closed.url(), {}, {}});
  ASSERT_TRUE(pollUntilDone(client, transfer));
  EXPECT_EQ(transfer->response(), nullptr);
  ASSERT_NE(transfer->failure(), nullptr);
  EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::Connect);
  EXPECT_FALSE(transfer->failure()->message.empty());
}

TEST(HttpTransport, PeerThatNeverAnswersEndsAtTheTimeLimit) {
  RawSocket silent(/*listening=*/true);
  HttpSettings settings;
  // Far below the ten seconds pollUntilDone allows, so it is the client's own limit that ends the
  // transfer.
  settings.timeout = std::chrono::milliseconds(200);
  HttpClient client(settings);
  Transfer transfer = client.send(HttpRequest{HttpMethod::Post, silent.url(), {}, "body"});
  ASSERT_TRUE(pollUntilDone(client, transfer));
  ASSERT_NE(transfer->failure(), nullptr);
  EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::Timeout) << transfer->failure()->message;
}

TEST(HttpTransport, CancelEndsAPendingRequestAtOnce) {
  RawSocket silent(/*listening=*/true);
  HttpClient client;
  Transfer transfer = client.send(HttpRequest{HttpMethod::Get, silent.url(), {}, {}});
  // A few polls get the request under way, so the cancel meets a transfer in progress rather than
  // one just queued.
  for (int frame = 0; frame < 5; ++frame) client.poll();
  ASSERT_FALSE(transfer->isDone());
  client.cancel(transfer);
  // Checked without another poll: cancel() itself must finish the transfer.
  ASSERT_TRUE(transfer->isDone());
  ASSERT_NE(transfer->failure(), nullptr);
  EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::Cancelled);
  EXPECT_EQ(client.inFlight(), 0u);
  // Further polling must neither revive the cancelled transfer nor replace its result.
  client.poll();
  client.cancel(transfer);  // a second cancel changes nothing
  EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::Cancelled);
}

TEST(HttpTransport, DestroyingTheClientEndsRequestsInFlight) {
  RawSocket silent(/*listening=*/true);
  // Declared outside the inner scope so the shared transfers outlive the client and can be read
  // after its destruction.
  std::vector<Transfer> transfers;
  {
    HttpClient client;
    transfers.push_back(client.send(HttpRequest{HttpMethod::Get, silent.url(), {}, {}}));
    transfers.push_back(client.send(HttpRequest{HttpMethod::Post, silent.url(), {}, "x"}));
    for (int frame = 0; frame < 5; ++frame) client.poll();
    // Confirms that both requests are still pending, otherwise the destructor would have nothing
    // to end.
    ASSERT_EQ(client.inFlight(), 2u);
  }
  for (const auto& transfer : transfers) {
    ASSERT_TRUE(transfer->isDone());
    ASSERT_NE(transfer->failure(), nullptr);
    EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::Cancelled);
  }
}

TEST(HttpTransport, RequestsThatCannotBeSentAsGivenAreRefusedUpFront) {
  struct Case {
    std::string what;
    HttpRequest request;
  };
  // The header cases use a valid https address, so the bad header is the only reason for refusal.
  const std::string address = "https://127.0.0.1:9/";
  const Case cases[] = {
      {"plain http", {HttpMethod::Get, "http://127.0.0.1:9/", {}, {}}},
      {"line break in a name", {HttpMethod::Get, address, {{"X-A\r\nX-Injected", "1"}}, {}}},
      {"line break in a value", {HttpMethod::Get, address, {{"X-A", "1\r\nX-Injected: 2"}}, {}}},
      {"empty name", {HttpMethod::Get, address, {{"", "1"}}, {}}},
      {"colon in a name", {HttpMethod::Get, address, {{"X-A: b", "1"}}, {}}},
  };
  HttpClient client;
  for (const auto& c : cases) {
    // A new capture for each case, so the count of one error belongs to that request alone.
    engine::LogCapture log;
    Transfer transfer = client.send(c.request);
    // No poll comes first: the refusal must already be in the transfer that send() returns.
    ASSERT_TRUE(transfer->isDone()) << c.what;
    ASSERT_NE(transfer->failure(), nullptr) << c.what;
    EXPECT_EQ(transfer->failure()->kind, HttpFailureKind::InvalidRequest) << c.what;
    EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u) << c.what;
    EXPECT_EQ(client.inFlight(), 0u);
  }
}

}  // namespace
