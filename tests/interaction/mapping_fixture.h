#pragma once
// A world for the gamepad mapping and the wizard: a stepped 60 Hz clock, the preference store in
// a temporary folder, scripted input, and the interaction's resources. ZarvexInput's
// process-wide tables start from their defaults and are put back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/input_source.h"
#include "engine/world.h"
#include "interaction/interaction_resources.h"
#include "interaction/zarvex_input.h"
#include "tests/support/temp_folder.h"

namespace interaction_testing {

struct TempFolder : testing_support::TempFolder {
  TempFolder() : testing_support::TempFolder("zarvex-interaction-test") {}
};

class MappingTest : public ::testing::Test {
 protected:
  MappingTest() {
    ZarvexInput::restoreDefaults();
    engine::DeviceProfile profile;
    profile.persistentDataPath = folder_.path().string();
    world_ = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(1.0 / 60.0), profile);
    registerInteractionResources(*world_);
  }
  ~MappingTest() override {
    world_.reset();
    ZarvexInput::restoreDefaults();
  }

  engine::World& world() { return *world_; }
  engine::ScriptedInputSource& input() { return *world_->input().scriptedSource(); }
  engine::Prefs& prefs() { return *world_->prefs(); }
  void frame() { world_->runFrame(); }
  void run(double seconds) { world_->runFrames(static_cast<int>(seconds * 60.0 + 0.5)); }

 private:
  TempFolder folder_;
  std::unique_ptr<engine::World> world_;
};

// The default mapping as stored.
inline std::string defaultMappingText() {
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::to_string(i) + ";";
  for (int i = 1; i <= 20; ++i) text += std::to_string(i) + ";";
  text += "1;-1;";
  for (int i = 0; i < 18; ++i) text += "1;";
  return text;
}

}  // namespace interaction_testing
