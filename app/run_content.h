#pragma once
// The experience's content as a run installs it into each launch's world: the four scenes in
// build order and every resource the system loads by path, with the settings a run decides (the
// service client's identity, the film).

#include <filesystem>
#include <optional>
#include <string>

#include "engine/world.h"
#include "platform/service_settings.h"

namespace run {

struct ContentSetup {
  // The client's id and secret for the start scene's ZarvexAPI.
  ServiceSettings service;
  // A film of the scenario's own instead of the content's, and its length in seconds: the
  // cabin's switch then waits for this film rather than the content's.
  std::optional<std::filesystem::path> film;
  double filmSeconds = 0.0;
};

// Sets the build list and registers the resources; false with `error` when it cannot.
bool installContent(engine::World& world, const ContentSetup& setup, std::string& error);

}  // namespace run
