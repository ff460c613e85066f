#pragma once
// A world's link to the maker's web service: one HTTP client (one connection pool, one
// multiplexer) and the service base URL, polled by the world once per frame in its SampleInput
// phase, so that a request finished by the poll is seen by that frame's routines.
//
// The application makes one for its world when it starts and keeps it for the run; it is the
// connection every request routine of a client in that world uses (ServiceConnection::of), and a
// client in another world never sees it. It must go before the world it polls for. Requests
// still in flight when it goes end as Cancelled failures. Of several alive for one world, the one
// made last is in use.
// Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "bindings/http.h"
#include "engine/world.h"
#include "platform/service_settings.h"

class ServiceConnection {
 public:
  ServiceConnection(engine::World& world, std::string baseUrl, bindings::HttpSettings http);
  // The base URL, CA file and time limit of `settings` (the secret is not kept here).
  ServiceConnection(engine::World& world, const ServiceSettings& settings);
  ~ServiceConnection();
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;

  // The connection in use in `world`, or none.
  static ServiceConnection* of(engine::World& world);

  const std::string& baseUrl() const { return baseUrl_; }
  bindings::HttpClient& client() { return *client_; }

 private:
  engine::World& world_;
  std::string baseUrl_;
  std::unique_ptr<bindings::HttpClient> client_;
  engine::World::PollerConnection poller_;
};
