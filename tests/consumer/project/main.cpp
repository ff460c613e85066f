// A program of another project, built against the installed toolkit alone: a simulated phone
// turns its head under the rig, a gamepad axis is mapped and stored, and a service request is
// signed. It prints one line per check and exits 1 when any of them fails, 0 otherwise.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/input_source.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/render/shader_source.h"
#include "engine/world.h"
#include "interaction/zarvex_input.h"
#include "platform/zarvex_api.h"
#include "sim/head_trajectory.h"
#include "sim/imu_synthesis.h"
#include "sim/simulated_phone.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_process.h"

namespace {

int failures = 0;

void check(bool holds, const std::string& what) {
  std::printf("%s: %s\n", holds ? "ok" : "FAILED", what.c_str());
  if (!holds) ++failures;
}

std::filesystem::path freshFolder() {
  std::random_device seed;
  auto path = std::filesystem::temp_directory_path() /
              ("zarvex-consumer-" + std::to_string(seed()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(path);
  return path;
}

// The rig on a simulated phone whose head turns 40 degrees to the right between 0.5 s and 1.5 s;
// then, in the same world, a gamepad axis mapped by the wizard's scan and stored in the phone's
// preferences.
void rigAndGamepad(const std::filesystem::path& dataFolder, engine::LogCapture& log) {
  auto trajectory = sim::HeadTrajectory::fromKeyframes({{0.5, 0, 0, 0}, {1.5, 40, 0, 0}});
  if (!trajectory) return check(false, "the head trajectory is made");
  sim::SimulatedPhoneOptions options;
  options.profile.screenWidth = 1920;
  options.profile.screenHeight = 1080;
  options.profile.dpi = 420.0f;
  options.profile.orientation = engine::ScreenOrientation::LandscapeLeft;
  options.dataFolder = dataFolder;
  options.motion = std::make_unique<sim::SynthesizedImuStream>(*trajectory, sim::exactImuSettings());
  options.lingLibrary = CONSUMER_LING_LIBRARY;
  options.resetProcessState = [] {
    resetVrProcessState();
    ZarvexInput::restoreDefaults();
  };
  sim::SimulatedPhone phone(std::move(options));
  check(phone.sensors()->lingAttached(), "the installed Ling library loads");
  engine::World& world = phone.world();
  registerRigResources(world);
  engine::Object* rigObject = world.instantiate(kVRCameraRigResource);
  VRCamera* rig = rigObject ? rigObject->getComponent<VRCamera>() : nullptr;
  check(rig != nullptr, "the rig is made from its template");
  if (rig) {
    // The sensor bridge the rig's first frame makes starts a frame later, so that frame's head
    // update is skipped with an error line (vr/vr_camera.h); every later line counts.
    world.runFrame();
    log.clear();
    world.runFrames(149);
    const float yaw = engine::deltaAngle(0.0f, rig->vrCameraLocal->eulerAngles().y);
    check(rig->cameras.size() == 2, "the rig has two eye cameras");
    check(std::abs(yaw - 40.0f) < 1.0f,
          "the head pivot turned with the phone (yaw " + std::to_string(yaw) + ", want 40)");
  }

  engine::ScriptedInputSource& input = *world.input().scriptedSource();
  input.connectJoystick("Consumer Pad");
  input.setAxis("Axis3", -0.9f);
  world.runFrame();
  const int mapped =
      ZarvexInput::ScanAndSetupAxisDir(world, ZarvexInput::Axis::Horizontal2, true);
  check(mapped == 2, "the pushed device axis 3 is found (answer " + std::to_string(mapped) + ")");
  ZarvexInput::SaveJoystickPrefs(world);
  ZarvexInput::restoreDefaults();
  check(ZarvexInput::LoadJoystickPrefs(world), "the stored mapping loads back");
  const float read = ZarvexInput::GetJoystickAxis(world, ZarvexInput::Axis::Horizontal2);
  check(std::abs(read - 0.9f) < 1e-6f,
        "the mapped axis reads the push forward (" + std::to_string(read) + ")");
}

// The fixed vector of the client's own signing tests: the key is a test vector's, no
// deployment's secret.
void signing() {
  ZarvexAPI api;
  api.ClientID = "zarvex-vr";
  api.clientSecret = "test-vector-key";
  api.currentTimestamp = 1552000000;
  const std::string header = api.GetAuthHeaderSignature("", "GET", "/v3/_ping", "");
  check(header ==
            "Signature clientId=\"zarvex-vr\",algorithm=\"hmac-sha256\",timestamp=\"1552000000\","
            "signature=\"hnL2K55X4aYmCzTv1sTudM/8y+pXPYInU4PmR/LaiDg=\"",
        "a ping is signed with the known signature");
}

}  // namespace

int main() {
  engine::LogCapture log;
  const std::filesystem::path dataFolder = freshFolder();
  rigAndGamepad(dataFolder, log);
  signing();
  auto lens = engine::render::loadShaderSource(CONSUMER_SHADER_FOLDER, "lens_correction");
  check(lens && !lens->passes.empty(), "the installed lens correction shader reads");

  for (const std::string& line : log.lines(engine::LogLevel::Error))
    std::printf("logged error: %s\n", line.c_str());
  check(log.countLevel(engine::LogLevel::Error) == 0, "nothing logged an error after the rig's first frame");
  std::error_code ignored;
  std::filesystem::remove_all(dataFolder, ignored);
  return failures == 0 ? 0 : 1;
}
