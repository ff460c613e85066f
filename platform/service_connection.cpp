#include "platform/service_connection.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A world's live connections in the order they were made; the last is the one in use.
struct LiveConnections {
  std::vector<ServiceConnection*> list;
};

std::vector<ServiceConnection*>& liveConnections(engine::World& world) {
  return world.services().kept<LiveConnections>().list;
}

}  // namespace

ServiceConnection::ServiceConnection(engine::World& world, std::string baseUrl,
                                     bindings::HttpSettings http)
    : world_(world),
      baseUrl_(std::move(baseUrl)),
      client_(std::make_unique<bindings::HttpClient>(std::move(http))) {
  poller_ = world.addPoller([client = client_.get()] { client->poll(); });
  liveConnections(world).push_back(this);
}

ServiceConnection::ServiceConnection(engine::World& world, const ServiceSettings& settings)
    : ServiceConnection(world, settings.baseUrl, settings.httpSettings()) {}

ServiceConnection::~ServiceConnection() {
  std::erase(liveConnections(world_), this);
  poller_.disconnect();
  client_.reset();
}

ServiceConnection* ServiceConnection::of(engine::World& world) {
  const auto& live = liveConnections(world);
  return live.empty() ? nullptr : live.back();
}
