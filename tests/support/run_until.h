#pragma once
// Runs a stepped world frame by frame until `done` says so (true) or `maxFrames` have run or 20 s
// of real time have passed (false). Only a request in flight needs real time to pass, so the
// loop backs off for a millisecond only while `connection` has one; frames alone need none.
// What a frame handed to the usage events' worker is waited for (on its condition) and taken
// back before `done` looks, so it comes back in the frame that handed it over, on any machine.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/world.h"
#include "platform/service_connection.h"
#include "platform/zarvex_api_events.h"

namespace platform_test {

// With `settle`, a request in flight is waited for (in real time, within the deadline) before
// the next frame, as `zarvex run` does on its stepped clock, so each answer arrives in the frame
// after its request whatever the machine's load: for tests that measure in game time.
inline bool runWorldUntil(engine::World& world, ServiceConnection* connection,
                          const std::function<bool()>& done, int maxFrames, bool settle = false) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < maxFrames; ++i) {
    world.runFrame();
    if (ZarvexAPIEvents* events = ZarvexAPIEvents::Instance.get())
      events->SettleWorker(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
    if (done()) return true;
    do {
      if (!connection || connection->client().inFlight() == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (settle) connection->client().poll();
    } while (settle && std::chrono::steady_clock::now() < deadline);
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return false;
}

}  // namespace platform_test
