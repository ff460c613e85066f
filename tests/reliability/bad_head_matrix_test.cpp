// The maker's sensor library answering "getHeadMatrix" with what no rotation is made of: nothing,
// too few values, the wrong type, values that are not finite, or finite values so large that the
// rotation built from them overflows. Each such frame is skipped with one error line; the head,
// the eye cameras and the drift state keep the last good values, nothing that is not finite
// reaches a camera, and the next good answer is taken up from where the head was.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bindings/java.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "tests/support/vr_test_support.h"
#include "vr/java_class_names.h"
#include "vr/vr_camera.h"

namespace reliability {
namespace {

using engine::LogCapture;
using engine::LogLevel;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

// A sensor library whose "getHeadMatrix" answers whatever the test put in `answer`; with none the
// method is missing, as in a library of another version.
class FlakySensorLibrary final : public bindings::JavaClassDefinition {
 public:
  std::optional<bindings::JavaValue> answer;

  void setHead(float pitch, float yaw, float roll) {
    answer = bindings::JavaValue(vr_testing::libraryMatrixFor(engine::euler(pitch, yaw, roll)));
  }
  std::optional<bindings::JavaValue> callStatic(std::string_view method,
                                                bindings::JavaArgs) override {
    if (method != "getHeadMatrix") return std::nullopt;
    return answer;
  }
  std::shared_ptr<bindings::JavaInstance> construct(bindings::JavaArgs) override {
    return std::make_shared<Instance>();
  }

 private:
  class Instance final : public bindings::JavaInstance {
   public:
    Instance() : bindings::JavaInstance(std::string(kSensorLibraryClassName)) {}
    std::optional<bindings::JavaValue> call(std::string_view method, bindings::JavaArgs) override {
      if (method != "ActivateSensor") return std::nullopt;
      return bindings::JavaValue(true);
    }
  };
};

std::vector<float> identityWith(std::initializer_list<std::pair<int, float>> changes) {
  std::vector<float> m = vr_testing::libraryMatrixFor(engine::identityRotation());
  for (auto [index, value] : changes) m[static_cast<std::size_t>(index)] = value;
  return m;
}

struct BadMatrix {
  const char* name;
  std::optional<bindings::JavaValue> answer;
  friend void PrintTo(const BadMatrix& c, std::ostream* out) { *out << c.name; }
};

const BadMatrix kBadMatrices[] = {
    {"MethodMissing", std::nullopt},
    {"JavaNull", bindings::JavaValue()},
    {"NoValues", bindings::JavaValue(std::vector<float>{})},
    {"FifteenValues", bindings::JavaValue(std::vector<float>(15, 0.0f))},
    {"OneValue", bindings::JavaValue(std::vector<float>{1.0f})},
    {"AText", bindings::JavaValue("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")},
    {"AFloat", bindings::JavaValue(1.0f)},
    {"NanOnTheDiagonal", bindings::JavaValue(identityWith({{5, kNan}}))},
    {"InfinityOffTheDiagonal", bindings::JavaValue(identityWith({{1, kInf}}))},
    {"MinusInfinityInTheTranslation", bindings::JavaValue(identityWith({{3, -kInf}}))},
    {"AllNan", bindings::JavaValue(std::vector<float>(16, kNan))},
    {"LargestFloatsOnTheDiagonal",
     bindings::JavaValue(identityWith({{0, kMax}, {5, kMax}, {10, kMax}}))},
    {"LargestFloatsEverywhere", bindings::JavaValue(std::vector<float>(16, kMax))},
    {"LargestFloatsOfMixedSigns",
     bindings::JavaValue(identityWith({{0, kMax}, {5, -kMax}, {10, -kMax}, {6, kMax}, {9, -kMax}}))},
};

bool finite(engine::Quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// What the frame's head update writes, and what the cameras show from it.
struct HeadState {
  engine::Quat pivot;
  std::vector<engine::Quat> cameras;
  float rotationY;
  float oldRotationY;
  float gyroYaccel;
  float meanDeltaGyroY;
  float gyroBias;
  float FPStimeleft;

  static HeadState of(VRCamera& rig) {
    HeadState s{rig.vrCameraLocal->localRotation(), {}, rig.rotationY, rig.oldRotationY,
                rig.gyroYaccel, rig.meanDeltaGyroY, rig.gyroBias, rig.FPStimeleft};
    for (const auto* camera : rig.world().findAll<engine::render::Camera>())
      s.cameras.push_back(camera->transform().rotation());
    return s;
  }
  bool allFinite() const {
    if (!finite(pivot)) return false;
    for (const engine::Quat& q : cameras)
      if (!finite(q)) return false;
    for (float v : {rotationY, oldRotationY, gyroYaccel, meanDeltaGyroY, gyroBias, FPStimeleft})
      if (!std::isfinite(v)) return false;
    return true;
  }
  friend bool operator==(const HeadState&, const HeadState&) = default;
};

// The rig's error lines; the only other kind allowed is the bridge's own report of a method the
// library lacks.
std::size_t rigErrors(const LogCapture& log) {
  std::size_t rig = 0;
  for (const std::string& line : log.lines(LogLevel::Error)) {
    if (line.starts_with("VRCamera: "))
      ++rig;
    else
      EXPECT_TRUE(line.starts_with("Java: ")) << line;
  }
  return rig;
}

class BadHeadMatrix : public ::testing::TestWithParam<BadMatrix> {
 protected:
  BadHeadMatrix() : phone_(vr_testing::phoneProfile(), nullptr, /*withSensorLibrary=*/false) {
    library_ = std::make_shared<FlakySensorLibrary>();
    library_->setHead(10.0f, 30.0f, 0.0f);
    phone_.bridge().registerClass(std::string(kSensorLibraryClassName), library_);
  }

  // Before the phone, so the rig's first frame (it runs before the sensor bridge has started
  // the library, and says so) is captured too.
  LogCapture log_;
  vr_testing::Phone phone_;
  std::shared_ptr<FlakySensorLibrary> library_;
};

TEST_P(BadHeadMatrix, SkipsEachFrameWithOneErrorKeepsTheLastGoodPoseAndResumes) {
  VRCamera& rig = phone_.addRig();
  phone_.runSeconds(1.0);
  const HeadState good = HeadState::of(rig);
  ASSERT_TRUE(good.allFinite());
  ASSERT_EQ(good.cameras.size(), 3u) << "two eyes and the menu camera";

  log_.clear();
  library_->answer = GetParam().answer;
  phone_.world().runFrames(3);
  EXPECT_EQ(rigErrors(log_), 3u);
  EXPECT_EQ(log_.countLevel(LogLevel::Warning), 0u);
  EXPECT_TRUE(HeadState::of(rig) == good) << "the pose and the drift state stay as they were";

  // Good and bad answers in turn: each good one moves the head on by its own yaw step, each bad
  // one holds it.
  for (float yaw : {34.0f, 38.0f, 42.0f}) {
    SCOPED_TRACE(yaw);
    const float before = rig.rotationY;
    library_->setHead(10.0f, yaw, 0.0f);
    phone_.world().runFrame();
    EXPECT_NEAR(rig.rotationY - before, 4.0f, 0.01f);
    const HeadState taken = HeadState::of(rig);
    ASSERT_TRUE(taken.allFinite());

    library_->answer = GetParam().answer;
    phone_.world().runFrame();
    EXPECT_TRUE(HeadState::of(rig) == taken);
  }
  EXPECT_EQ(rigErrors(log_), 6u);
  const engine::render::Camera* eye = engine::render::Camera::main(phone_.world());
  ASSERT_NE(eye, nullptr);
  const engine::Vec3 forward = eye->transform().forward();
  EXPECT_TRUE(std::isfinite(forward.x) && std::isfinite(forward.y) && std::isfinite(forward.z));
}

INSTANTIATE_TEST_SUITE_P(Answers, BadHeadMatrix, ::testing::ValuesIn(kBadMatrices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
