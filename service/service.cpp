#include "service/service.h"

#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "bindings/json.h"
#include "engine/log.h"
#include "service/endpoints.h"
#include "service/loopback_certificate.h"
#include "service/private_folder.h"
#include "service/request_signature.h"
#include "service/tls_server.h"
#include "service/translations.h"

#ifndef ZARVEX_TRANSLATIONS_DIR
#error "ZARVEX_TRANSLATIONS_DIR must name the folder of the menu translation files"
#endif

namespace service {

namespace {

using Json = bindings::json::Json;
using Request = httplib::Request;
using Response = httplib::Response;

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr std::chrono::seconds kListenWait{10};
// Looser than isGuid(): any 36 characters out of digits, a to f and dashes match. It holds the
// only capture group of its routes, which is why handlers read matches[1].
constexpr const char* kGuidPattern = "([0-9a-f-]{36})";
// Enough for any test run; a service left running for days keeps only the newest.
constexpr std::size_t kRecordedRequests = 10'000;

std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void writeAnswer(Response& res, const Answer& answer) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value);
  res.set_content(bindings::json::dump(answer.body), kJsonType);
}

// A success envelope padded to exactly `bytes` bytes (or the bare envelope when that is
// already longer), so a client's body cap can be tried with a well-formed answer.
std::string paddedEnvelope(std::size_t bytes) {
  std::string head = R"({"status":"success","data":{"padding":")";
  std::string tail = R"("}})";
  // The comparison comes first because the subtraction is unsigned and would wrap. The bare
  // envelope takes 42 bytes, so 100 bytes need 58 fill characters, and a request for 10 still
  // gives 42.
  std::size_t fill = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
  return head + std::string(fill, 'x') + tail;
}

QueryParams firstValues(const httplib::Params& params) {
  QueryParams query;
  for (const auto& [name, value] : params) query.emplace(name, value);  // keeps the first
  return query;
}

}  // namespace

std::string defaultTranslationsDir() { return ZARVEX_TRANSLATIONS_DIR; }

struct Service::Impl {
  explicit Impl(ServiceOptions opts) : options(std::move(opts)) {}

  // What a routed handler needs besides the request.
  struct Context {
    std::int64_t now = 0;
    std::string locationBase;
    QueryParams query;
    std::string peer;  // the caller's address
  };
  using Route = std::function<Answer(const Request&, const Context&)>;

  ServiceOptions options;
  // The endpoints keep references to the store and the translations, so they are declared after
  // both and therefore destroyed before them.
  std::unique_ptr<Store> store;
  std::optional<Translations> translations;
  std::unique_ptr<Endpoints> endpoints;
  std::filesystem::path privateFolder;  // made at start when no state folder is given
  std::string certFile, keyFile, caFile;
  std::string baseUrl;
  int port = 0;

  // start, stop and the listening switch of Refuse, one at a time.
  std::mutex controlMutex;
  // Means started, not listening: during a Refuse fault it stays true while `server` is empty. It
  // is atomic because isRunning() and addBanner() read it without the control mutex.
  std::atomic<bool> running{false};
  std::unique_ptr<TlsServer> server;
  std::thread listener;

  // Guards fault, faultGeneration and stopping. Held requests wait on faultChanged with this
  // mutex, so a change to any of them is followed by a notify.
  mutable std::mutex faultMutex;
  std::condition_variable faultChanged;
  Fault fault;
  std::uint64_t faultGeneration = 0;  // each change releases the requests held so far
  bool stopping = false;

  mutable std::mutex requestsMutex;
  std::deque<ReceivedRequest> requests;

  // A clock given in the options replaces the system time for signature checks and endpoints
  // alike.
  std::int64_t now() const { return options.clock ? options.clock() : systemNow(); }

  void record(const Request& req) {
    std::lock_guard lock(requestsMutex);
    if (requests.size() == kRecordedRequests) requests.pop_front();
    requests.push_back({req.method, req.target});
  }

  std::optional<ServiceAddress> start();
  void stop();
  bool listen(int onPort);
  void unlisten();
  void setFault(Fault next);
  void addRoutes(TlsServer& target);
  void handle(const Request& req, Response& res, const Route& route);
  // Reads the body through `reader` into `body`, inflated when it is compressed, stopping the
  // moment it passes the cap; false, with the refusal written, when it cannot be read whole.
  bool readBody(const Request& req, Response& res, const httplib::ContentReader& reader,
                std::string& body);
  // Carries out the fault that applies to `req`; true when the answer is written by it.
  bool applyFault(const Fault& active, std::uint64_t generation, Response& res);
};

std::optional<ServiceAddress> Service::Impl::start() {
  std::lock_guard control(controlMutex);
  if (running) {
    engine::log::error("service: start while already running");
    return std::nullopt;
  }
  std::string folder = options.translationsDir.empty() ? defaultTranslationsDir()
                                                       : options.translationsDir;
  translations = Translations::load(folder);
  if (!translations) return std::nullopt;
  store = Store::open(options.database);
  if (!store) return std::nullopt;

  if (!options.certFile.empty() || !options.keyFile.empty()) {
    if (options.certFile.empty() || options.keyFile.empty()) {
      engine::log::error("service: a certificate needs both its file and its key file");
      store.reset();
      return std::nullopt;
    }
    certFile = options.certFile;
    keyFile = options.keyFile;
    caFile = options.caFile.empty() ? options.certFile : options.caFile;
  } else {
    std::filesystem::path target = options.stateDir;
    if (target.empty()) {
      std::error_code error;
      auto temporary = std::filesystem::temp_directory_path(error);
      auto made = error ? std::nullopt : makePrivateFolder(temporary);
      if (!made) {
        engine::log::error("service: cannot make a private folder for the certificate");
        store.reset();
        return std::nullopt;
      }
      privateFolder = target = *made;
    }
    auto made = makeLoopbackCertificate(target);
    if (!made) {
      stop();
      return std::nullopt;
    }
    certFile = made->certFile;
    keyFile = made->keyFile;
    caFile = made->caFile;
  }

  endpoints = std::make_unique<Endpoints>(
      *store, *translations, EndpointSettings{.passwordIterations = options.passwordIterations});
  {
    std::lock_guard lock(faultMutex);
    stopping = false;
    fault = Fault{};
  }
  if (!listen(options.port)) {
    stop();
    return std::nullopt;
  }
  running = true;
  engine::log::info("service: listening at " + baseUrl);
  return ServiceAddress{baseUrl, caFile, port};
}

// Needs controlMutex to be held and must not take it, since start() calls this with the mutex
// locked and it is not recursive. It also works on a half-started service, where the server or the
// private folder may not exist yet.
void Service::Impl::stop() {
  {
    std::lock_guard lock(faultMutex);
    // Comes before unlisten(), which joins the listening thread: requests held by a fault have to
    // wake and finish first, or the join would last as long as they do.
    stopping = true;
    ++faultGeneration;
  }
  faultChanged.notify_all();
  unlisten();
  running = false;
  // The store and endpoints stay until the next start or the end, so the readers keep working
  // after a stop.
  if (!privateFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(privateFolder, ignored);
    privateFolder.clear();
  }
}

bool Service::Impl::listen(int onPort) {
  std::unique_ptr<TlsServer> next = TlsServer::create(certFile, keyFile, options.connections);
  if (!next) return false;
  // Without it each answer waits out the client's delayed ACK (~40 ms on loopback).
  next->set_tcp_nodelay(true);
  next->set_payload_max_length(options.maxBodyBytes);
  addRoutes(*next);
  int bound = next->bind(options.host, onPort);
  if (bound <= 0) {
    engine::log::error("service: cannot listen on " + options.host + ":" +
                       std::to_string(onPort));
    return false;
  }
  // Set before the first request can arrive, since handlers read it.
  port = bound;
  std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]"
                                                                  : options.host;
  baseUrl = "https://" + host + ":" + std::to_string(port);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  TlsServer* raw = next.get();
  listener = std::thread([raw, ended] {
    raw->listen_after_bind();
    *ended = true;
  });
  // stop() is lost on a server that has not begun its accept loop, so wait until it has.
  auto deadline = std::chrono::steady_clock::now() + kListenWait;
  while (!raw->is_running() && !*ended && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server = std::move(next);
  if (!server->is_running()) {
    engine::log::error("service: the listening thread did not start");
    unlisten();
    return false;
  }
  return true;
}

// The thread works on the server through a raw pointer, so it must be joined before the server is
// destroyed. Calling this with no server does nothing, which is the case when stop() follows a
// Refuse fault.
void Service::Impl::unlisten() {
  if (!server) return;
  server->stop();
  server->closeConnections();
  if (listener.joinable()) listener.join();
  server.reset();
}

// Stores the fault and then brings the listener into line with it. Changing from one ordinary
// fault to another leaves the server as it is, and a second Refuse finds no server and does
// nothing more.
void Service::Impl::setFault(Fault next) {
  std::lock_guard control(controlMutex);
  // Read here because `next` is moved from below.
  bool refuse = next.kind == FaultKind::Refuse;
  {
    std::lock_guard lock(faultMutex);
    fault = std::move(next);
    // Must change before unlisten(), so that requests held by NeverAnswer let go and the join can
    // finish.
    ++faultGeneration;
  }
  faultChanged.notify_all();
  // The fault is stored even so, but start() replaces it with a default one.
  if (!running) return;
  if (refuse && server) {
    unlisten();
    engine::log::info("service: refusing connections");
  } else if (!refuse && !server) {
    // If the port cannot be bound again, `server` stays empty while `running` stays true, so the
    // next fault other than Refuse tries once more.
    if (listen(port)) engine::log::info("service: listening again at " + baseUrl);
  }
}

bool Service::Impl::applyFault(const Fault& active, std::uint64_t generation, Response& res) {
  // Reads fields guarded by faultMutex; wait_for calls it with the lock held. Comparing with the
  // generation the request saw also catches a change made before the wait began, whose notify
  // would have been missed.
  auto released = [&] { return stopping || faultGeneration != generation; };
  switch (active.kind) {
    case FaultKind::None:
    case FaultKind::Refuse:
    case FaultKind::ForeignLocation:
      // None of these writes an answer here. ForeignLocation takes effect in handle(), and Refuse
      // acts on the listener, so a request already under way is answered normally.
      return false;
    case FaultKind::SlowAnswer: {
      std::unique_lock lock(faultMutex);
      // Waits on `stopping` alone, so changing the fault does not cut the delay short. Afterwards
      // the request goes on to its usual answer.
      faultChanged.wait_for(lock, active.delay, [&] { return stopping; });
      return false;
    }
    case FaultKind::NeverAnswer: {
      std::unique_lock lock(faultMutex);
      faultChanged.wait_for(lock, options.hangLimit, released);
      // The answer is written without the lock, so other requests can read the fault meanwhile.
      lock.unlock();
      writeAnswer(res, errorAnswer("ServiceUnavailable"));
      return true;
    }
    case FaultKind::Garbage:
      res.status = 200;
      res.set_content("<html><body>Service temporarily moved</body></html>", "text/html");
      return true;
    case FaultKind::ServerError: {
      Answer answer = errorAnswer(active.message);
      // Replaces the status that belongs to the error code, so any message goes out as a 500.
      answer.status = 500;
      writeAnswer(res, answer);
      return true;
    }
    case FaultKind::OversizedBody:
      res.status = 200;
      res.set_content(paddedEnvelope(active.bodyBytes), kJsonType);
      return true;
    case FaultKind::ResetMidAnswer: {
      // Shared with the provider below, which httplib calls after this function has returned.
      auto body = std::make_shared<std::string>(paddedEnvelope(4096));
      res.status = 200;
      TlsServer::resetCurrentConnection();
      // Returning false after the first half ends the answer with the announced length unmet;
      // the connection is then reset.
      res.set_content_provider(body->size(), kJsonType,
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The first call, at offset 0, sends 2048 of the 4096 bytes; the
                                 // next one arrives with offset 2048 and ends the answer.
                                 if (offset != 0) return false;
                                 sink.write(body->data(), body->size() / 2);
                                 return true;
                               });
      return true;
    }
  }
  // Reached only by a value outside the cases above; the request is then handled as usual.
  return false;
}

void Service::Impl::handle(const Request& req, Response& res, const Route& route) {
  record(req);
  Fault active;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(faultMutex);
    if (req.path.starts_with(fault.pathPrefix)) active = fault;
    generation = faultGeneration;
  }
  try {
    if (applyFault(active, generation, res)) return;

    std::string_view target = req.target;
    auto mark = target.find('?');
    std::string_view rawPath = target.substr(0, mark);
    std::string_view rawQuery = mark == std::string_view::npos ? "" : target.substr(mark + 1);
    std::string authorization = req.get_header_value("Authorization");
    Context context{now(),
                    active.kind == FaultKind::ForeignLocation ? active.foreignBase : baseUrl,
                    firstValues(req.params), req.remote_addr};
    SignatureVerdict verdict =
        verifySignature({authorization, req.method, rawPath, rawQuery, req.body},
                        options.clients, context.now, options.signatureWindowSeconds);
    if (verdict != SignatureVerdict::Accepted) {
      writeAnswer(res, errorAnswer(verdict == SignatureVerdict::InvalidSign ? "InvalidSign"
                                                                            : "RequestExpired"));
      return;
    }
    writeAnswer(res, route(req, context));
  } catch (const std::exception& error) {
    engine::log::error(std::string("service: request failed: ") + error.what());
    writeAnswer(res, errorAnswer("InternalError"));
  } catch (...) {
    engine::log::error("service: request failed");
    writeAnswer(res, errorAnswer("InternalError"));
  }
}

void Service::Impl::addRoutes(TlsServer& target) {
  auto on = [this](auto add, const char* pattern, Route route) {
    add(pattern, [this, route = std::move(route)](const Request& req, Response& res) {
      handle(req, res, route);
    });
  };
  auto get = [&target](const char* p, httplib::Server::Handler h) { target.Get(p, std::move(h)); };
  // Bodies are read by the route itself, so that a compressed one is inflated against the cap.
  auto withBody = [this](httplib::Server::Handler handler) {
    return [this, handler = std::move(handler)](const Request& req, Response& res,
                                                const httplib::ContentReader& reader) {
      Request whole = req;
      if (readBody(req, res, reader, whole.body)) handler(whole, res);
    };
  };
  auto post = [&target, &withBody](const char* p, httplib::Server::Handler h) {
    target.Post(p, withBody(std::move(h)));
  };
  auto put = [&target, &withBody](const char* p, httplib::Server::Handler h) {
    target.Put(p, withBody(std::move(h)));
  };
  auto with = [](std::string head, std::string tail = "") { return head + kGuidPattern + tail; };
  // Patterns must outlive the registration calls only; httplib compiles them at once.
  const std::string deviceTokenPath = with("/v3/installations/", "/deviceToken");
  const std::string installationPath = with("/v3/installations/");
  const std::string setPasswordPath = with("/v3/users/", "/setPassword");
  const std::string userPath = with("/v3/users/");

  on(get, "/v3/_ping", [this](const Request&, const Context&) { return endpoints->ping(); });
  on(post, "/v3/installations", [this](const Request& req, const Context& c) {
    return endpoints->registerInstallation(c.query, req.body, c.locationBase, c.now);
  });
  on(get, deviceTokenPath.c_str(), [this](const Request& req, const Context& c) {
    return endpoints->deviceToken(req.matches[1].str(), c.query, c.now);
  });
  on(put, installationPath.c_str(), [this](const Request& req, const Context& c) {
    return endpoints->updateInstallation(req.matches[1].str(), c.query, req.body, c.now);
  });
  on(post, "/v3/events", [this](const Request& req, const Context& c) {
    return endpoints->addEvent(req.body, c.now);
  });
  on(post, "/v3/events/batch", [this](const Request& req, const Context& c) {
    return endpoints->addEventBatch(req.body, c.now);
  });
  on(get, "/v3/translations/menu", [this](const Request&, const Context& c) {
    return endpoints->menuTranslations(c.query);
  });
  on(get, "/v3/banners/([0-9]{1,9})", [this](const Request& req, const Context& c) {
    return endpoints->banners(req.matches[1].str(), c.query);
  });
  on(post, "/v3/users/signin/device", [this](const Request& req, const Context& c) {
    return endpoints->signInDevice(req.body, c.peer, c.now);
  });
  on(post, "/v3/users/signup", [this](const Request& req, const Context& c) {
    return endpoints->signUp(req.body, c.now);
  });
  on(post, "/v3/users/signup/confirm", [this](const Request& req, const Context& c) {
    return endpoints->confirmSignUp(req.body, baseUrl, c.now);
  });
  on(post, setPasswordPath.c_str(), [this](const Request& req, const Context&) {
    return endpoints->setPassword(req.matches[1].str(), req.body);
  });
  on(get, userPath.c_str(), [this](const Request& req, const Context&) {
    return endpoints->userInfo(req.matches[1].str());
  });

  // Unknown paths of the methods that carry a body: read against the cap like the others.
  httplib::Server::Handler unknown = [this](const Request& req, Response& res) {
    record(req);
    writeAnswer(res, errorAnswer("NotFound"));
  };
  target.Post(".*", withBody(unknown));
  target.Put(".*", withBody(unknown));
  target.Patch(".*", withBody(unknown));
  target.Delete(".*", withBody(unknown));
  // httplib would read a PRI request's body whole before routing it.
  target.set_pre_routing_handler([this](const Request& req, Response& res) {
    if (req.method != "PRI") return httplib::Server::HandlerResponse::Unhandled;
    record(req);
    writeAnswer(res, errorAnswer("InvalidRequest"));
    TlsServer::closeCurrentConnection();
    return httplib::Server::HandlerResponse::Handled;
  });

  // Unknown paths, bodies over the cap and unreadable requests: httplib sets the status and
  // leaves the body empty; answers of the routes above already carry theirs.
  target.set_error_handler(httplib::Server::HandlerWithResponse([this](const Request& req,
                                                                      Response& res) {
    if (!res.body.empty()) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    record(req);
    const char* code = res.status == 404   ? "NotFound"
                       : res.status == 413 ? "PayloadTooLarge"
                                           : "InvalidRequest";
    int status = res.status;
    writeAnswer(res, errorAnswer(code));
    res.status = status;
    return httplib::Server::HandlerResponse::Handled;
  }));
}

bool Service::Impl::readBody(const Request& req, Response& res,
                             const httplib::ContentReader& reader, std::string& body) {
  bool tooLarge = false;
  bool whole = !req.is_multipart_form_data() &&
               reader([&](const char* data, std::size_t size) {
                 if (size > options.maxBodyBytes - body.size()) {
                   tooLarge = true;
                   return false;
                 }
                 body.append(data, size);
                 return true;
               });
  if (whole) return true;
  // httplib itself refuses a declared length over the cap with 413 before reading.
  tooLarge = tooLarge || res.status == 413;
  record(req);
  body.clear();
  writeAnswer(res, errorAnswer(tooLarge ? "PayloadTooLarge" : "InvalidRequest"));
  // What is left of the body is not read, so the connection cannot carry another request.
  res.set_header("Connection", "close");
  TlsServer::closeCurrentConnection();
  return false;
}

Service::Service(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Service::~Service() { stop(); }

std::optional<ServiceAddress> Service::start() { return impl_->start(); }

// Takes the control mutex that Impl::stop() relies on. Testing `server` as well as `running` makes
// a repeated call, including the one from the destructor, return without logging.
void Service::stop() {
  std::lock_guard control(impl_->controlMutex);
  if (!impl_->running && !impl_->server) return;
  impl_->stop();
  engine::log::info("service: stopped");
}

bool Service::isRunning() const { return impl_->running; }

void Service::setFault(Fault fault) { impl_->setFault(std::move(fault)); }

// Needs a running service, unlike the readers below, which go on answering from the last store
// after a stop. It stays usable during a Refuse fault, since `running` is still true then.
bool Service::addBanner(int place, const Banner& banner) {
  if (!impl_->running || !impl_->store) {
    engine::log::error("service: addBanner while not running");
    return false;
  }
  return impl_->store->addBanner(place, banner) == StoreStatus::Ok;
}

// Zero before the first start, when there is no store; the counts below behave the same way.
std::size_t Service::eventsStored() const {
  return impl_->store ? impl_->store->eventCount() : 0;
}

std::size_t Service::batchesReceived() const {
  return impl_->store ? impl_->store->batchCount() : 0;
}

std::size_t Service::installations() const {
  return impl_->store ? impl_->store->installationCount() : 0;
}

std::size_t Service::users() const { return impl_->store ? impl_->store->accountCount() : 0; }

std::vector<std::string> Service::storedEvents() const {
  return impl_->store ? impl_->store->eventTexts() : std::vector<std::string>{};
}

std::optional<std::string> Service::lastConfirmationCode() const {
  return impl_->endpoints ? impl_->endpoints->lastConfirmationCode() : std::nullopt;
}

// Returns a copy made under the lock, oldest first, so the caller can read it while requests keep
// arriving. The list is not cleared by a stop or a new start.
std::vector<ReceivedRequest> Service::receivedRequests() const {
  std::lock_guard lock(impl_->requestsMutex);
  return {impl_->requests.begin(), impl_->requests.end()};
}

}  // namespace service
