// imu_sample_generator: writes the small synthetic IMU recording and its truth that the build
// keeps in build/content/, so `zarvex track` can be tried from any clone.
//   imu_sample_generator --out RECORDING.csv --truth TRUTH.csv
// The head looks around the way a person in a viewer does: still at the start, turns to both
// sides at walking-pace speeds with pauses between them, a look up and down, and back to the
// front to end still. The phone's gyroscope carries a bias of 0.3 deg/s about its vertical axis
// and the usual noise, so the replay shows the drift correction at work.

#include <cstdio>
#include <string>
#include <vector>

#include "content/tools/command_line.h"
#include "engine/log.h"
#include "sim/head_trajectory.h"
#include "sim/imu_recording.h"
#include "sim/imu_synthesis.h"

namespace {

constexpr double kSeconds = 60.0;
constexpr double kTruthRateHz = 100.0;

std::vector<sim::HeadPose> lookingAround() {
  // time, yaw, pitch, roll: degrees in the scene's Euler angles.
  return {{0.0, 0, 0, 0},     {6.0, 0, 0, 0},     {9.0, 60, 0, 0},    {14.0, 60, 0, 0},
          {19.0, -45, 5, 0},  {24.0, -45, 5, 0},  {27.0, -45, -20, 3}, {31.0, -45, -20, 3},
          {34.0, 20, 15, -2}, {39.0, 20, 15, -2}, {45.0, 0, 0, 0},    {kSeconds, 0, 0, 0}};
}

bool writeTruth(const std::string& path, const sim::HeadTrajectory& head) {
  const std::string partial = path + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (!file) return false;
  std::fprintf(file, "time_s,quat_x,quat_y,quat_z,quat_w\n");
  const int count = static_cast<int>(kSeconds * kTruthRateHz);
  for (int i = 0; i <= count; ++i) {
    const double t = i / kTruthRateHz;
    const glm::dquat q = head.rotationAt(t);
    std::fprintf(file, "%.4f,%.9f,%.9f,%.9f,%.9f\n", t, q.x, q.y, q.z, q.w);
  }
  const bool written = std::fclose(file) == 0;
  return written && std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, truth;
  auto app = cli::makeApp(
      "imu_sample_generator",
      "Writes a 60-second synthetic IMU recording of a head looking around (our CSV format,\n"
      "phone landscape-left axes, 200 Hz, gyroscope bias 0.3 deg/s) and the head's true rotation\n"
      "beside it (time_s,quat_x,quat_y,quat_z,quat_w at 100 Hz), for\n"
      "`zarvex track --imu ... --truth ...`.");
  app->add_option("--out", out, "the recording to write")->type_name("FILE")->required();
  app->add_option("--truth", truth, "the truth to write")->type_name("FILE")->required();
  if (auto code = cli::run(*app, argc, argv)) return *code;
  const auto head = sim::HeadTrajectory::fromKeyframes(lookingAround());
  if (!head) return 1;
  const sim::ImuSynthesisSettings settings;  // 200 Hz, 0.3 deg/s of bias, the usual noise
  const sim::ImuRecording recording = sim::synthesizeRecording(*head, settings, kSeconds);
  if (!sim::writeImuCsv(out, recording.samples, settings.axes)) return 1;
  if (!writeTruth(truth, *head)) {
    std::fprintf(stderr, "imu_sample_generator: %s cannot be written\n", truth.c_str());
    return 1;
  }
  return 0;
}
