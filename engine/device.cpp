/*
 * Turns a device profile and a sensor source into the values the engine reads each frame.
 * `beginFrame` copies one sample into `reading_`, and the motion getters answer from that copy, so
 * readings stay constant until the next call. Construction, orientation changes and accepted
 * resolution changes all pass through `layoutScreen`, which keeps width and height in step with
 * the orientation. Refused sizes, sources and URLs are logged instead of thrown.
 */
#include "engine/device.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/log.h"

namespace engine {

namespace {

// clang-format off
constexpr std::array<std::string_view, 43> kLanguageNames = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech",
    "Danish", "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek",
    "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian",
    "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
    "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese",
    "ChineseSimplified", "ChineseTraditional", "Unknown",
};
// clang-format on
static_assert(kLanguageNames.size() == static_cast<std::size_t>(SystemLanguage::Unknown) + 1);

}  // namespace

std::string_view platformName(Platform platform) {
  switch (platform) {
    case Platform::Android: return "Android";
    case Platform::IPhone: return "IPhone";
    case Platform::WindowsEditor: return "WindowsEditor";
    case Platform::MacEditor: return "MacEditor";
    case Platform::LinuxEditor: return "LinuxEditor";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "";
}

std::string_view systemLanguageName(SystemLanguage language) {
  const auto index = static_cast<std::size_t>(language);
  // A negative value converts to a huge index, so this one comparison covers both ends of the
  // range.
  return index < kLanguageNames.size() ? kLanguageNames[index] : "Unknown";
}

// "Unknown" is itself in the table, so it yields `SystemLanguage::Unknown`, while an unlisted
// spelling yields no value.
std::optional<SystemLanguage> systemLanguageFromName(std::string_view name) {
  for (std::size_t i = 0; i < kLanguageNames.size(); ++i)
    if (kLanguageNames[i] == name) return static_cast<SystemLanguage>(i);
  return std::nullopt;
}

void ScriptedSensorSource::setAt(double realTimeSeconds, SensorReading reading) {
  // `upper_bound` lands after entries of equal time: with 1, 2, 2 pending, another 2 goes last and
  // therefore wins when they fall due together.
  const auto at = std::upper_bound(pending_.begin(), pending_.end(), realTimeSeconds,
                                   [](double t, const auto& entry) { return t < entry.first; });
  pending_.insert(at, {realTimeSeconds, reading});
}

SensorReading ScriptedSensorSource::sample(double realTimeSeconds) {
  // Each due entry replaces the whole reading, so after a long frame only the latest survives:
  // entries at 1.0 and 2.0 sampled at 2.5 leave the second. Applied entries are erased, so
  // sampling an earlier time later does not bring them back.
  auto due = pending_.begin();
  while (due != pending_.end() && due->first <= realTimeSeconds) current_ = (due++)->second;
  pending_.erase(pending_.begin(), due);
  return current_;
}

Device::Device() : Device(DeviceProfile{}) {}

Device::Device(DeviceProfile profile, std::unique_ptr<SensorSource> sensors)
    : profile_(std::move(profile)),
      sensors_(sensors ? std::move(sensors) : std::make_unique<ScriptedSensorSource>()),
      width_(profile_.screenWidth),
      height_(profile_.screenHeight),
      orientation_(profile_.orientation) {
  if (width_ <= 0 || height_ <= 0) {
    log::error("Device profile screen " + std::to_string(width_) + "x" + std::to_string(height_) +
               " is not a size; using 2560x1440");
    // Only the working size is replaced; `profile()` still reports the rejected numbers.
    width_ = 2560;
    height_ = 1440;
  }
  layoutScreen();
}

void Device::beginFrame(double realTimeSeconds) { reading_ = sensors_->sample(realTimeSeconds); }

void Device::setSensorSource(std::unique_ptr<SensorSource> sensors) {
  if (!sensors) {
    log::error("Device sensor source must not be empty; keeping the current one");
    return;
  }
  // `reading_` keeps the old source's sample until the next `beginFrame`, but pointers to the old
  // source dangle from here.
  sensors_ = std::move(sensors);
}

ScriptedSensorSource* Device::scriptedSensorSource() {
  return dynamic_cast<ScriptedSensorSource*>(sensors_.get());
}

void Device::layoutScreen() {
  const int longSide = std::max(width_, height_);
  const int shortSide = std::min(width_, height_);
  switch (orientation_) {
    case ScreenOrientation::Portrait:
      width_ = shortSide;
      height_ = longSide;
      break;
    case ScreenOrientation::LandscapeLeft:
    case ScreenOrientation::LandscapeRight:
      width_ = longSide;
      height_ = shortSide;
      break;
    case ScreenOrientation::AutoRotation: break;
  }
}

void Device::setOrientation(ScreenOrientation orientation) {
  orientation_ = orientation;
  layoutScreen();
}

void Device::setResolution(int width, int height, bool fullScreen) {
  if (width <= 0 || height <= 0) {
    log::error("Screen resolution " + std::to_string(width) + "x" + std::to_string(height) +
               " is not a size; keeping " + std::to_string(width_) + "x" + std::to_string(height_));
    return;
  }
  width_ = width;
  height_ = height;
  fullScreen_ = fullScreen;
  // The orientation overrides the argument order: 1920x1080 in portrait becomes 1080x1920.
  layoutScreen();
}

glm::vec3 Device::acceleration() const {
  return profile_.supportsAccelerometer ? reading_.acceleration : glm::vec3(0.0f);
}

float Device::compassHeading() const {
  if (!compassEnabled_ || !std::isfinite(reading_.compassHeading)) return 0.0f;
  // `fmod` keeps the sign of its input: 725 gives 5, while -90 stays -90 and becomes 270 below.
  float heading = std::fmod(reading_.compassHeading, 360.0f);
  if (heading < 0.0f) heading += 360.0f;
  // fmod of a tiny negative value can round up to exactly 360.
  return heading >= 360.0f ? 0.0f : heading;
}

glm::vec3 Device::compassRawVector() const {
  return compassEnabled_ ? reading_.compassRawVector : glm::vec3(0.0f);
}

void Device::openURL(std::string_view url) {
  if (url.empty()) {
    log::error("Cannot open an empty URL");
    return;
  }
  // Recorded before the handler runs, so the handler already finds the URL in `openedUrls()`.
  openedUrls_.emplace_back(url);
  if (urlHandler_) urlHandler_(url);
}

}  // namespace engine
