#pragma once
// When a scenario's steps come due. A step counted from the run's start is due at its "at"; one
// counted from a scene's visit is due "at" seconds after that visit began, and never when the
// run does not get there. A step comes due in the first frame whose game clock has reached its
// time, and is carried out before that frame runs, so the frame's input sampling sees it.
// Steps due together run in the order of their due times, then in file order.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/run_scenario.h"
#include "engine/scene_list.h"

namespace run {

class Timeline {
 public:
  // Resolves scene names against `scenes`; an unknown name or index gives `error` (naming the
  // step's line) and an empty timeline.
  Timeline(const Scenario& scenario, const engine::SceneList& scenes, std::string& error);

  // A scene was entered at game time `at` (seconds).
  void sceneEntered(int index, double at);
  // The steps due at game time `now` that have not been handed out yet; each is handed out once.
  std::vector<const Step*> takeDue(double now);
  // Steps not handed out yet, the ones whose anchor never came included.
  std::size_t remaining() const;

 private:
  struct Entry {
    const Step* step;
    int sceneIndex = -1;  // -1: counted from the start
    int visit = 1;
    std::optional<double> due;
    bool taken = false;
  };
  std::vector<Entry> entries_;
  std::vector<int> visits_;  // per build index
};

}  // namespace run
