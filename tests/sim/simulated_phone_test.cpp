/*
 * Tests what a simulated phone sets up, and what it leaves behind when destroyed. Most checks
 * depend on lifetime: an inner block ends the phone, and paths or a journal declared outside it
 * show what happened during destruction. The sensor cases run one test body over several option
 * sets. The last test steps frames and compares the times handed to the sensor callback.
 */
#include "sim/simulated_phone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "sim/android_classes.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

// Writes into `journal` when its object goes with the world.
class DestroyProbe final : public engine::ComponentBase<DestroyProbe> {
 public:
  // Must be set before the world goes, since onDestroy writes through it unchecked; the vector has
  // to outlive the phone.
  std::vector<std::string>* journal = nullptr;

 protected:
  void onDestroy() override { journal->push_back("world gone"); }
};

TEST(SimulatedPhone, ItsOwnDataFolderGoesWithItAGivenOneStays) {
  // Declared outside the block so the path can still be checked once the phone is gone.
  std::filesystem::path own;
  {
    SimulatedPhone phone;
    own = phone.dataFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_EQ(phone.world().device().persistentDataPath(), own.string());
    std::ofstream(own / "prefs.sqlite") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(own));

  testing_support::TempFolder given("zarvex-sim-test");
  // A subfolder of the temporary folder, so that folder's own cleanup cannot be what the last
  // check sees.
  const std::filesystem::path files = given.path() / "files";
  {
    SimulatedPhoneOptions options;
    options.dataFolder = files;
    SimulatedPhone phone(std::move(options));
    EXPECT_EQ(phone.world().device().persistentDataPath(), files.string());
    // Does nothing if the folder already exists; without a folder the stream below could not
    // create its file.
    std::filesystem::create_directories(files);
    std::ofstream(files / "prefs.sqlite") << "x";
  }
  EXPECT_TRUE(std::filesystem::exists(files / "prefs.sqlite"));
}

TEST(SimulatedPhone, ForgetsTheProcessStateBeforeItIsBuiltAndAfterTheWorldIsGone) {
  std::vector<std::string> journal;
  {
    SimulatedPhoneOptions options;
    options.resetProcessState = [&journal] { journal.push_back("reset"); };
    SimulatedPhone phone(std::move(options));
    EXPECT_EQ(journal, std::vector<std::string>{"reset"});
    phone.world().createObject("probe").addComponent<DestroyProbe>().journal = &journal;
  }
  // The second reset has to follow the world's end, so components being destroyed still find the
  // process state they used.
  EXPECT_EQ(journal, (std::vector<std::string>{"reset", "world gone", "reset"}));
}

struct SensorCase {
  const char* name;
  PhoneSensorKind sensors;
  bool sensorLibrary;
  // What is expected, not asked for: the scripted case requests the library and still expects no
  // head tracker class.
  bool libraryClass;
};

class SimulatedPhoneSensors : public ::testing::TestWithParam<SensorCase> {};

TEST_P(SimulatedPhoneSensors, TheBridgeIsInTheWorldsServicesWithTheLibraryAsAsked) {
  const SensorCase& c = GetParam();
  SimulatedPhoneOptions options;
  options.sensors = c.sensors;
  options.sensorLibrary = c.sensorLibrary;
  SimulatedPhone phone(std::move(options));
  bindings::JavaBridge* bridge = phone.world().services().get<bindings::JavaBridge>();
  // Fatal on mismatch, because the lines below dereference the bridge.
  ASSERT_EQ(bridge, &phone.bridge());
  EXPECT_TRUE(bridge->hasClass(kPlayerClassName));
  EXPECT_EQ(bridge->hasClass(kHeadTrackerClassName), c.libraryClass);
  const bool simulated = c.sensors == PhoneSensorKind::Simulated;
  EXPECT_EQ(phone.sensors() != nullptr, simulated);
  // The device reads the simulated motion, or keeps the engine's scripted sensors.
  EXPECT_EQ(phone.world().device().scriptedSensorSource() == nullptr, simulated);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SimulatedPhoneSensors,
    ::testing::Values(SensorCase{"SimulatedWithLibrary", PhoneSensorKind::Simulated, true, true},
                      SensorCase{"SimulatedWithoutLibrary", PhoneSensorKind::Simulated, false, false},
                      SensorCase{"Scripted", PhoneSensorKind::Scripted, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedPhone, AdvancesTheSensorsToEachFramesRealTimeBeforeTheFrameRuns) {
  std::vector<double> times;
  SimulatedPhoneOptions options;
  // A quarter second is exact in binary, so the summed times 0.25, 0.5 and 0.75 can be compared
  // with ==.
  options.frameSeconds = 0.25;
  options.advanceSensors = [&times](PhoneSensors& sensors, double realTime) {
    times.push_back(realTime);
    sensors.advanceTo(realTime);
  };
  SimulatedPhone phone(std::move(options));
  phone.sensors()->headTracker()->activate();
  phone.world().runFrames(3);
  EXPECT_EQ(times, (std::vector<double>{0.25, 0.5, 0.75}));
  EXPECT_GT(phone.sensors()->headTracker()->samplesTaken(), 0u);
}

}  // namespace
}  // namespace sim
