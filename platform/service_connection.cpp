/*
 * Creates an HTTP client, has the world poll it, and tracks live connections in a function-local
 * static list whose last entry is the current one.
 */
#include "platform/service_connection.h"

#include <algorithm>
#include <vector>

namespace {

// Live connections in the order they were made; the last is current.
std::vector<ServiceConnection*>& liveConnections() {
  static std::vector<ServiceConnection*> connections;
  return connections;
}

}  // namespace

ServiceConnection::ServiceConnection(engine::World& world, std::string baseUrl,
                                     bindings::HttpSettings http)
    : baseUrl_(std::move(baseUrl)),
      client_(std::make_unique<bindings::HttpClient>(std::move(http))) {
  // The poller holds only a raw pointer to the client, so the destructor has to disconnect it
  // before it frees the client.
  poller_ = world.addPoller([client = client_.get()] { client->poll(); });
  liveConnections().push_back(this);
}

ServiceConnection::ServiceConnection(engine::World& world, const ServiceSettings& settings)
    : ServiceConnection(world, settings.baseUrl, settings.httpSettings()) {}

ServiceConnection::~ServiceConnection() {
  // Matched by address, so the order of the others stays: with A, B and C alive, destroying B
  // leaves C current.
  std::erase(liveConnections(), this);
  poller_.disconnect();
  client_.reset();
}

ServiceConnection* ServiceConnection::current() {
  auto& live = liveConnections();
  return live.empty() ? nullptr : live.back();
}
