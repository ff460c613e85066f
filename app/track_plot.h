#pragma once
// The picture `zarvex track --plot FILE.png` draws of a replay: three panels over the
// recording's time, the still stretches shaded in each.
// - top: with a truth, the angle the head and the truth have turned since the start (the
//   frame-free measure the error is taken on); without one, the head's yaw (the rig's
//   rotationY) beside the sensor library's own, both unwrapped;
// - middle: with a truth, the error (the difference of those two angles); without one, the
//   head's yaw minus the library's, i.e. what the rig's drift correction did;
// - bottom: the bias estimates, the rig's and the library's about the vertical, deg/s of yaw.
// Text (title, panel names, tick labels) comes from the engine's TrueType font; without it the
// picture is drawn without text.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/track_replay.h"
#include "app/track_summary.h"
#include "app/track_truth.h"

struct TrackPlot {
  std::string title;
  std::span<const TrackRun> runs;
  // Per run, its still stretches.
  std::span<const std::vector<StillStretch>> stretches;
  const TruthTrack* truth = nullptr;
  double truthOffset = 0.0;
  int width = 1600;
  int height = 1000;
};

// Draws the picture and writes it as a PNG (through a temporary file); false, with the reason
// logged, when it cannot be written or there is nothing to draw.
bool writeTrackPlot(const TrackPlot& plot, const std::filesystem::path& path);
