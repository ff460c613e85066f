/*
 * Asks Android for the default display's metrics over the Java bridge and keeps them in static
 * fields shared by the whole process. The route runs from the player activity class to its current
 * activity, the window manager and the display, which then fills a metrics object created
 * beforehand. Handles obtained on the way are released at the end, whether or not the reading
 * worked.
 */
#include "vr/display_metrics_android.h"

#include <optional>

#include "bindings/java.h"
#include "engine/log.h"
#include "vr/java_class_names.h"

float DisplayMetricsAndroid::density_ = 0.0f;
std::int32_t DisplayMetricsAndroid::densityDpi_ = 0;
std::int32_t DisplayMetricsAndroid::heightPixels_ = 0;
std::int32_t DisplayMetricsAndroid::widthPixels_ = 0;
float DisplayMetricsAndroid::scaledDensity_ = 0.0f;
float DisplayMetricsAndroid::xdpi_ = 0.0f;
float DisplayMetricsAndroid::ydpi_ = 0.0f;

void DisplayMetricsAndroid::DisplayMetricsAndroidInit(const engine::World& world) {
  if (world.device().platform() != engine::Platform::Android) return;
  bindings::JavaBridge* bridge = world.services().get<bindings::JavaBridge>();
  if (!bridge) {
    engine::log::error(
        "DisplayMetricsAndroid: no Java bridge is installed; display metrics unknown");
    return;
  }
  // Each failing step below has been logged by the bridge; the values stay as they were.
  std::optional<bindings::JavaClass> player = bridge->findClass(kPlayerActivityClassName);
  if (!player) return;
  // From here on a failed step leaves its optional empty, which makes the later ones empty too,
  // instead of returning. Control therefore reaches the releases at the bottom with whatever
  // handles were obtained.
  std::optional<bindings::JavaObject> metrics = bridge->newObject(kDisplayMetricsClassName);
  std::optional<bindings::JavaObject> activity =
      metrics ? player->getStatic<bindings::JavaObject>("currentActivity") : std::nullopt;
  std::optional<bindings::JavaObject> windowManager =
      activity ? activity->call<bindings::JavaObject>("getWindowManager") : std::nullopt;
  std::optional<bindings::JavaObject> display =
      windowManager ? windowManager->call<bindings::JavaObject>("getDefaultDisplay") : std::nullopt;
  const bool filled = display && display->callVoid("getMetrics", *metrics);

  if (filled) {
    const auto d = metrics->get<float>("density");
    const auto dd = metrics->get<std::int32_t>("densityDpi");
    const auto hp = metrics->get<std::int32_t>("heightPixels");
    const auto wp = metrics->get<std::int32_t>("widthPixels");
    const auto sd = metrics->get<float>("scaledDensity");
    const auto xd = metrics->get<float>("xdpi");
    const auto yd = metrics->get<float>("ydpi");
    // The fields are stored only once all seven reads have succeeded, so callers can't see a mix
    // of old and new values.
    if (d && dd && hp && wp && sd && xd && yd) {
      density_ = *d;
      densityDpi_ = *dd;
      heightPixels_ = *hp;
      widthPixels_ = *wp;
      scaledDensity_ = *sd;
      xdpi_ = *xd;
      ydpi_ = *yd;
    }
  }

  if (display) display->release();
  if (windowManager) windowManager->release();
  if (activity) activity->release();
  if (metrics) metrics->release();
  player->release();
}
