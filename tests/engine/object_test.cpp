// Objects, transforms, copies and weak references.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/layers.h"
#include "engine/log.h"
#include "engine/world.h"
#include "tests/engine/probe.h"

namespace engine {
namespace {

using test::Journal;
using test::Probe;
using ::testing::ElementsAre;

// Positions and directions pass through rotations, so they match within rounding and not exactly.
void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The child's offset (0, 0, 1) is scaled to (0, 0, 2), turned by the yaw onto (2, 0, 0) and moved
// by the parent's (1, 0, 0), which gives (3, 0, 0). Scale comes before rotation and rotation
// before translation.
TEST(Transform, WorldPoseComposesThroughParents) {
  World world;
  Object& parent = world.createObject("parent");
  parent.transform().setLocalPosition({1, 0, 0});
  parent.transform().setLocalRotation(euler(0, 90, 0));
  parent.transform().setLocalScale({2, 2, 2});
  Object& child = parent.addChild("child");
  child.transform().setLocalPosition({0, 0, 1});
  expectNear(child.transform().position(), {3, 0, 0});
  expectNear(child.transform().forward(), axis::kRight);
  // The way back undoes these steps in reverse: taking off the parent's position leaves (0, 0,
  // -4), undoing the yaw gives (4, 0, 0), and halving gives (2, 0, 0).
  child.transform().setPosition({1, 0, -4});
  expectNear(child.transform().localPosition(), {2, 0, 0});
  expectNear(parent.transform().inverseTransformPoint({3, 0, 0}), {0, 0, 1});
}

// With true the local values are recomputed so that the object stays where it is in the world.
// With false the local values stay and the world pose changes: c's (1, 0, 0) is turned to (0, 0,
// -1) and lifted by 5.
TEST(Transform, SetParentKeepsTheWorldPoseOrTheLocalValues) {
  World world;
  Object& a = world.createObject("a");
  a.transform().setLocalPosition({0, 5, 0});
  a.transform().setLocalRotation(euler(0, 90, 0));
  Object& b = world.createObject("b");
  b.transform().setLocalPosition({1, 0, 0});
  ASSERT_TRUE(b.transform().setParent(&a.transform(), true));
  expectNear(b.transform().position(), {1, 0, 0});
  expectNear(b.transform().forward(), axis::kForward);
  Object& c = world.createObject("c");
  c.transform().setLocalPosition({1, 0, 0});
  ASSERT_TRUE(c.transform().setParent(&a.transform(), false));
  expectNear(c.transform().localPosition(), {1, 0, 0});
  expectNear(c.transform().position(), {0, 5, -1});
  // Objects that gain a parent leave the list of roots, so only a remains.
  EXPECT_EQ(world.roots().size(), 1u);
}

// Either call would close a loop in the hierarchy. A refusal returns false, logs one error and
// leaves the existing parent in place.
TEST(Transform, RefusesToParentUnderItsOwnDescendant) {
  LogCapture log;
  World world;
  Object& a = world.createObject("a");
  Object& b = a.addChild("b");
  EXPECT_FALSE(a.transform().setParent(&b.transform()));
  EXPECT_FALSE(a.transform().setParent(&a.transform()));
  EXPECT_EQ(b.transform().parent(), &a.transform());
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

// find looks at direct children only, so the grandchild is reached by a path with slashes and not
// by its bare name. A path whose last part is missing gives null.
TEST(Transform, ChildrenByNameByPathAndSiblingOrder) {
  World world;
  Object& rig = world.createObject("rig");
  Object& head = rig.addChild("VRCamera");
  Object& plane = head.addChild("WarningPlane");
  rig.addChild("second");
  EXPECT_EQ(rig.transform().find("VRCamera"), &head.transform());
  EXPECT_EQ(rig.transform().findPath("VRCamera/WarningPlane"), &plane.transform());
  EXPECT_EQ(rig.transform().findPath("VRCamera/Nothing"), nullptr);
  EXPECT_EQ(rig.transform().find("WarningPlane"), nullptr);
  EXPECT_EQ(head.transform().siblingIndex(), 0u);
  // The other child moves up to index 0, as the last check confirms.
  head.transform().setAsLastSibling();
  EXPECT_EQ(head.transform().siblingIndex(), 1u);
  EXPECT_EQ(rig.transform().child(0).object().name(), "second");
}

TEST(Transform, RotateAboutOwnAxisAndLookAt) {
  World world;
  Object& o = world.createObject("o");
  o.transform().setLocalRotation(euler(0, 90, 0));
  // After the yaw, forward lies along the world's right axis, so turning about that world axis
  // would leave it unchanged. Turning about the object's own right axis pitches it straight down.
  o.transform().rotate(axis::kRight, 90.0f, Space::Self);
  expectNear(o.transform().forward(), -axis::kUp);
  o.transform().setPosition({0, 0, 0});
  o.transform().lookAt({0, 0, -5});
  expectNear(o.transform().forward(), -axis::kForward);
  expectNear(o.transform().up(), axis::kUp);
  // Looking straight up makes the world's up axis parallel to the view, so another direction is
  // passed to settle the roll.
  o.transform().lookAt({0, 10, 0}, axis::kForward);
  expectNear(o.transform().forward(), axis::kUp);
  expectNear(o.transform().up(), axis::kForward);
}

// The child keeps its own flag while an inactive parent switches it off in effect. A search by
// name skips it for that time, and it needs no call of its own to come back.
TEST(Object, ActiveInHierarchyFollowsTheParents) {
  World world;
  Object& a = world.createObject("a");
  Object& b = a.addChild("b");
  a.setActive(false);
  EXPECT_TRUE(b.activeSelf());
  EXPECT_FALSE(b.activeInHierarchy());
  EXPECT_EQ(world.find("b"), nullptr);
  a.setActive(true);
  EXPECT_EQ(world.find("b"), &b);
}

// An unknown name gives -1, which is not a layer number, so callers have to test for it before
// use.
TEST(Object, LayersByName) {
  EXPECT_EQ(layerFromName("Default"), 0);
  EXPECT_EQ(layerFromName("TransparentFX"), 1);
  EXPECT_EQ(layerFromName("UI"), 5);
  EXPECT_EQ(layerFromName("Nope"), -1);
  EXPECT_EQ(layerName(1), "TransparentFX");
}

// Carries a plain value, a reference into its own object tree and one out of it: the three kinds
// of field that a copy must treat differently.
class Holder : public ComponentBase<Holder> {
 public:
  float setting = 0.0f;
  Ref<Object> inside;
  Ref<Object> outside;
  // The map redirects references to objects that were copied along and leaves others as they are.
  // A component with reference fields has to pass them here, or they would not be redirected into
  // the copy.
  void remapReferences(const ReferenceMap& map) override { map.remap(inside); map.remap(outside); }
};

TEST(Object, CopiesOfATemplateCarrySettingsAndPointInsideTheCopy) {
  // Declared before the world so that it outlives the probes that write to it.
  Journal journal;
  World world;
  Object& elsewhere = world.createObject("elsewhere");
  auto tmpl = Object::makeTemplate("menu");
  tmpl->setTag("Menu");
  tmpl->transform().setLocalPosition({0, 1, 2});
  Object& part = tmpl->addChild("part");
  part.setActive(false);
  Holder& h = tmpl->addComponent<Holder>();
  h.setting = 4.5f;
  h.inside = Ref<Object>(part);
  h.outside = Ref<Object>(elsewhere);
  tmpl->addComponent<Probe>(journal, "tmpl");
  EXPECT_TRUE(journal.empty());  // a template's hooks never run

  // The copied probe keeps the journal and label it was given, hence the prefix "tmpl". Create and
  // enable have run by the time instantiate returns, without a frame in between.
  Object& copy = world.instantiate(*tmpl);
  EXPECT_THAT(journal, ElementsAre("tmpl.create", "tmpl.enable"));
  Holder* copied = copy.getComponent<Holder>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, &h);
  EXPECT_EQ(copied->setting, 4.5f);
  // The reference must name the copy's own child, found through the copy's transform, and not the
  // part inside the template.
  EXPECT_EQ(copied->inside.get(), &copy.transform().child(0).object());
  EXPECT_FALSE(copied->inside->activeSelf());
  EXPECT_EQ(copied->outside.get(), &elsewhere);
  EXPECT_EQ(copy.tag(), "Menu");
  expectNear(copy.transform().localPosition(), {0, 1, 2});
  EXPECT_EQ(copy.world(), &world);
  // Redirecting the copy's references must not touch the template, which can be instantiated
  // again.
  EXPECT_EQ(h.inside.get(), &part);
}

TEST(Object, TemplatesByPathAndMissingResources) {
  World world;
  world.resources().add<Object>("ZarvexResources/VRSensor", Object::makeTemplate("VRSensor"));
  Object* sensor = world.instantiate("ZarvexResources/VRSensor");
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(sensor->name(), "VRSensor");
  // Starts after the successful instantiation, so only the two failures are counted: a path with
  // nothing behind it, and an existing path asked for as the wrong type.
  LogCapture log;
  EXPECT_EQ(world.instantiate("ZarvexResources/Nothing"), nullptr);
  EXPECT_EQ(world.resources().load<std::string>("ZarvexResources/VRSensor"), nullptr);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
  EXPECT_THAT(log.lines().front(), ::testing::HasSubstr("ZarvexResources/Nothing"));
}

TEST(Object, ComponentQueriesFollowHierarchyOrder) {
  Journal journal;
  World world;
  Object& a = world.createObject("a");
  Probe& pa = a.addComponent<Probe>(journal, "a");
  Object& hidden = a.addChild("hidden");
  hidden.setActive(false);
  Probe& ph = hidden.addComponent<Probe>(journal, "hidden");
  Object& b = a.addChild("b");
  Probe& pb = b.addComponent<Probe>(journal, "b");
  // The object itself comes first, then its children in sibling order. The inactive child is left
  // out unless it is asked for, and then it takes its usual place and not the end.
  EXPECT_THAT(a.getComponentsInChildren<Probe>(), ElementsAre(&pa, &pb));
  EXPECT_THAT(a.getComponentsInChildren<Probe>(Inactive::Include), ElementsAre(&pa, &ph, &pb));
  // The search upwards starts at the object itself, so b finds its own probe before that of its
  // parent.
  EXPECT_EQ(b.getComponentInParent<Probe>(), &pb);
  EXPECT_EQ(world.findFirst<Probe>(), &pa);
  pa.setEnabled(false);
  EXPECT_EQ(world.findFirst<Probe>(), &pb);
  // Inactive::Include also brings in the component that was disabled, so the count is three.
  EXPECT_EQ(world.findAll<Probe>(Inactive::Include).size(), 3u);
}

// Destroying an object empties references to it and to its transform. Testing such a reference or
// comparing it with null is allowed, while reaching through it throws.
TEST(Ref, ReadsNoneAfterDestructionAndThrowsWhenReachedThrough) {
  World world;
  Ref<Object> ref(world.createObject("o"));
  Ref<Transform> t(&ref->transform());
  world.destroy(*ref);
  // The references are checked only after a frame has run, which gives the requested destruction
  // time to complete.
  world.runFrame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(t);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_THROW(ref->name(), MissingReference);
}

}  // namespace
}  // namespace engine
