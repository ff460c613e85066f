#pragma once
// The Android classes the rig reaches through the Java bridge, by name: the engine's player
// activity (its running instance in the static field "currentActivity"), the maker's sensor
// library and the display metrics.

#include <string_view>

inline constexpr std::string_view kPlayerActivityClassName = "com.zarvex.engine.PlayerActivity";
inline constexpr std::string_view kSensorLibraryClassName = "com.zarvex.sensors.HeadTracker";
inline constexpr std::string_view kDisplayMetricsClassName = "android.util.DisplayMetrics";
