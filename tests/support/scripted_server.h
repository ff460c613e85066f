#pragma once
// A scripted HTTPS server on a loopback port for the client's unit tests: it answers each path
// with what the test set (or a default), and records every request as it arrived: method, raw
// target, headers and body bytes.

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dead_port.h"
#include "tests/support/loopback_tls.h"

namespace platform_test {

struct ScriptedAnswer {
  int status = 200;
  std::string body = R"({"status":"success","data":{}})";
  std::vector<std::pair<std::string, std::string>> headers;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;    // target without the query
  std::string query;   // after "?", or empty
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
};

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return tls_->caFile(); }

  // Answers for requests whose path (without the query) is `path`; a later call replaces it.
  void answer(const std::string& path, ScriptedAnswer answer);
  void answerDefault(ScriptedAnswer answer);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  void clearRequests();

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  std::optional<test_support::LoopbackTls> tls_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, ScriptedAnswer> answers_;
  ScriptedAnswer default_;
  std::vector<RecordedRequest> requests_;
};

// The refused or silent port of the client's tests.
using test_support::DeadPort;

}  // namespace platform_test
