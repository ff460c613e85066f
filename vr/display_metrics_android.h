#pragma once
// DisplayMetricsAndroid: the physical display metrics of an Android phone, read once through the
// Java bridge ("android.util.DisplayMetrics" filled by the activity's default display). All
// values are 0 until DisplayMetricsAndroidInit has run on Android; only it writes them.

#include <cstdint>

#include "engine/world.h"

class DisplayMetricsAndroid {
 public:
  DisplayMetricsAndroid() = delete;

  static float Density() { return density_; }
  static std::int32_t DensityDPI() { return densityDpi_; }
  static std::int32_t HeightPixels() { return heightPixels_; }
  static std::int32_t WidthPixels() { return widthPixels_; }
  static float ScaledDensity() { return scaledDensity_; }
  // Pixels per inch, horizontally and vertically.
  static float XDPI() { return xdpi_; }
  static float YDPI() { return ydpi_; }

  // Only on Android (elsewhere nothing): reads the seven metrics from the bridge and releases
  // every handle it took. When a step fails (no bridge installed, a class or member missing)
  // the failure is logged and the values stay as they were.
  static void DisplayMetricsAndroidInit(const engine::World& world);

 private:
  friend void resetVrProcessState();

  static float density_;
  static std::int32_t densityDpi_;
  static std::int32_t heightPixels_;
  static std::int32_t widthPixels_;
  static float scaledDensity_;
  static float xdpi_;
  static float ydpi_;
};
