/*
 * Answers Java calls for Android's screen metrics, external storage folder and head tracking from
 * a device profile and a HeadTracker. registerAndroidClasses() builds the class objects and hands
 * them to the bridge by name. A metrics query runs from currentActivity through getWindowManager
 * and getDefaultDisplay to getMetrics, which fills a DisplayMetrics the caller constructed
 * beforehand. Head-tracker instances and the static getHeadMatrix share one tracker. An
 * unsupported name or argument count gives nullopt, or nullptr from construct.
 */
#include "sim/android_classes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace sim {

namespace {

using bindings::JavaArgs;
using bindings::JavaClassDefinition;
using bindings::JavaInstance;
using bindings::JavaValue;

struct ScreenMetrics {
  std::int32_t widthPixels = 0;
  std::int32_t heightPixels = 0;
  float xdpi = 0.0f;
  float ydpi = 0.0f;
  std::int32_t densityDpi = 0;
  float density = 0.0f;
  float scaledDensity = 0.0f;
};

// The profile's sizes are taken as landscape, so portrait swaps them: a 1920 by 1080 profile
// reports 1080 wide and 1920 high.
ScreenMetrics metricsOf(const engine::DeviceProfile& profile) {
  ScreenMetrics m;
  const bool portrait = profile.orientation == engine::ScreenOrientation::Portrait;
  m.widthPixels = portrait ? profile.screenHeight : profile.screenWidth;
  m.heightPixels = portrait ? profile.screenWidth : profile.screenHeight;
  m.xdpi = profile.dpi;
  m.ydpi = profile.dpi;
  // lround has no defined result for NaN or infinity, so such a dpi becomes 0, and both densities
  // with it.
  m.densityDpi =
      std::isfinite(profile.dpi) ? static_cast<std::int32_t>(std::lround(profile.dpi)) : 0;
  // Android's density is 1.0 at 160 dpi. It comes from the rounded value: a dpi of 320.4 gives
  // densityDpi 320 and density 2.0, while xdpi and ydpi stay 320.4.
  m.density = static_cast<float>(m.densityDpi) / 160.0f;
  m.scaledDensity = m.density;
  return m;
}

// The object a caller passes to getMetrics. Its fields read as zero until fill() has run.
class DisplayMetrics final : public JavaInstance {
 public:
  DisplayMetrics() : JavaInstance(std::string(kDisplayMetricsClassName)) {}
  void fill(const ScreenMetrics& metrics) { metrics_ = metrics; }

  // The value's type follows the field: the pixel sizes and densityDpi are 32-bit integers, the
  // others floats.
  std::optional<JavaValue> field(std::string_view name) const override {
    if (name == "widthPixels") return JavaValue(metrics_.widthPixels);
    if (name == "heightPixels") return JavaValue(metrics_.heightPixels);
    if (name == "xdpi") return JavaValue(metrics_.xdpi);
    if (name == "ydpi") return JavaValue(metrics_.ydpi);
    if (name == "densityDpi") return JavaValue(metrics_.densityDpi);
    if (name == "density") return JavaValue(metrics_.density);
    if (name == "scaledDensity") return JavaValue(metrics_.scaledDensity);
    return std::nullopt;
  }

 private:
  ScreenMetrics metrics_;
};

class DisplayMetricsClass final : public JavaClassDefinition {
 public:
  std::shared_ptr<JavaInstance> construct(JavaArgs args) override {
    // Only the constructor without arguments exists.
    if (!args.empty()) return nullptr;
    return std::make_shared<DisplayMetrics>();
  }
};

class Display final : public JavaInstance {
 public:
  explicit Display(ScreenMetrics metrics)
      : JavaInstance("android.view.Display"), metrics_(metrics) {}
  std::optional<JavaValue> call(std::string_view method, JavaArgs args) override {
    if (method != "getMetrics" || args.size() != 1) return std::nullopt;
    // The cast refuses an object of any other class, so fill() runs only on a DisplayMetrics made
    // here.
    auto* target = dynamic_cast<DisplayMetrics*>(args[0].asObject());
    if (!target) return std::nullopt;
    target->fill(metrics_);
    // An empty value marks a call that was handled and returns nothing, as opposed to nullopt for
    // one not supported.
    return JavaValue();
  }

 private:
  ScreenMetrics metrics_;
};

class WindowManager final : public JavaInstance {
 public:
  explicit WindowManager(std::shared_ptr<Display> display)
      : JavaInstance("android.view.WindowManager"), display_(std::move(display)) {}
  std::optional<JavaValue> call(std::string_view method, JavaArgs args) override {
    // Every call hands out the same Display, so repeated queries see the same metrics.
    if (method == "getDefaultDisplay" && args.empty()) return JavaValue(display_);
    return std::nullopt;
  }

 private:
  std::shared_ptr<Display> display_;
};

// Besides leading to the window manager, this type is what HeadTrackerClass::construct() checks
// its argument against.
class Activity final : public JavaInstance {
 public:
  explicit Activity(std::shared_ptr<WindowManager> windowManager)
      : JavaInstance(std::string(kPlayerClassName)), windowManager_(std::move(windowManager)) {}
  std::optional<JavaValue> call(std::string_view method, JavaArgs args) override {
    if (method == "getWindowManager" && args.empty()) return JavaValue(windowManager_);
    return std::nullopt;
  }

 private:
  std::shared_ptr<WindowManager> windowManager_;
};

class PlayerClass final : public JavaClassDefinition {
 public:
  explicit PlayerClass(std::shared_ptr<Activity> activity) : activity_(std::move(activity)) {}
  std::optional<JavaValue> staticField(std::string_view name) const override {
    if (name == "currentActivity") return JavaValue(activity_);
    return std::nullopt;
  }

 private:
  std::shared_ptr<Activity> activity_;
};

class File final : public JavaInstance {
 public:
  explicit File(std::string path) : JavaInstance("java.io.File"), path_(std::move(path)) {}
  std::optional<JavaValue> call(std::string_view method, JavaArgs args) override {
    if (method == "getPath" && args.empty()) return JavaValue(path_);
    return std::nullopt;
  }

 private:
  std::string path_;
};

class EnvironmentClass final : public JavaClassDefinition {
 public:
  explicit EnvironmentClass(std::string root) : root_(std::move(root)) {}
  std::optional<JavaValue> callStatic(std::string_view method, JavaArgs args) override {
    // Each call makes a new File over the same root path.
    if (method == "getExternalStorageDirectory" && args.empty())
      return JavaValue(std::make_shared<File>(root_));
    return std::nullopt;
  }

 private:
  std::string root_;
};

// Instances hold no sensor state of their own; activation goes straight to the shared tracker, so
// it counts for every instance.
class HeadTrackerObject final : public JavaInstance {
 public:
  explicit HeadTrackerObject(std::shared_ptr<HeadTracker> tracker)
      : JavaInstance(std::string(kHeadTrackerClassName)), tracker_(std::move(tracker)) {}
  std::optional<JavaValue> call(std::string_view method, JavaArgs args) override {
    if (method != "ActivateSensor" || !args.empty()) return std::nullopt;
    tracker_->activate();
    return JavaValue(true);
  }

 private:
  std::shared_ptr<HeadTracker> tracker_;
};

class HeadTrackerClass final : public JavaClassDefinition {
 public:
  explicit HeadTrackerClass(std::shared_ptr<HeadTracker> tracker) : tracker_(std::move(tracker)) {}
  std::optional<JavaValue> callStatic(std::string_view method, JavaArgs args) override {
    if (method != "getHeadMatrix" || !args.empty()) return std::nullopt;
    // Copies the matrix in the tracker's own element order, so the caller's array does not follow
    // later head movement.
    const auto m = tracker_->headMatrix();
    return JavaValue(std::vector<float>(m.begin(), m.end()));
  }
  std::shared_ptr<JavaInstance> construct(JavaArgs args) override {
    // The size test comes first, so args[0] is read only when it exists. The argument must be the
    // Activity defined above, as handed out by currentActivity.
    if (args.size() != 1 || !dynamic_cast<Activity*>(args[0].asObject())) return nullptr;
    return std::make_shared<HeadTrackerObject>(tracker_);
  }

 private:
  std::shared_ptr<HeadTracker> tracker_;
};

}  // namespace

// Cuts the data path at the first "/Android/data/": "/storage/emulated/0/Android/data/app/files"
// gives "/storage/emulated/0". A path without that part is returned whole.
std::string externalStorageDirectory(const engine::DeviceProfile& profile) {
  const std::string& data = profile.persistentDataPath;
  const auto at = data.find("/Android/data/");
  return at == std::string::npos ? data : data.substr(0, at);
}

// The profile is read only during this call and the classes keep copies, so later changes to it do
// not show. Ownership runs one way, from the player class to activity, window manager and display,
// so no cycle keeps them alive.
void registerAndroidClasses(bindings::JavaBridge& bridge, const engine::DeviceProfile& profile,
                            std::shared_ptr<HeadTracker> headTracker) {
  auto display = std::make_shared<Display>(metricsOf(profile));
  auto activity = std::make_shared<Activity>(std::make_shared<WindowManager>(display));
  bridge.registerClass(std::string(kPlayerClassName), std::make_shared<PlayerClass>(activity));
  bridge.registerClass(std::string(kDisplayMetricsClassName),
                       std::make_shared<DisplayMetricsClass>());
  bridge.registerClass(std::string(kEnvironmentClassName),
                       std::make_shared<EnvironmentClass>(externalStorageDirectory(profile)));
  // Without a tracker the class is not registered at all, rather than registered with a null one
  // that its methods would dereference.
  if (headTracker)
    bridge.registerClass(std::string(kHeadTrackerClassName),
                         std::make_shared<HeadTrackerClass>(std::move(headTracker)));
}

}  // namespace sim
