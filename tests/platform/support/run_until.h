#pragma once
// Runs a stepped world frame by frame until `done` says so (true) or `maxFrames` have run or 20 s
// of real time have passed (false). Only a request in flight needs real time to pass, so the
// loop backs off for a millisecond only while `connection` has one; frames alone need none.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/world.h"
#include "platform/service_connection.h"

namespace platform_test {

inline bool runWorldUntil(engine::World& world, ServiceConnection* connection,
                          const std::function<bool()>& done, int maxFrames) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < maxFrames; ++i) {
    world.runFrame();
    if (done()) return true;
    if (connection && connection->client().inFlight() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return false;
}

}  // namespace platform_test
