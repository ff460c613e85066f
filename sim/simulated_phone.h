#pragma once
// The simulated phone one start of the app runs on: the world with the phone's device profile,
// the Java bridge with the phone's Android classes (attached to the world's services, where the
// system looks it up), the sensors that read one motion (the device's own, the maker's sensor
// library and, when asked, the Ling library), and optionally the renderer with the GUI overlay.
//
// It is assembled in that order (the sensors just before the world, whose device reads them)
// and torn down with the world first, while everything it may still refer to (bridge, renderer,
// overlay, sensors) is there; the data folder it made, if any, goes last. What the system keeps
// process-wide is reset through `resetProcessState` on both ends, as a new process would start
// without it.
//
// Main thread. Not copyable or movable: the world's sensor poller refers to it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bindings/java.h"
#include "engine/device.h"
#include "engine/frame_renderer.h"
#include "engine/gui/gui.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "engine/time.h"
#include "engine/world.h"
#include "sim/imu_stream.h"
#include "sim/phone_sensors.h"

namespace sim {

// Where the phone's sensors read from.
enum class PhoneSensorKind {
  // The simulated sensors on the phone's motion, advanced to each frame's real time before any
  // component runs.
  Simulated,
  // No simulation: the device keeps the engine's scripted sensors, which a test sets, and the
  // maker's sensor library is left out unless the caller registers one of its own.
  Scripted,
};

struct SimulatedPhoneOptions {
  // Screen, platform, language and the rest of the device; its data folder is `dataFolder`.
  engine::DeviceProfile profile;
  // The phone's data folder (preferences, caches); none is a temporary one of the phone's own,
  // removed with it.
  std::optional<std::filesystem::path> dataFolder;
  // A stepped clock of this frame time, unless `clock` is given (a window runs on real time).
  double frameSeconds = 1.0 / 60.0;
  std::unique_ptr<engine::FrameClock> clock;

  PhoneSensorKind sensors = PhoneSensorKind::Simulated;
  // The head's motion; none is a still, level head read by exact sensors.
  std::unique_ptr<ImuStream> motion;
  // The maker's sensor library's class over the simulated sensors. Off leaves it out: a phone
  // without the library, or one whose caller registers a stand-in under its name.
  bool sensorLibrary = true;
  // Loads the Ling library (a name or a path) and feeds it the motion; whether it loaded shows
  // in sensors()->lingAttached().
  std::optional<std::string> lingLibrary;
  // Hands the sensors every sample up to the frame's real time; none calls
  // PhoneSensors::advanceTo. A bench that keeps the sensors' share of a frame apart times it here.
  PhoneSensors::Advance advanceSensors;

  // Draws on this device: a renderer attached to the world and its services, with the GUI
  // overlay. The device must outlive the phone.
  engine::render::GraphicsDevice* device = nullptr;
  // The GUI overlay without a device (attached to the services; the caller sets the frame
  // renderer that runs its passes).
  bool gui = false;

  // Forgets what the system keeps process-wide; called before the phone is assembled and after
  // it is gone.
  std::function<void()> resetProcessState;
};

class SimulatedPhone {
 public:
  explicit SimulatedPhone(SimulatedPhoneOptions options = {});
  ~SimulatedPhone();
  SimulatedPhone(const SimulatedPhone&) = delete;
  SimulatedPhone& operator=(const SimulatedPhone&) = delete;

  engine::World& world() { return *world_; }
  // The profile the world was made with, its data folder filled in.
  const engine::DeviceProfile& profile() const { return profile_; }
  // Empty when a temporary data folder was asked for and none could be made.
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  bindings::JavaBridge& bridge() { return *bridge_; }
  // None with scripted sensors.
  PhoneSensors* sensors() { return sensors_.get(); }
  // None until the phone draws on a device.
  engine::render::Renderer* renderer() { return renderer_.get(); }
  // None without a device or the `gui` option.
  engine::gui::Gui* gui() { return gui_.get(); }

  // From now on the phone draws on `device` (as the `device` option does from the start). The
  // device must outlive the phone; a second call is refused with a log line.
  void renderOn(engine::render::GraphicsDevice& device);
  // Runs the world's render and GUI passes through `renderer` (a wrapper that times the
  // phone's renderer, or one that only runs the GUI's hooks), kept until the world is gone.
  // Answers it for the caller to read.
  template <class R>
  R& setFrameRenderer(std::unique_ptr<R> renderer) {
    R& kept = *renderer;
    frameRenderer_ = std::move(renderer);
    world_->setRenderer(frameRenderer_.get());
    return kept;
  }

 private:
  std::function<void()> resetProcessState_;
  engine::DeviceProfile profile_;
  std::filesystem::path dataFolder_;
  bool ownsDataFolder_ = false;
  std::unique_ptr<PhoneSensors> sensors_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<bindings::JavaBridge> bridge_;
  engine::World::PollerConnection sensorPoll_;
  std::unique_ptr<engine::gui::Gui> gui_;
  std::unique_ptr<engine::render::Renderer> renderer_;
  std::unique_ptr<engine::FrameRenderer> frameRenderer_;
};

}  // namespace sim
