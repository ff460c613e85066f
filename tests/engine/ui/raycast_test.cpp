// Ray casts into canvases: what lies under a screen point, in which order, and what is left out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform_utility.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using RaycastTest = UiTest;

// The far canvas is created first yet has to come last, so the order between canvases follows
// distance, not creation. Within the near canvas the child Button comes before its parent Panel,
// although both lie in the same plane.
TEST_F(RaycastTest, ElementUnderTheScreenCentreOfAWorldCanvasComesFirst) {
  Canvas& far = worldCanvas("Far", 8.0f);
  element(far, "FarPanel", {0.0f, 0.0f}, {2.0f, 2.0f});
  Canvas& close = worldCanvas("Near", 4.0f);
  Object& panel = element(close, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  element(panel, "Button", {0.0f, 0.0f}, {1.0f, 0.5f});
  // Spans 1.25 to 1.75 in x, so the ray through the centre misses it and three results remain.
  element(close, "Aside", {1.5f, 1.0f}, {0.5f, 0.5f});

  const auto results = castAt(screenCentre());
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].object->name(), "Button");
  EXPECT_EQ(results[1].object->name(), "Panel");
  EXPECT_EQ(results[2].object->name(), "FarPanel");
  // Distances run from the ray's start on the near plane.
  const float near = camera().nearPlane;
  EXPECT_NEAR(results[0].distance, 4.0f - near, 1e-4f);
  EXPECT_NEAR(results[2].distance, 8.0f - near, 1e-4f);
  EXPECT_NEAR(results[0].worldPosition.z, 4.0f, 1e-4f);
  EXPECT_EQ(results[0].camera.get(), &camera());
  // Each result's index is its own place in the sorted list.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i].index, i);
}

TEST_F(RaycastTest, OffCentreElementIsHitWhereTheCameraShowsIt) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  element(canvas, "Corner", {1.5f, 1.0f}, {0.4f, 0.4f});
  // The camera's own projection supplies the screen point, so the test holds for any field of
  // view; converting to Vec2 drops the depth.
  const Vec2 shown(camera().worldToScreenPoint({1.5f, 1.0f, 5.0f}));
  EXPECT_THAT(namesAt(shown), ElementsAre("Corner"));
  // The panel reaches 0.2 units to each side of its centre, and the 60 pixel step has to be wider
  // than that on screen.
  EXPECT_THAT(namesAt(shown + Vec2(60.0f, 0.0f)), IsEmpty());
  EXPECT_THAT(namesAt(screenCentre()), IsEmpty());
}

// The line through the screen centre, extended backwards, meets the panel at z = -5, so a cast
// that took negative distances would report it.
TEST_F(RaycastTest, ElementsBehindTheCameraAreIgnored) {
  Canvas& canvas = worldCanvas("Behind", -5.0f);
  // Turned to face the camera, so only its place behind the camera keeps it from being hit.
  canvas.transform().setRotation(angleAxis(180.0f, axis::kUp));
  element(canvas, "Panel", {0.0f, 0.0f}, {4.0f, 3.0f});
  EXPECT_THAT(castAt(screenCentre()), IsEmpty());
}

TEST_F(RaycastTest, ElementsTurnedAwayAreIgnoredUnlessAsked) {
  Canvas& canvas = worldCanvas("Turned", 5.0f);
  canvas.transform().setRotation(angleAxis(180.0f, axis::kUp));
  element(canvas, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  EXPECT_THAT(castAt(screenCentre()), IsEmpty());
  // Nothing but this flag changes between the two casts, so the first miss came from the facing
  // alone.
  canvas.object().getComponent<GraphicRaycaster>()->ignoreReversedGraphics = false;
  EXPECT_THAT(namesAt(screenCentre()), ElementsAre("Panel"));
}

// Label, Hidden and Disabled all lie over Back at the screen centre, and each is left out for a
// different reason: the target flag, an inactive object and a disabled Image. Back shows that an
// element left out does not stop the ray.
TEST_F(RaycastTest, ElementsThatAreNotTargetsOrNotActiveLetTheRayThrough) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  element(canvas, "Back", {0.0f, 0.0f}, {2.0f, 2.0f});
  Object& label = element(canvas, "Label", {0.0f, 0.0f}, {1.0f, 1.0f});
  Object& hidden = element(canvas, "Hidden", {0.0f, 0.0f}, {1.0f, 1.0f});
  Object& disabled = element(canvas, "Disabled", {0.0f, 0.0f}, {1.0f, 1.0f});
  label.getComponent<Image>()->raycastTarget = false;
  hidden.setActive(false);
  disabled.getComponent<Image>()->setEnabled(false);
  EXPECT_THAT(namesAt(screenCentre()), ElementsAre("Back"));
}

struct GroupCase {
  const char* name;
  bool blocksRaycasts;
  // Names in the order the cast reports them, compared as a whole list.
  std::vector<std::string> expected;
};

class GroupRaycastTest : public UiTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupRaycastTest, AGroupThatBlocksRaysHidesWhatIsBehindIt) {
  Canvas& near = worldCanvas("Near", 4.0f);
  Object& popup = element(near, "Popup", {0.0f, 0.0f}, {2.0f, 2.0f});
  element(popup, "Text", {0.0f, 0.0f}, {1.0f, 1.0f});
  // The group covers its own object and everything below it, so turning blocking off removes both
  // Popup and its child Text. With blocking on, the list still goes on to Behind on the farther
  // canvas.
  popup.addComponent<CanvasGroup>().blocksRaycasts = GetParam().blocksRaycasts;
  Canvas& far = worldCanvas("Far", 6.0f);
  element(far, "Behind", {0.0f, 0.0f}, {2.0f, 2.0f});
  EXPECT_EQ(namesAt(screenCentre()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupRaycastTest,
    ::testing::Values(GroupCase{"Blocking", true, {"Text", "Popup", "Behind"}},
                      GroupCase{"PassingThrough", false, {"Behind"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, AGroupIgnoringItsParentsCatchesRaysBelowAPassingGroup) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Object& panel = element(canvas, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  panel.addComponent<CanvasGroup>().blocksRaycasts = false;
  Object& inner = element(panel, "Inner", {0.0f, 0.0f}, {1.0f, 1.0f});
  CanvasGroup& own = inner.addComponent<CanvasGroup>();
  // The element's own group blocks rays by default, and ignoring the parents cuts it off from the
  // panel's setting. Panel itself stays out of the results.
  own.ignoreParentGroups = true;
  EXPECT_THAT(namesAt(screenCentre()), ElementsAre("Inner"));
  // A disabled group no longer shields the element, so the panel's blocksRaycasts = false reaches
  // Inner again.
  own.setEnabled(false);
  EXPECT_THAT(castAt(screenCentre()), IsEmpty());
}

TEST_F(RaycastTest, AWorldCanvasWithoutEventCameraUsesTheMainCameraOrCatchesNothing) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  canvas.setWorldCamera(nullptr);
  element(canvas, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  const auto results = castAt(screenCentre());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].camera.get(), &camera());
  // The main camera is found by its tag, so changing the tag leaves the canvas with no camera to
  // cast from, though the camera itself still exists.
  camera().object().setTag("Untagged");
  EXPECT_THAT(castAt(screenCentre()), IsEmpty());
}

TEST_F(RaycastTest, OverlayCanvasesAreHitInScreenPixelsBeforeTheScene) {
  Canvas& scene = worldCanvas("Scene", 5.0f);
  element(scene, "Far", {0.0f, 0.0f}, {4.0f, 3.0f});
  Canvas& first = overlayCanvas("First");
  element(first, "Bar", {0.0f, -250.0f}, {800.0f, 100.0f});
  // Both overlays cover the same screen area, and the one created later lies on top, so Button is
  // reported before Bar.
  Canvas& second = overlayCanvas("Second");
  element(second, "Button", {0.0f, -250.0f}, {100.0f, 100.0f});

  // The overlay's centre is the screen's centre; (0, -250) is 50 pixels above the bottom edge.
  EXPECT_THAT(namesAt({400.0f, 50.0f}), ElementsAre("Button", "Bar"));
  // Bar is 800 wide and reaches across the screen, while Button covers only x from 350 to 450, so
  // x = 100 meets Bar alone.
  EXPECT_THAT(namesAt({100.0f, 50.0f}), ElementsAre("Bar"));
  EXPECT_THAT(namesAt(screenCentre()), ElementsAre("Far"));
  const auto results = castAt({400.0f, 50.0f});
  // An overlay is hit directly in pixels: no camera is involved and the distance is zero.
  EXPECT_EQ(results[0].camera.get(), nullptr);
  EXPECT_EQ(results[0].distance, 0.0f);
}

TEST_F(RaycastTest, ADisabledCanvasHidesItsElements) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Object& panel = element(canvas, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  // The nested canvas sits on the panel, so Panel and Inner both belong to it and are cast by its
  // own raycaster.
  Canvas& nested = panel.addComponent<Canvas>();
  panel.addComponent<GraphicRaycaster>();
  element(panel, "Inner", {0.0f, 0.0f}, {1.0f, 1.0f});
  EXPECT_THAT(namesAt(screenCentre()), ElementsAre("Inner", "Panel"));
  // Disabling the nested canvas hides its elements rather than handing them over to the outer
  // canvas.
  nested.setEnabled(false);
  EXPECT_THAT(castAt(screenCentre()), IsEmpty());
  nested.setEnabled(true);
  // The nested canvas is enabled again first, so this miss shows that a disabled outer canvas
  // hides the nested one too.
  canvas.setEnabled(false);
  EXPECT_THAT(castAt(screenCentre()), IsEmpty());
}

TEST_F(RaycastTest, AScreenPointOutsideTheEventCamerasViewportHitsNothing) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  element(canvas, "Panel", {0.0f, 0.0f}, {40.0f, 30.0f});
  // The left half of the 800 pixel wide screen, x from 0 to 400. The panel is far larger than the
  // view, so only the viewport can rule out the point at x = 600.
  camera().viewport = render::ViewportRect{0.0f, 0.0f, 0.5f, 1.0f};
  EXPECT_THAT(namesAt({200.0f, 300.0f}), ElementsAre("Panel"));
  EXPECT_THAT(castAt({600.0f, 300.0f}), IsEmpty());
}

TEST_F(RaycastTest, ProjectionOntoARectanglesPlaneGivesAWorldPointOrFails) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Object& panel = element(canvas, "Panel", {1.0f, 0.0f}, {1.0f, 1.0f});
  const RectTransform& rect = *panel.getComponent<RectTransform>();

  // The projection uses the rectangle's whole plane, not just its area. The panel spans 0.5 to 1.5
  // in x, so the centre ray meets the plane at x = 0, outside the panel: a point is returned, yet
  // the containment check below is false.
  const auto centre = screenPointToWorldPointInRectangle(rect, screenCentre(), &camera());
  ASSERT_TRUE(centre.has_value());
  EXPECT_NEAR(centre->x, 0.0f, 1e-4f);
  EXPECT_NEAR(centre->z, 5.0f, 1e-4f);
  const auto local = screenPointToLocalPointInRectangle(rect, screenCentre(), &camera());
  ASSERT_TRUE(local.has_value());
  // Local points are measured from the panel's centre at x = 1, so world x = 0 becomes -1.
  EXPECT_NEAR(local->x, -1.0f, 1e-4f);
  EXPECT_FALSE(rectangleContainsScreenPoint(rect, screenCentre(), &camera()));

  canvas.transform().setRotation(angleAxis(90.0f, axis::kUp));
  EXPECT_FALSE(screenPointToWorldPointInRectangle(rect, screenCentre(), &camera()).has_value())
      << "a ray along the plane";
  // The rotation is undone first, so the next failure can come only from the position. rect refers
  // to the live component and follows these moves.
  canvas.transform().setRotation(identityRotation());
  canvas.transform().setPosition({0.0f, 0.0f, -5.0f});
  EXPECT_FALSE(screenPointToWorldPointInRectangle(rect, screenCentre(), &camera()).has_value())
      << "a plane behind the camera";
}

TEST_F(RaycastTest, AnotherWorldsRaycastersAreNotThisWorlds) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  element(canvas, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  auto other = std::make_unique<World>();
  Object& elsewhere = other->createObject("Elsewhere");
  elsewhere.addComponent<Canvas>();
  // This reference points into the other world and must not be used once that world is destroyed
  // below.
  BaseRaycaster& foreign = elsewhere.addComponent<GraphicRaycaster>();
  const BaseRaycaster* own = canvas.object().getComponent<GraphicRaycaster>();
  EXPECT_THAT(BaseRaycaster::enabledIn(world()), ElementsAre(own));
  EXPECT_THAT(BaseRaycaster::enabledIn(*other), ElementsAre(&foreign));
  // A raycaster that exists and is enabled is still not found when looked up through the wrong
  // world.
  EXPECT_EQ(BaseRaycaster::enabledRaycaster(world(), &foreign), nullptr);
  // Destroying one world must take only its own raycasters out of the lookup and leave this
  // world's casts working.
  other.reset();
  EXPECT_THAT(BaseRaycaster::enabledIn(world()), ElementsAre(own));
  EXPECT_THAT(namesAt(screenCentre()), ElementsAre("Panel"));
}

}  // namespace
}  // namespace engine::ui::test
