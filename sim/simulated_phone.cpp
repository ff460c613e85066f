/*
 * Builds a phone's parts in dependency order and releases them explicitly. The constructor settles
 * the data folder first, since the profile carries its path into the world and the Android
 * classes. Drawing can be added during construction or later, both through renderOn, which reuses
 * an overlay that already exists.
 */
#include "sim/simulated_phone.h"

#include <cstdlib>
#include <system_error>

#include "engine/log.h"
#include "sim/android_classes.h"

namespace sim {

namespace {

// A fresh folder under the system's temporary folder; empty when none can be made.
std::filesystem::path makeTemporaryFolder() {
  std::error_code error;
  std::string pattern =
      (std::filesystem::temp_directory_path(error) / "zarvex-phone-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so the pattern then holds the created folder's path.
  if (error || !::mkdtemp(pattern.data())) {
    engine::log::error("SimulatedPhone: no temporary data folder can be made");
    return {};
  }
  return pattern;
}

}  // namespace

SimulatedPhone::SimulatedPhone(SimulatedPhoneOptions options)
    : resetProcessState_(std::move(options.resetProcessState)), profile_(options.profile) {
  if (resetProcessState_) resetProcessState_();
  if (options.dataFolder) {
    dataFolder_ = *options.dataFolder;
  } else {
    dataFolder_ = makeTemporaryFolder();
    // A caller's folder is never marked as owned, so the destructor leaves it on disk.
    ownsDataFolder_ = !dataFolder_.empty();
  }
  profile_.persistentDataPath = dataFolder_.string();

  if (options.sensors == PhoneSensorKind::Simulated) {
    sensors_ = std::make_unique<PhoneSensors>(std::move(options.motion));
    if (options.lingLibrary) sensors_->attachLing(*options.lingLibrary);
  }
  std::unique_ptr<engine::FrameClock> clock =
      options.clock ? std::move(options.clock)
                    : std::make_unique<engine::SteppedClock>(options.frameSeconds);
  world_ = std::make_unique<engine::World>(std::move(clock), profile_);

  bridge_ = std::make_unique<bindings::JavaBridge>(profile_.platform);
  registerAndroidClasses(*bridge_, profile_,
                         sensors_ && options.sensorLibrary ? sensors_->headTracker() : nullptr);
  world_->services().attach(*bridge_);

  if (sensors_) sensorPoll_ = sensors_->connect(*world_, std::move(options.advanceSensors));

  // A device takes precedence over `gui`, as renderOn makes the overlay itself.
  if (options.device) {
    renderOn(*options.device);
  } else if (options.gui) {
    gui_ = std::make_unique<engine::gui::Gui>();
    world_->services().attach(*gui_);
  }
}

SimulatedPhone::~SimulatedPhone() {
  world_->setRenderer(nullptr);
  sensorPoll_.disconnect();
  // Default destruction runs in reverse declaration order and would free the renderers and overlay
  // before the world, hence the explicit resets.
  world_.reset();
  frameRenderer_.reset();
  gui_.reset();
  renderer_.reset();
  bridge_.reset();
  sensors_.reset();
  if (ownsDataFolder_) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dataFolder_, ignored);
  }
  if (resetProcessState_) resetProcessState_();
}

void SimulatedPhone::renderOn(engine::render::GraphicsDevice& device) {
  if (renderer_) {
    engine::log::error("SimulatedPhone: the phone draws on a device already");
    return;
  }
  renderer_ = std::make_unique<engine::render::Renderer>(device);
  world_->services().attach(*renderer_);
  if (!gui_) {
    gui_ = std::make_unique<engine::gui::Gui>();
    world_->services().attach(*gui_);
  }
  // This replaces a renderer set earlier through setFrameRenderer, so a wrapper must be set after
  // this call.
  world_->setRenderer(renderer_.get());
}

}  // namespace sim
