#pragma once
// The Android classes of the simulated phone, registered into the Java bridge:
//
// - kPlayerClassName, the engine's player activity: static field "currentActivity" (the
//   running activity, an object of the same class). The activity answers "getWindowManager";
//   the window manager "getDefaultDisplay"; the display "getMetrics" with an
//   "android.util.DisplayMetrics" object, which it fills (no result).
// - "android.util.DisplayMetrics": constructed without arguments, all fields 0 until
//   "getMetrics" fills them from the device profile: "widthPixels" and "heightPixels" (int, as
//   the profile's orientation shows the screen), "xdpi" and "ydpi" (float, the profile's
//   density), "densityDpi" (int, the density rounded), "density" and "scaledDensity" (float,
//   densityDpi / 160, the font scale being 1).
// - "android.os.Environment": static "getExternalStorageDirectory" gives a "java.io.File"
//   whose "getPath" is the external storage root (`externalStorageDirectory`).
// - kHeadTrackerClassName, the maker's sensor library (sim/head_tracker.h): constructed with
//   the activity as its only argument; instance method "ActivateSensor" (boolean, true) starts
//   it; static method "getHeadMatrix" answers its head matrix as 16 floats.
//
// The bridge answers for them only while its platform is Android.

#include <memory>
#include <string>
#include <string_view>

#include "bindings/java.h"
#include "engine/device.h"
#include "sim/head_tracker.h"

namespace sim {

inline constexpr std::string_view kPlayerClassName = "com.zarvex.engine.PlayerActivity";
inline constexpr std::string_view kHeadTrackerClassName = "com.zarvex.sensors.HeadTracker";
inline constexpr std::string_view kDisplayMetricsClassName = "android.util.DisplayMetrics";
inline constexpr std::string_view kEnvironmentClassName = "android.os.Environment";

// Registers all of the classes above; a null `headTracker` leaves the sensor library's class
// out, as on a phone without the library. Classes registered already are kept (and logged by
// the bridge).
void registerAndroidClasses(bindings::JavaBridge& bridge, const engine::DeviceProfile& profile,
                            std::shared_ptr<HeadTracker> headTracker);

// The external storage root of a profile: its data folder up to "/Android/data/" when it lies
// there, as on a phone ("/storage/emulated/0"), else the data folder itself.
std::string externalStorageDirectory(const engine::DeviceProfile& profile);

}  // namespace sim
