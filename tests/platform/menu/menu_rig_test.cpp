// VRCamera::Init with the platform menu's hook installed: the first rig makes the menu
// from its resource, a later rig (the next scene's) finds it, also while it is hidden.

#include <gtest/gtest.h>

#include "content/platform/platform_menu_resource.h"
#include "interaction/interaction_resources.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "platform/menu/platform_menu_hooks.h"
#include "platform/menu/znui_base.h"
#include "tests/support/vr_test_support.h"
#include "vr/vr_camera_hooks.h"

namespace menu_test {
namespace {

class MenuRigTest : public ::testing::Test {
 protected:
  std::size_t menus(engine::World& world) const {
    return world.findAll<ZNUIBase>(engine::Inactive::Include).size();
  }
};

TEST_F(MenuRigTest, TheFirstRigMakesTheMenuAndLaterRigsFindIt) {
  vr_testing::Phone phone;
  engine::World& world = phone.world();
  registerInteractionResources(world);
  content::registerPlatformMenuResource(world);
  engine::SceneList scenes;
  scenes.add("one", [&](engine::World&) { phone.addRig(); });
  scenes.add("two", [&](engine::World&) { phone.addRig(); });
  world.setScenes(std::move(scenes));
  ASSERT_TRUE(world.openScene(0));
  world.runFrame();
  engine::Object* menu = ZarvexController::vrSetup.get();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->name(), "ZarvexUI_Coned");
  EXPECT_EQ(ZNUIBase::Instance.get(), menu->getComponent<ZNUIBase>());
  EXPECT_TRUE(platformMenuInstanceExists(world));

  // Hidden, as the ads scene hides it while its ad runs; the next scene's rig still finds it.
  menu->setActive(false);
  world.loadScene(1);
  world.runFrames(2);
  EXPECT_EQ(ZarvexController::vrSetup.get(), menu) << "kept across the scene load";
  EXPECT_EQ(menus(world), 1u);
}

}  // namespace
}  // namespace menu_test
