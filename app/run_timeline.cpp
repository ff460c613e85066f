/*
 * Turns a scenario's steps into entries with due times and hands them out as the clock passes.
 * Steps without an anchor get their time at construction; anchored ones wait until sceneEntered
 * counts the matching visit. Entries point into the scenario's own step list, so that list must
 * outlive the timeline and stay unchanged.
 */
#include "app/run_timeline.h"

#include <algorithm>

namespace run {

Timeline::Timeline(const Scenario& scenario, const engine::SceneList& scenes, std::string& error) {
  for (const Step& step : scenario.steps) {
    Entry entry{&step, -1, 1, std::nullopt, false};
    if (step.anchor) {
      if (const int* number = std::get_if<int>(&step.anchor->scene)) {
        if (!scenes.at(*number)) {
          error = scenario.file.string() + ":" + std::to_string(step.line) + ": scene: no scene " +
                  std::to_string(*number) + " in the build list (it has " +
                  std::to_string(scenes.count()) + ")";
          entries_.clear();
          return;
        }
        entry.sceneIndex = *number;
      } else {
        const std::string& name = std::get<std::string>(step.anchor->scene);
        auto index = scenes.indexOf(name);
        if (!index) {
          error = scenario.file.string() + ":" + std::to_string(step.line) +
                  ": scene: no scene named \"" + name + "\" in the build list";
          entries_.clear();
          return;
        }
        entry.sceneIndex = *index;
      }
      entry.visit = step.anchor->visit;
    } else {
      entry.due = step.at;
    }
    entries_.push_back(entry);
  }
  // One counter per build index; after an error it stays empty, so sceneEntered ignores every
  // index.
  visits_.assign(static_cast<std::size_t>(std::max(scenes.count(), 0)), 0);
}

void Timeline::sceneEntered(int index, double at) {
  if (index < 0 || static_cast<std::size_t>(index) >= visits_.size()) return;
  // Visits count from 1: a step with visit 2 and "at" 1.5 gets 19.5 if the second entry comes at
  // 18.0.
  const int visit = ++visits_[static_cast<std::size_t>(index)];
  for (Entry& e : entries_)
    if (e.sceneIndex == index && e.visit == visit) e.due = at + e.step->at;
}

std::vector<const Step*> Timeline::takeDue(double now) {
  std::vector<Entry*> due;
  // The small tolerance absorbs rounding in the clock: at 0.4999999 a step due at 0.5 is taken
  // now, not a frame later.
  for (Entry& e : entries_)
    if (!e.taken && e.due && *e.due <= now + 1e-6) due.push_back(&e);
  // Entries are in file order, so a stable sort by time keeps file order for equal times.
  std::stable_sort(due.begin(), due.end(), [](const Entry* a, const Entry* b) { return *a->due < *b->due; });
  std::vector<const Step*> out;
  for (Entry* e : due) {
    e->taken = true;
    out.push_back(e->step);
  }
  return out;
}

std::size_t Timeline::remaining() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                [](const Entry& e) { return !e.taken; }));
}

}  // namespace run
