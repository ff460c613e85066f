/*
 * Runs an HTTPS server on a background thread and answers from a table that the test fills in. The
 * constructor makes the certificates, binds a port, starts the thread and waits for the loop to
 * run; a failed step adds a test failure and returns before any thread exists. Requests are
 * handled off the test's thread, so mutex_ guards the answers, the default and the recorded
 * requests.
 */
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform_test {

// An absent header reads the same as an empty one, and a repeated header yields just one of its
// values.
std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

ScriptedServer::ScriptedServer() {
  tls_ = test_support::LoopbackTls::create();
  if (!tls_) {
    ADD_FAILURE() << "cannot make the loopback certificates";
    return;
  }
  server_ = std::make_unique<httplib::SSLServer>(tls_->serverCertFile().c_str(),
                                                 tls_->serverKeyFile().c_str());
  if (!server_->is_valid()) {
    ADD_FAILURE() << "cannot start the scripted server";
    return;
  }
  server_->set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  // Binding happens here rather than on the thread, so port_ is known before the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    ADD_FAILURE() << "cannot bind the scripted server";
    return;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the listening loop runs does nothing, and the loop would then never end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread is not joinable if the constructor gave up early. Joining in the body keeps the
// members alive until the listening loop has ended.
ScriptedServer::~ScriptedServer() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void ScriptedServer::answer(const std::string& path, ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void ScriptedServer::answerDefault(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  default_ = std::move(answer);
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Filters the copy made by requests(), which takes the lock itself; locking here too would
// deadlock.
std::vector<RecordedRequest> ScriptedServer::requestsTo(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void ScriptedServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void ScriptedServer::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.target = request.target;
  const auto question = request.target.find('?');
  // Without a "?" the position is npos and substr takes the whole target. "/a?b=1" splits into
  // "/a" and "b=1".
  recorded.path = request.target.substr(0, question);
  if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
  recorded.body = request.body;
  recorded.headers = request.headers;
  ScriptedAnswer answer;
  {
    // The answer is copied out so that the response is built without the lock. Recording comes
    // before the reply is sent, so a client that has its answer can already find its request.
    std::lock_guard lock(mutex_);
    auto it = answers_.find(recorded.path);
    answer = it != answers_.end() ? it->second : default_;
    requests_.push_back(std::move(recorded));
  }
  response.status = answer.status;
  for (auto& [name, value] : answer.headers) response.set_header(name, value);
  response.set_content(answer.body, "application/json");
}

}  // namespace platform_test
