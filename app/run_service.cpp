/*
 * Finds the demo account a run signs in with, either from a TOML file or the environment, or by
 * starting a service in this process and creating the account there. EmbeddedService::start()
 * draws the secrets, starts the service, copies its address and client credentials into settings_,
 * then sends sign-up, confirmation and set-password in that order through call(). Each request
 * needs something from the step before: the settings to sign with, the confirmation code, then the
 * user's guid. Failures come back as an empty result with a text in `error`.
 */
#include "app/run_service.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <toml++/toml.h>

#include "bindings/http.h"
#include "bindings/json.h"
#include "engine/log.h"
#include "service/request_signature.h"

namespace run {

using bindings::json::Json;

// A given file decides alone: if it can't be parsed or lacks a text, the environment is not tried
// instead. On both paths firstname stays empty.
std::optional<DemoAccount> externalDemoAccount(const std::optional<std::filesystem::path>& file,
                                               std::string& error) {
  error.clear();
  DemoAccount account;
  if (file) {
    const std::string name = file->string();
    toml::table root;
    try {
      root = toml::parse_file(name);
    } catch (const toml::parse_error& e) {
      // The parser's description may quote the line, which may hold the password.
      error = name + ":" + std::to_string(e.source().begin.line) + ": not a TOML file";
      return std::nullopt;
    }
    const auto email = root["account"]["email"].value<std::string>();
    const auto password = root["account"]["password"].value<std::string>();
    // A missing [account] table, a value that is not a string and an empty string all end here,
    // since value<std::string>() gives none for the first two.
    if (!email || email->empty() || !password || password->empty()) {
      error = name + ": needs [account] with the texts email and password";
      return std::nullopt;
    }
    account.email = *email;
    account.password = *password;
    return account;
  }
  const char* email = std::getenv(kDemoEmailVariable);
  const char* password = std::getenv(kDemoPasswordVariable);
  // A variable set to an empty text counts as unset, and one without the other gives no account;
  // `error` stays empty because this is not a failure.
  if (!email || !*email || !password || !*password) return std::nullopt;
  account.email = email;
  account.password = password;
  return account;
}

std::string randomSecret(std::size_t count) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  // Rejected bytes make the yield of a batch vary, so batches of 64 are drawn until `count` is
  // reached. Byte 61 gives '9', 62 wraps to 'A', and 250 is skipped.
  while (out.size() < count) {
    unsigned char bytes[64];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    for (unsigned char b : bytes) {
      // 248 is the largest multiple of 62 below 256: drawing above it would favour some letters.
      if (b < 248 && out.size() < count) out.push_back(kAlphabet[b % kAlphabet.size()]);
    }
  }
  return out;
}

EmbeddedService::~EmbeddedService() {
  // service_ is still null when start() gave up on the random draw.
  if (service_) service_->stop();
}

std::unique_ptr<EmbeddedService> EmbeddedService::start(std::string& error) {
  // The constructor is private, so std::make_unique can't be used. From here on every early return
  // destroys `self`, whose destructor stops a service already created.
  std::unique_ptr<EmbeddedService> self(new EmbeddedService());
  const std::string secret = randomSecret(40);
  self->demo_.password = randomSecret(20);
  if (secret.empty() || self->demo_.password.empty()) {
    error = "the random generator failed";
    return nullptr;
  }
  service::ServiceOptions options;
  options.clients = {{kClientId, secret}};
  options.translationsDir = service::defaultTranslationsDir();
  self->service_ = std::make_unique<service::Service>(std::move(options));
  auto address = self->service_->start();
  if (!address) {
    error = "the reference service did not start (see log.txt)";
    return nullptr;
  }
  // call() reads its URL, client id and secret from settings_, so these must be filled before the
  // first request.
  self->settings_.baseUrl = address->url;
  self->settings_.clientId = kClientId;
  self->settings_.clientSecret = secret;
  self->settings_.caFile = address->caFile;

  self->demo_.email = "demo@zarvex.example";
  self->demo_.firstname = "Demo";
  Json signUp{{"email", self->demo_.email}, {"firstname", self->demo_.firstname},
              {"lastname", "User"}};
  if (!self->call("POST", "/v3/users/signup", bindings::json::dump(signUp), error)) return nullptr;
  // The code is taken straight from the service object in this process, so it has to be read after
  // the sign-up succeeded.
  auto code = self->service_->lastConfirmationCode();
  if (!code) {
    error = "the demo account's sign-up gave no confirmation code";
    return nullptr;
  }
  Json confirm{{"email", self->demo_.email}, {"code", *code}};
  auto confirmed = self->call("POST", "/v3/users/signup/confirm", bindings::json::dump(confirm), error);
  if (!confirmed) return nullptr;
  auto envelope = bindings::json::parse(confirmed->body);
  std::string userGuid;
  // The type check comes before the lookup, so an answer without a "data" object leaves userGuid
  // empty and is reported below.
  if (envelope && envelope->contains("data") && (*envelope)["data"].is_object())
    userGuid = bindings::json::getString((*envelope)["data"], "userGuid", "");
  if (userGuid.empty()) {
    error = "the demo account's confirmation gave no user";
    return nullptr;
  }
  Json password{{"password", self->demo_.password}};
  if (!self->call("POST", "/v3/users/" + userGuid + "/setPassword", bindings::json::dump(password),
                  error)) {
    return nullptr;
  }
  engine::log::info("run: demo account " + self->demo_.email + " is ready");
  return self;
}

// `verb` must be "POST" or "GET": it is signed as given, but anything except "POST" is sent as
// GET. `path` starts with a slash, as it is appended to the base URL and signed without it.
std::optional<bindings::HttpResponse> EmbeddedService::call(const std::string& verb,
                                                            const std::string& path,
                                                            const std::string& body,
                                                            std::string& error) {
  bindings::HttpClient client(settings_.httpSettings());
  // Seconds since the epoch by the wall clock; the same text goes into the signature and the
  // header, as the two must agree.
  const std::string timestamp = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const std::string signature =
      service::computeSignature(settings_.clientId, settings_.clientSecret, verb, path, "", body, timestamp);
  bindings::HttpRequest request;
  request.method = verb == "POST" ? bindings::HttpMethod::Post : bindings::HttpMethod::Get;
  request.url = settings_.baseUrl + path;
  request.body = body;
  request.headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
  request.headers.push_back(
      {"Authorization", "Signature clientId=\"" + settings_.clientId +
                            "\",algorithm=\"hmac-sha256\",timestamp=\"" + timestamp +
                            "\",signature=\"" + signature + "\""});
  auto transfer = client.send(request);
  // A bounded wait on a loopback service; the key derivation of a password takes the longest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // poll() is called here to move the transfer along, with a millisecond's sleep between rounds to
  // spare the processor. The deadline uses the steady clock, so a change of the system time can't
  // stretch or cut the wait.
  while (!transfer->isDone() && std::chrono::steady_clock::now() < deadline) {
    client.poll();
    if (!transfer->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!transfer->isDone() || !transfer->response()) {
    error = "the demo account could not be made: no answer to " + path;
    return std::nullopt;
  }
  const bindings::HttpResponse& response = *transfer->response();
  auto envelope = bindings::json::parse(response.body);
  // The envelope's status decides, not the HTTP code, which only appears in the message. A body
  // that is not JSON is reported with "?" in place of the service's message.
  if (!envelope || bindings::json::getString(*envelope, "status", "") != "success") {
    error = "the demo account could not be made: " + path + " answered " +
            std::to_string(response.statusCode) + " " +
            (envelope ? bindings::json::getString(*envelope, "message", "") : std::string("?"));
    return std::nullopt;
  }
  return response;
}

}  // namespace run
