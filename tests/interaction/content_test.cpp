// The interaction's content: the event system starts in gaze mode, the wizard's template holds
// what the wizard expects, and the pictures have the shapes the ring and the pointer need.

#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "interaction/interaction_pictures.h"
#include "interaction/joystick_setup.h"
#include "interaction/vr_canvas.h"
#include "vr/vr_setup_gui.h"
#include "tests/interaction/mapping_fixture.h"

namespace interaction_testing {
namespace {

// Whoever uses the template adds a gaze module to it. With the other two off from the start, that
// module doesn't have to compete with them for input.
TEST(InteractionContent, EventSystemTemplateHasItsPointerModulesOffForGazeFromTheStart) {
  auto es = makeEventSystemTemplate();
  EXPECT_NE(es->getComponent<engine::ui::EventSystem>(), nullptr);
  ASSERT_NE(es->getComponent<engine::ui::StandardInputModule>(), nullptr);
  EXPECT_FALSE(es->getComponent<engine::ui::StandardInputModule>()->enabled());
  ASSERT_NE(es->getComponent<engine::ui::TouchInputModule>(), nullptr);
  EXPECT_FALSE(es->getComponent<engine::ui::TouchInputModule>()->enabled());
}

TEST(InteractionContent, WizardTemplateCarriesItsCanvasLabelsImagesAndDefaultPictures) {
  auto root = makeJoystickSetupTemplate();
  auto* wizard = root->getComponent<JoystickSetup>();
  // Stops the test here if the wizard is missing, since the lines below dereference it.
  ASSERT_NE(wizard, nullptr);
  EXPECT_NE(root->getComponent<engine::ui::Canvas>(), nullptr);
  EXPECT_EQ(root->getComponent<VR_canvas>()->bindType, VR_canvas::BindType::FixedInCenter);
  EXPECT_TRUE(wizard->picture && wizard->desc && wizard->title && wizard->checkMark);
  EXPECT_NE(wizard->pressKeyTex, nullptr);
  EXPECT_NE(wizard->moveJoysctickTex, nullptr);
  // Compares the pointers: the two steps may not share one texture object.
  EXPECT_NE(wizard->pressKeyTex, wizard->moveJoysctickTex);
}

TEST(InteractionContent, SetupOverlayListsTheFourProfileTogglesInProfileOrder) {
  auto root = makeSetupOverlayTemplate();
  auto* gui = root->getComponent<VRSetupGUI>();
  ASSERT_NE(gui, nullptr);
  // The count is asserted first because the loop below indexes four entries. The toggles are told
  // apart by their position, so a changed order fails even when all the names are present.
  ASSERT_EQ(gui->HMDtoggle.size(), 4u);
  const char* names[] = {"FullScreen", "Zarvex", "CardBoard", "GearVR"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(gui->HMDtoggle[i]->object().name(), names[i]);
  EXPECT_EQ(gui->enableAntidrift->object().name(), "Antidrift");
  EXPECT_EQ(gui->enableCompass->object().name(), "Compass");
  // The overlay starts with its setup part closed.
  EXPECT_FALSE(gui->setupGO->activeSelf());
}

// A pixel's distance from the centre decides its alpha. At size 64 the centre is (32, 32) and the
// radius 32, so the hole ends at about 23 and the corner, about 45 away, lies outside.
TEST(InteractionContent, RingIsOpaqueOnlyBetweenItsHoleAndItsEdgeAndThePointerIsAWhiteDot) {
  auto ring = makeProgressRingPicture(64);
  ASSERT_NE(ring, nullptr);
  EXPECT_FLOAT_EQ(ring->getPixel(32, 32).a, 0.0f) << "the hole";
  EXPECT_FLOAT_EQ(ring->getPixel(0, 0).a, 0.0f) << "outside the ring";
  // Half-way between the hole (0.72 of the radius) and the edge, above and to the right.
  const int r = static_cast<int>(32.0f * 0.86f);
  // r is 27 after the fraction of 27.52 is dropped, which is still between 23.04 and 32, and 32 +
  // 27 = 59 stays inside the picture.
  EXPECT_FLOAT_EQ(ring->getPixel(32, 32 + r).a, 1.0f);
  EXPECT_FLOAT_EQ(ring->getPixel(32 + r, 32).a, 1.0f);
  EXPECT_EQ(ring->getPixel(32 + r, 32), engine::Color(1.0f));

  auto pointer = makeGazePointerPicture(32);
  // The same holds for the dot: the centre of a picture of size 32 is (16, 16), and its corner is
  // about 22.6 away, beyond the half width of 16.
  EXPECT_EQ(pointer->getPixel(16, 16), engine::Color(1.0f));
  EXPECT_FLOAT_EQ(pointer->getPixel(0, 0).a, 0.0f);
}

// The code that uses these resources finds them by path and type, so each path is loaded as the
// type it should hold: templates as objects, pictures as textures.
TEST_F(MappingTest, RegisteredResourcesAreThereByTheirPaths) {
  for (std::string_view path : {kEventSystemResource, kJoystickSetupResource, kProjectileResource,
                                kSetupOverlayResource})
    EXPECT_NE(world().resources().load<engine::Object>(path), nullptr) << path;
  for (std::string_view path :
       {kProgressRingResource, kGazePointerResource, kMoveJoystickResource, kPressKeyResource})
    EXPECT_NE(world().resources().load<engine::render::Texture2D>(path), nullptr) << path;
  // The sprite is optional, and it has a value here because the ring picture is registered.
  EXPECT_TRUE(progressRingSprite(world()).has_value());
}

}  // namespace
}  // namespace interaction_testing
