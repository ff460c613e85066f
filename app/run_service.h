#pragma once
// The reference service a run talks to by default: started in-process on a loopback port with
// its own CA, one client registered under a secret drawn fresh for this run (kept in memory,
// handed to the client's settings, never printed or logged), and a demo account made through the
// service's own sign-up, confirmation and set-password requests, for the tour's sign-in step.
// Its password is drawn fresh for each run too and is only ever typed into the sign-in form.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/service_settings.h"
#include "service/service.h"

namespace run {

struct DemoAccount {
  std::string email;
  std::string password;
  std::string firstname;
};

inline constexpr const char* kDemoEmailVariable = "ZARVEX_DEMO_EMAIL";
inline constexpr const char* kDemoPasswordVariable = "ZARVEX_DEMO_PASSWORD";

// The demo account of a run against another service: the [account] table (email, password) of
// `file` when one is given, else ZARVEX_DEMO_EMAIL and ZARVEX_DEMO_PASSWORD. None when neither
// gives both; `error` then says what is wrong with a file that was given (never with the
// password in it), and stays empty when there simply is no account.
std::optional<DemoAccount> externalDemoAccount(const std::optional<std::filesystem::path>& file,
                                               std::string& error);

// `count` random letters and digits from OpenSSL's generator; empty if it fails.
std::string randomSecret(std::size_t count);

class EmbeddedService {
 public:
  // Starts the service and makes the demo account; none, with `error` saying what failed (never
  // with a secret in it).
  static std::unique_ptr<EmbeddedService> start(std::string& error);
  ~EmbeddedService();
  EmbeddedService(const EmbeddedService&) = delete;
  EmbeddedService& operator=(const EmbeddedService&) = delete;

  // What the client needs to reach and sign for the service.
  const ServiceSettings& clientSettings() const { return settings_; }
  const DemoAccount& demo() const { return demo_; }
  service::Service& service() { return *service_; }

  static constexpr const char* kClientId = "zarvex-vr";

 private:
  EmbeddedService() = default;
  // One signed request, waited for (bounded): the answer when its envelope says "success",
  // else none with `error` set.
  std::optional<bindings::HttpResponse> call(const std::string& verb, const std::string& path,
                                             const std::string& body, std::string& error);

  std::unique_ptr<service::Service> service_;
  ServiceSettings settings_;
  DemoAccount demo_;
};

}  // namespace run
