/*
 * Turns a finished run's Summary into JSON and writes it to a file, and reads back the preferences
 * a run left on disk. toJson() builds the whole document, with frame times reduced to median and
 * 99th percentile; writeSummary() serializes it and replaces the file in one step. Failures to
 * write or to read are logged here, and the caller gets false or an empty map.
 */
#include "app/run_summary.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/file_store.h"

namespace run {

using bindings::json::Json;

// Nearest-rank percentile, so the result is a measured sample and not an interpolation. With 10
// samples, p = 99 gives rank ceil(9.9) = 10, index 9; p = 50 gives index 4. No samples give 0.
double FrameTimes::percentile(double p) const {
  if (samples_.empty()) return 0.0;
  // Sorts a copy, which leaves samples_ in recorded order but costs a full sort per call.
  std::vector<double> sorted = samples_;
  std::sort(sorted.begin(), sorted.end());
  const double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size()));
  // Rank 0, from p = 0, must not reach the subtraction, which would wrap around in an unsigned
  // type.
  const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
  return sorted[std::min(index, sorted.size() - 1)];
}

namespace {

// Milliseconds to a tenth of a microsecond: enough for people, and short to read.
double rounded(double value) { return std::round(value * 1e4) / 1e4; }

Json times(const FrameTimes& t) {
  return Json{{"median", rounded(t.median())}, {"p99", rounded(t.percentile(99.0))}};
}

// An output that was not made keeps its key with a null value, so readers find the same keys in
// every summary.
Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json toJson(const Summary& s) {
  Json out = Json::object();
  out["scenario"] = s.scenario;
  out["result"] = s.result;
  if (!s.reason.empty()) out["reason"] = s.reason;
  out["frames"] = s.frames;
  out["game_seconds"] = rounded(s.gameSeconds);
  out["fps"] = s.fps;
  // Started as an explicit array because a default Json is null; a run without scenes then writes
  // [].
  Json scenes = Json::array();
  for (const SceneEntry& e : s.scenes) {
    scenes.push_back(
        Json{{"index", e.index}, {"name", e.name}, {"at", rounded(e.at)}, {"launch", e.launch}});
  }
  out["scenes"] = std::move(scenes);
  Json snapshots = Json::array();
  for (const Snapshot& e : s.snapshots) {
    snapshots.push_back(Json{{"label", e.label}, {"scene", e.sceneIndex}, {"at", rounded(e.at)},
                             {"frame", e.frame}, {"launch", e.launch}});
  }
  out["snapshots"] = std::move(snapshots);
  // Null means no count is available, which differs from a count of 0; event_types follows the
  // same rule.
  out["events_stored"] = s.eventsStored ? Json(*s.eventsStored) : Json(nullptr);
  if (s.eventsStored) {
    Json types = Json::object();
    for (const auto& [name, count] : s.eventTypes) types[name] = count;
    out["event_types"] = std::move(types);
  } else {
    out["event_types"] = nullptr;
  }
  out["events_lost"] = s.eventsLost;
  Json lost = Json::object();
  for (const auto& [name, count] : s.eventTypesLost) lost[name] = count;
  out["event_types_lost"] = std::move(lost);
  Json prefs = Json::object();
  // The visit stores each value under its own type, so a number stays a number in the JSON.
  for (const auto& [key, value] : s.prefs)
    std::visit([&](const auto& v) { prefs[key] = v; }, value);
  out["prefs"] = std::move(prefs);
  Json expectations = Json::array();
  for (const ExpectationResult& e : s.expectations) {
    expectations.push_back(
        Json{{"line", e.line}, {"what", e.what}, {"met", e.met}, {"found", e.found}});
  }
  out["expectations"] = std::move(expectations);
  out["frame_ms"] = Json{{"logic", times(s.logic)}, {"render", times(s.render)}};
  out["outputs"] = Json{{"video", optionalText(s.video)},
                        {"frames", optionalText(s.framesFolder)},
                        {"contact_sheet", optionalText(s.contactSheet)},
                        {"log", s.log}};
  return out;
}

bool writeSummary(const Summary& summary, const std::filesystem::path& file) {
  // With the replace handler, invalid UTF-8 in a text becomes U+FFFD; the default handler would
  // throw and lose the summary.
  std::string text = toJson(summary).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::string error = writeFileAtomically(file, text);
  if (!error.empty()) {
    engine::log::error("run: the summary cannot be written: " + error);
    return false;
  }
  return true;
}

std::map<std::string, PrefValue> readStoredPrefs(const std::filesystem::path& prefsFile) {
  std::error_code ec;
  // A run that stored no preferences has no file, which is not an error and logs nothing. The
  // error_code overload keeps a failed lookup from throwing; it too ends in an empty map.
  if (!std::filesystem::exists(prefsFile, ec)) return {};
  // Read-only: the run only looks.
  auto opened = engine::Prefs::open(prefsFile.string(), engine::PrefsAccess::ReadOnly);
  if (!opened.ok()) {
    engine::log::error("run: the preferences cannot be read: " + opened.error);
    return {};
  }
  return opened.prefs->entries();
}

}  // namespace run
