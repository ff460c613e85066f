#pragma once
// What a run writes into summary.json: the scenes entered in order, the frame count, what the
// service holds at the end, the stored preferences at the end, and the frame times.
//
//   {
//     "scenario": "tour",
//     "result": "finished" | "stopped" | "failed",   "reason": "..." (failed only),
//     "frames": 7200,  "game_seconds": 120.0,  "fps": 60,
//     "scenes": [ {"index": 0, "name": "Start", "at": 0.0, "launch": 1}, ... ],
//     "snapshots": [ {"label": "...", "scene": 2, "at": 18.3, "frame": 540, "launch": 1}, ... ],
//     "events_stored": 12,             (null when the service is not ours to read)
//     "event_types": {"SessionStart": 2, ...}, (the stored events by type, same condition)
//     "events_lost": 0,  "event_types_lost": {},  (events the phone could neither cache nor
//                                                  deliver before a quit, by type)
//     "prefs": {"UserName": "demo", "ZRV_lensDistance": 62.0, ...},
//     "expectations": [ {"line": 30, "what": "the preference \"UserName\" is not empty",
//                        "met": true, "found": "Demo User"}, ... ],  (the scenario's [[expect]])
//     "frame_ms": {"logic": {"median": 1.2, "p99": 4.0}, "render": {"median": 8.1, "p99": 12.3}},
//     "outputs": {"video": "run.mp4", "frames": null, "contact_sheet": "contact-sheet.png",
//                 "log": "log.txt"}
//   }
//
// "at" is the game clock (seconds of that launch) of the frame at whose end the scene loaded;
// the first scene of a launch is entered at 0. Everything but "frame_ms" repeats exactly for the
// same scenario.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bindings/json.h"
#include "engine/prefs.h"

namespace run {

struct SceneEntry {
  int index = 0;
  std::string name;
  double at = 0.0;
  int launch = 1;
};

// A key moment of the contact sheet: what it shows and which recorded frame it is (1 = the
// first frame of the run; the video shows frame k from (k - 1) / fps seconds on).
struct Snapshot {
  std::string label;
  int sceneIndex = 0;
  double at = 0.0;
  std::int64_t frame = 0;
  int launch = 1;
};

// Durations of one kind of work, one per frame, in milliseconds.
class FrameTimes {
 public:
  void add(double milliseconds) { samples_.push_back(milliseconds); }
  std::size_t count() const { return samples_.size(); }
  // Nearest-rank percentile, `p` in 0 .. 100; 0 without samples.
  double percentile(double p) const;
  double median() const { return percentile(50.0); }

 private:
  std::vector<double> samples_;
};

using PrefValue = engine::Prefs::Value;

// One [[expect]] of the scenario as the run found it.
struct ExpectationResult {
  int line = 0;
  std::string what;
  bool met = false;
  // What was there instead, or why it was not looked at.
  std::string found;
};

struct Summary {
  std::string scenario;
  std::string result = "finished";
  std::string reason;
  std::int64_t frames = 0;
  double gameSeconds = 0.0;
  int fps = 60;
  std::vector<SceneEntry> scenes;
  std::vector<Snapshot> snapshots;
  std::optional<std::size_t> eventsStored;
  std::map<std::string, int> eventTypes;
  std::map<std::string, int> eventTypesLost;
  std::size_t eventsLost = 0;
  std::map<std::string, PrefValue> prefs;
  std::vector<ExpectationResult> expectations;
  FrameTimes logic;
  FrameTimes render;
  std::optional<std::string> video;
  std::optional<std::string> framesFolder;
  std::optional<std::string> contactSheet;
  std::string log = "log.txt";
};

bindings::json::Json toJson(const Summary& summary);
// Written through a temporary file renamed into place; false, logged, when it cannot be.
bool writeSummary(const Summary& summary, const std::filesystem::path& file);

// Every preference in the store file `prefsFile`, read without changing it. Empty (logged) when
// the file cannot be read; a missing file is an empty store.
std::map<std::string, PrefValue> readStoredPrefs(const std::filesystem::path& prefsFile);

}  // namespace run
