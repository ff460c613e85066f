#pragma once
// Facts about the phone and the running application, and the few settings the system changes
// on them: the screen, the hardware, the motion sensors the engine itself reads (accelerometer
// and compass; the head tracker's gyroscope goes through its own sensor library), and the
// application (platform, data folder, language, opening links, quitting).
//
// Everything comes from a `DeviceProfile` given at construction, plus a `SensorSource` that the
// device samples once per frame in `beginFrame`. Main thread only.

#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class Platform { Android, IPhone, WindowsEditor, MacEditor, LinuxEditor };
std::string_view platformName(Platform platform);

// Landscape left: the device's top edge is on the left, as the viewer holds the phone.
enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight, AutoRotation };

enum class SleepTimeout { NeverSleep, SystemSetting };

// The device's system language. Its name is the engine's English spelling, which the system
// sends to the web service and uses for its text caches: "English", "German", "Russian",
// "ChineseSimplified", ...
// clang-format off
enum class SystemLanguage {
  Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
  English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic,
  Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese,
  Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish,
  Ukrainian, Vietnamese, ChineseSimplified, ChineseTraditional, Unknown
};
// clang-format on
std::string_view systemLanguageName(SystemLanguage language);
// Exact spelling; an unknown name gives no value.
std::optional<SystemLanguage> systemLanguageFromName(std::string_view name);

// Plain data; the defaults describe a 5.5-inch 2560x1440 Android phone held in landscape.
struct DeviceProfile {
  // Screen in its landscape form (width is the long side); the orientation setting decides
  // which side the engine reports as width.
  int screenWidth = 2560;
  int screenHeight = 1440;
  // Pixels per inch.
  float dpi = 534.0f;
  ScreenOrientation orientation = ScreenOrientation::AutoRotation;

  bool supportsGyroscope = true;
  bool supportsAccelerometer = true;
  int systemMemorySizeMB = 3742;
  int graphicsMemorySizeMB = 1024;
  int maxTextureSize = 16384;
  std::string deviceModel = "Zarvex SimPhone 5";
  std::string operatingSystem = "Android OS 9 / API-28 (PQ3A.190801.002)";

  Platform platform = Platform::Android;
  // Where the application keeps its files (preferences, caches). The simulated phone and the
  // tests point it into a folder of their own.
  std::string persistentDataPath = "/storage/emulated/0/Android/data/com.zarvex.vr/files";
  std::string identifier = "com.zarvex.vr";
  std::string version = "1.0";
  std::string productName = "Zarvex VR";
  SystemLanguage systemLanguage = SystemLanguage::English;
};

// One reading of the motion sensors the engine reads. Acceleration is in g along the axes of
// the screen as it is shown (in the viewer: landscape), x to the right, y up, z out of the
// screen towards the viewer: a phone held upright reads (0, -1, 0), one lying flat, screen up,
// reads (0, 0, -1). The compass
// heading is the magnetic heading in degrees, clockwise from north; the compass's raw vector is
// the magnetic field in microtesla along the same axes as the acceleration.
struct SensorReading {
  glm::vec3 acceleration{0.0f, 0.0f, -1.0f};
  float compassHeading = 0.0f;
  glm::vec3 compassRawVector{0.0f};
};

// Where readings come from. Asked once per frame with the real time of that frame (unscaled
// seconds since start), so a scripted or synthesized motion can be a function of time.
class SensorSource {
 public:
  virtual ~SensorSource() = default;
  virtual SensorReading sample(double realTimeSeconds) = 0;
};

// A fixed reading that scripts may change now or at given real times. A change scheduled at
// time t is in effect from the first sample at or after t; changes due together apply in the
// order they were scheduled.
class ScriptedSensorSource final : public SensorSource {
 public:
  ScriptedSensorSource() = default;
  explicit ScriptedSensorSource(SensorReading reading) : current_(reading) {}

  void set(SensorReading reading) { current_ = reading; }
  void setAcceleration(glm::vec3 g) { current_.acceleration = g; }
  void setCompassHeading(float degrees) { current_.compassHeading = degrees; }
  void setAt(double realTimeSeconds, SensorReading reading);

  SensorReading sample(double realTimeSeconds) override;

 private:
  SensorReading current_;
  // Kept sorted by time; stable for equal times.
  std::vector<std::pair<double, SensorReading>> pending_;
};

class Device {
 public:
  Device();
  // A null `sensors` gets a `ScriptedSensorSource` holding the default reading.
  explicit Device(DeviceProfile profile, std::unique_ptr<SensorSource> sensors = nullptr);

  const DeviceProfile& profile() const { return profile_; }

  // Called by the frame loop once per frame with the real time of the frame: samples the
  // sensor source; the readings then hold for the whole frame. Before the first frame the
  // readings are those of a default `SensorReading`.
  void beginFrame(double realTimeSeconds);
  // A null source is refused (logged, nothing changes).
  void setSensorSource(std::unique_ptr<SensorSource> sensors);
  SensorSource& sensorSource() { return *sensors_; }
  // The sensor source when it is a scripted one, else null.
  ScriptedSensorSource* scriptedSensorSource();

  // Pixels, as the current orientation shows the screen: in a portrait orientation the long
  // side is the height, in a landscape one the width; auto-rotation keeps the last layout.
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  float dpi() const { return profile_.dpi; }
  ScreenOrientation orientation() const { return orientation_; }
  void setOrientation(ScreenOrientation orientation);
  SleepTimeout sleepTimeout() const { return sleepTimeout_; }
  void setSleepTimeout(SleepTimeout timeout) { sleepTimeout_ = timeout; }
  // Width and height must be positive; otherwise an error is logged and nothing changes.
  void setResolution(int width, int height, bool fullScreen = true);
  bool fullScreen() const { return fullScreen_; }

  bool supportsGyroscope() const { return profile_.supportsGyroscope; }
  bool supportsAccelerometer() const { return profile_.supportsAccelerometer; }
  int systemMemorySizeMB() const { return profile_.systemMemorySizeMB; }
  int graphicsMemorySizeMB() const { return profile_.graphicsMemorySizeMB; }
  int maxTextureSize() const { return profile_.maxTextureSize; }
  const std::string& deviceModel() const { return profile_.deviceModel; }
  const std::string& operatingSystem() const { return profile_.operatingSystem; }

  // This frame's accelerometer vector in g; zero on a device without accelerometer.
  glm::vec3 acceleration() const;
  // This frame's magnetic heading in [0, 360) degrees; 0 while the compass is off, since the
  // compass service delivers nothing then.
  float compassHeading() const;
  // This frame's magnetic field in microtesla (axes of `acceleration`); zero while the compass
  // is off.
  glm::vec3 compassRawVector() const;
  bool compassEnabled() const { return compassEnabled_; }
  void setCompassEnabled(bool on) { compassEnabled_ = on; }

  Platform platform() const { return profile_.platform; }
  const std::string& persistentDataPath() const { return profile_.persistentDataPath; }
  const std::string& identifier() const { return profile_.identifier; }
  const std::string& version() const { return profile_.version; }
  const std::string& productName() const { return profile_.productName; }
  SystemLanguage systemLanguage() const { return profile_.systemLanguage; }
  std::string_view systemLanguageName() const {
    return engine::systemLanguageName(profile_.systemLanguage);
  }

  // Hands the URL to the system (the handler). Every URL opened is also kept, in order, so
  // tests and run summaries can read them back. An empty URL is logged and ignored.
  void openURL(std::string_view url);
  // Null restores the default, which only keeps the URL.
  void setUrlHandler(std::function<void(std::string_view)> handler) {
    urlHandler_ = std::move(handler);
  }
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  // Asks the application to quit; the frame loop ends the run when it sees `isRunning()` false.
  void quit() { running_ = false; }
  bool isRunning() const { return running_; }

 private:
  void layoutScreen();

  DeviceProfile profile_;
  std::unique_ptr<SensorSource> sensors_;
  SensorReading reading_;
  int width_ = 0;
  int height_ = 0;
  ScreenOrientation orientation_;
  SleepTimeout sleepTimeout_ = SleepTimeout::SystemSetting;
  bool fullScreen_ = true;
  bool compassEnabled_ = false;
  std::function<void(std::string_view)> urlHandler_;
  std::vector<std::string> openedUrls_;
  bool running_ = true;
};

}  // namespace engine
