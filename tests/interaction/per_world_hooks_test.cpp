// The hooks that the layers above the rig install belong to one world: with two worlds alive at
// once, a hook installed in one is never run for the other.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/world.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "vr/vr_camera.h"
#include "vr/vr_camera_hooks.h"

namespace interaction_testing {
namespace {

struct HookCase {
  const char* name;
  // Installs a hook in `world` that counts its calls in `calls`.
  std::function<void(engine::World& world, int& calls)> install;
  // What reaches the hook for `rig`'s world.
  std::function<void(VRCamera& rig)> reach;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class PerWorldHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(PerWorldHooks, AHookInstalledInOneWorldIsNotRunForAnother) {
  const HookCase& c = GetParam();
  engine::World first;
  engine::World second;
  VRCamera& firstRig = first.createObject("VRCamera").addComponent<VRCamera>();
  VRCamera& secondRig = second.createObject("VRCamera").addComponent<VRCamera>();
  int calls = 0;
  c.install(first, calls);
  c.reach(secondRig);
  EXPECT_EQ(calls, 0);
  c.reach(firstRig);
  EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, PerWorldHooks,
    ::testing::Values(
        HookCase{"JoystickPrefsLoader",
                 [](engine::World& w, int& calls) {
                   setJoystickPrefsLoader(w, [&calls](VRCamera&) { ++calls; });
                 },
                 [](VRCamera& rig) { runJoystickPrefsLoader(rig); }},
        HookCase{"PlatformMenuProvider",
                 [](engine::World& w, int& calls) {
                   setPlatformMenuProvider(w, [&calls](VRCamera&) -> engine::Object* {
                     ++calls;
                     return nullptr;
                   });
                 },
                 [](VRCamera& rig) {
                   engine::Object* menu = nullptr;
                   runPlatformMenuProvider(rig, menu);
                 }},
        HookCase{"PlatformMenuInstanceCheck",
                 [](engine::World& w, int& calls) {
                   setPlatformMenuInstanceCheck(w, [&calls] {
                     ++calls;
                     return true;
                   });
                 },
                 [](VRCamera& rig) { platformMenuInstanceExists(rig.world()); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace interaction_testing
