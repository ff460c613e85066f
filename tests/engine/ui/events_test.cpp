// Event delivery, hover, selection, the event system's modules and the pointer modules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/ui/base_input_module.h"
#include "engine/ui/button.h"
#include "engine/ui/execute_events.h"
#include "engine/ui/toggle.h"
#include "engine/ui/touch_input_module.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds to the fixture a standard toggle and a journal. Recorder components on several objects
// write "Name.event" entries into the one journal, so tests can check the order of events across
// objects as well as their number.
class EventsTest : public UiTest {
 protected:
  // Toggle > Background > Checkmark, as a standard toggle is built, on a world canvas.
  Toggle& toggleWithCheckmark(Canvas& canvas) {
    Object& toggleObject = canvas.object().addChild("Toggle");
    toggleObject.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {1.0f, 1.0f});
    Toggle& toggle = toggleObject.addComponent<Toggle>();
    Object& background = element(toggleObject, "Background", {0.0f, 0.0f}, {1.0f, 1.0f});
    Object& checkmark = element(background, "Checkmark", {0.0f, 0.0f}, {0.6f, 0.6f});
    // The checkmark is both the toggle's graphic and the front element at its centre, so a click
    // there starts two levels below the object that handles it.
    toggle.setGraphic(checkmark.getComponent<Image>());
    return toggle;
  }
  std::vector<std::string> journal;
};

// executeHierarchy starts at the given object and climbs until one handles the event, then returns
// that object. Neither the checkmark nor the background handles clicks, so the toggle does.
TEST_F(EventsTest, AClickBubblesFromACheckmarkToTheToggleTwoLevelsUp) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Toggle& toggle = toggleWithCheckmark(canvas);
  Object& checkmark = toggle.object().transform().findPath("Background/Checkmark")->object();

  PointerEventData data(eventSystem());
  Object* handled = executeHierarchy(&checkmark, data, events::pointerClick);
  EXPECT_EQ(handled, &toggle.object());
  EXPECT_TRUE(toggle.isOn());
  EXPECT_EQ(checkmark.getComponent<Image>()->displayAlpha(), 1.0f);

  // execute does not climb, so it reports false. The toggle must still be on afterwards, since a
  // second delivery would have switched it off.
  EXPECT_FALSE(execute(&checkmark, data, events::pointerClick)) << "one object only: no handler";
  EXPECT_TRUE(toggle.isOn());
}

// The same bubbling driven by real mouse input through the input module. Two clicks turn the
// toggle on and off again, and the selection goes to the toggle, not to the checkmark that was
// hit.
TEST_F(EventsTest, AMouseClickOnTheCheckmarkTurnsTheToggleOver) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Toggle& toggle = toggleWithCheckmark(canvas);
  std::vector<bool> changes;
  toggle.onValueChanged.addListener([&](bool on) { changes.push_back(on); });
  clickAt(screenCentre());
  clickAt(screenCentre());
  EXPECT_THAT(changes, ElementsAre(true, false));
  EXPECT_EQ(eventSystem().currentSelectedObject(), &toggle.object());
}

TEST_F(EventsTest, DeliveryGoesOnlyToEnabledHandlersOnActiveObjects) {
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Object& parent = element(canvas, "Parent", {0.0f, 0.0f}, {1.0f, 1.0f});
  Object& child = element(parent, "Child", {0.0f, 0.0f}, {1.0f, 1.0f});
  parent.addComponent<Recorder>(&journal);
  Recorder& own = child.addComponent<Recorder>(&journal);
  own.setEnabled(false);
  PointerEventData data(eventSystem());
  // With the child's recorder disabled, the child counts as having no handler and the search
  // climbs on to the parent.
  EXPECT_EQ(executeHierarchy(&child, data, events::pointerDown), &parent);
  // getEventHandler finds the object that would handle the event without calling it, so this line
  // adds nothing to the journal.
  EXPECT_EQ(getEventHandler<PointerDownHandler>(&child), &parent);
  own.setEnabled(true);
  EXPECT_EQ(executeHierarchy(&child, data, events::pointerDown), &child);
  // A null start is allowed and yields null. The cast is there because a bare nullptr has no
  // object type of its own.
  EXPECT_EQ(executeHierarchy(static_cast<Object*>(nullptr), data, events::pointerDown), nullptr);
  EXPECT_THAT(journal, ElementsAre("Parent.down", "Child.down"));
}

// The throwing component is added before the recorder, so the recorder's entry shows that delivery
// went on after the exception. execute still returns true, because a handler was found even though
// it failed.
TEST_F(EventsTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  struct Throwing final : ComponentBase<Throwing>, PointerClickHandler {
    void onPointerClick(PointerEventData&) override { throw std::runtime_error("broken handler"); }
  };
  Object& o = world().createObject("Target");
  o.addComponent<Throwing>();
  o.addComponent<Recorder>(&journal);
  LogCapture log;
  PointerEventData data(eventSystem());
  EXPECT_TRUE(execute(&o, data, events::pointerClick));
  EXPECT_THAT(journal, ElementsAre("Target.click"));
  EXPECT_EQ(log.lines(LogLevel::Error).size(), 1u);
}

TEST_F(EventsTest, HoverEntersAndLeavesAsThePointerMovesBetweenElements) {
  Canvas& canvas = overlayCanvas("Menu");
  Object& panel = element(canvas, "Panel", {0.0f, 0.0f}, {400.0f, 200.0f});
  Object& left = element(panel, "Left", {-100.0f, 0.0f}, {100.0f, 100.0f});
  Object& right = element(panel, "Right", {100.0f, 0.0f}, {100.0f, 100.0f});
  for (Object* o : {&panel, &left, &right}) o->addComponent<Recorder>(&journal);

  // Left spans x 250 to 350, Right 450 to 550, and the panel 200 to 600. Entering goes from the
  // element hit outwards to its ancestors, so Left comes before Panel.
  moveMouse({300.0f, 300.0f});
  EXPECT_THAT(journal, ElementsAre("Left.enter", "Panel.enter"));
  journal.clear();
  moveMouse({305.0f, 300.0f});
  EXPECT_THAT(journal, IsEmpty());
  // The panel is an ancestor of both elements, so it stays hovered and gets neither exit nor
  // enter. The exit is sent before the enter.
  moveMouse({500.0f, 300.0f});
  EXPECT_THAT(journal, ElementsAre("Left.exit", "Right.enter"));
  journal.clear();
  // x = 400 lies in the gap between the two elements but still on the panel, so only Right is
  // left.
  moveMouse({400.0f, 300.0f});
  EXPECT_THAT(journal, ElementsAre("Right.exit"));
  journal.clear();
  moveMouse({20.0f, 20.0f});
  EXPECT_THAT(journal, ElementsAre("Panel.exit"));
}

// A click needs the press and the release on the same button. Press, move and release each get a
// frame here, so the input module sees them as separate steps.
TEST_F(EventsTest, APressAndReleaseOnOneButtonClicksItAndMovingOffDoesNot) {
  Canvas& canvas = overlayCanvas("Menu");
  Object& face = element(canvas, "Face", {0.0f, 0.0f}, {200.0f, 100.0f});
  Button& button = face.addComponent<Button>();
  int clicks = 0;
  button.onClick.addListener([&] { ++clicks; });
  clickAt(screenCentre());
  EXPECT_EQ(clicks, 1);

  input().setMousePosition(screenCentre());
  input().pressMouseButton(0);
  world().runFrame();
  input().setMousePosition({20.0f, 20.0f});
  world().runFrame();
  input().releaseMouseButton(0);
  world().runFrame();
  EXPECT_EQ(clicks, 1) << "released elsewhere";

  // The count staying at 1 also covers the button's own flag, which works without any canvas
  // group.
  button.interactable = false;
  clickAt(screenCentre());
  EXPECT_EQ(clicks, 1) << "not interactable";
}

TEST_F(EventsTest, SelectingAnotherObjectDeselectsTheOldOne) {
  Object& a = world().createObject("A");
  Object& b = world().createObject("B");
  a.addComponent<Recorder>(&journal);
  b.addComponent<Recorder>(&journal);
  eventSystem().setSelectedObject(&a);
  // Selecting the object that is already selected sends nothing, so the journal holds a single
  // A.select. On a change the old object hears its deselect before the new one its select, and
  // null just deselects.
  eventSystem().setSelectedObject(&a);
  eventSystem().setSelectedObject(&b);
  eventSystem().setSelectedObject(nullptr);
  EXPECT_THAT(journal, ElementsAre("A.select", "A.deselect", "B.select", "B.deselect"));
  EXPECT_EQ(eventSystem().currentSelectedObject(), nullptr);
}

// The handler asks for another selection while the first is still being delivered. The nested
// request is dropped with one error, so A stays selected and B never takes over halfway through a
// change.
TEST_F(EventsTest, SelectingFromInsideASelectHandlerIsRefused) {
  struct Greedy final : ComponentBase<Greedy>, SelectHandler {
    Object* other = nullptr;
    void onSelect(BaseEventData& data) override { data.eventSystem()->setSelectedObject(other); }
  };
  Object& a = world().createObject("A");
  Object& b = world().createObject("B");
  a.addComponent<Greedy>().other = &b;
  LogCapture log;
  eventSystem().setSelectedObject(&a);
  EXPECT_EQ(eventSystem().currentSelectedObject(), &a);
  EXPECT_EQ(log.lines(LogLevel::Error).size(), 1u);
}

// Counts its passes and activations.
class CountingModule final : public ComponentBase<CountingModule, BaseInputModule> {
 public:
  // Both arguments have defaults, so a module can be added just to take over processing, with no
  // record of its calls.
  explicit CountingModule(std::vector<std::string>* journal = nullptr, std::string name = "")
      : journal_(journal), name_(std::move(name)) {}
  void process() override { note("process"); }
  void activateModule() override { note("activate"); }
  void deactivateModule() override { note("deactivate"); }

 private:
  // Without a journal this does nothing. The name prefix tells two modules apart when they share
  // one journal.
  void note(const std::string& what) {
    if (journal_) journal_->push_back(name_ + "." + what);
  }
  std::vector<std::string>* journal_;
  std::string name_;
};

// Each frame, the first enabled module in component order is the one that runs. A newly chosen
// module is activated and processes in the same frame, after the old one has been deactivated.
// Disabling the event system deactivates its module without another process call.
TEST_F(EventsTest, TheFirstEnabledModuleOnTheEventSystemsObjectProcesses) {
  Object& o = world().createObject("Modules");
  EventSystem& system = o.addComponent<EventSystem>();
  // The fixture already has a current event system, and a second one does not take over by itself.
  system.makeCurrent();
  CountingModule& first = o.addComponent<CountingModule>(&journal, "first");
  o.addComponent<CountingModule>(&journal, "second");
  first.setEnabled(false);
  world().runFrame();
  world().runFrame();
  first.setEnabled(true);
  world().runFrame();
  system.setEnabled(false);
  world().runFrame();
  EXPECT_THAT(journal, ElementsAre("second.activate", "second.process", "second.process",
                                   "second.deactivate", "first.activate", "first.process",
                                   "first.deactivate"));
}

// A second system stays idle, its module not even activated, until makeCurrent is called.
// Deactivating its object hands the role back to the fixture's system.
TEST_F(EventsTest, OnlyTheCurrentEventSystemProcesses) {
  Object& o = world().createObject("Second");
  EventSystem& second = o.addComponent<EventSystem>();
  o.addComponent<CountingModule>(&journal, "second");
  EXPECT_EQ(EventSystem::current(world()), &eventSystem()) << "the first one enabled";
  world().runFrame();
  EXPECT_THAT(journal, IsEmpty());
  second.makeCurrent();
  EXPECT_TRUE(second.isCurrent());
  world().runFrame();
  EXPECT_THAT(journal, ElementsAre("second.activate", "second.process"));
  o.setActive(false);
  EXPECT_EQ(EventSystem::current(world()), &eventSystem());
}

// Hover state belongs to the module that caused it. If the old module did not send the exits when
// it was replaced, Face would stay hovered with nobody left to undo it.
TEST_F(EventsTest, SwitchingToAnotherModuleLeavesWhatTheOldOneHovered) {
  Canvas& canvas = overlayCanvas("Menu");
  Object& face = element(canvas, "Face", {0.0f, 0.0f}, {200.0f, 100.0f});
  face.addComponent<Recorder>(&journal);
  moveMouse(screenCentre());
  EXPECT_THAT(journal, ElementsAre("Face.enter"));
  // Added while the mouse module is still enabled, so it waits behind it. It takes over once that
  // module is disabled on the next line.
  eventSystem().object().addComponent<CountingModule>();
  eventSystem().object().getComponent<StandardInputModule>()->setEnabled(false);
  world().runFrame();
  EXPECT_THAT(journal, ElementsAre("Face.enter", "Face.exit"));
}

TEST_F(EventsTest, AFingerEntersWhatItLandsOnClicksItAndLeavesWhenLifted) {
  // The mouse module comes first on the object, so it has to be disabled before the touch module
  // can be chosen.
  eventSystem().object().getComponent<StandardInputModule>()->setEnabled(false);
  eventSystem().object().addComponent<TouchInputModule>();
  Canvas& canvas = overlayCanvas("Menu");
  Object& face = element(canvas, "Face", {0.0f, 0.0f}, {200.0f, 100.0f});
  face.addComponent<Recorder>(&journal);
  // A finger has no position before it lands, so enter and down arrive in the same frame. Lifting
  // it gives up, click and exit, because nothing hovers once the finger is gone.
  input().touchDown(3, screenCentre());
  world().runFrame();
  input().touchUp(3);
  world().runFrame();
  EXPECT_THAT(journal, ElementsAre("Face.enter", "Face.down", "Face.up", "Face.click", "Face.exit"));
}

// A copy keeps the order of the components and their enabled flags, so the touch module is chosen
// over the disabled one before it. The fixture's system is deactivated first, which lets the copy
// become current without makeCurrent.
TEST_F(EventsTest, ACopiedEventSystemTemplateProcessesThroughItsFirstEnabledModule) {
  auto templ = Object::makeTemplate("EventSystem");
  templ->addComponent<EventSystem>();
  templ->addComponent<StandardInputModule>().setEnabled(false);
  templ->addComponent<TouchInputModule>();
  eventSystem().object().setActive(false);
  Object& copy = world().instantiate(*templ);
  EventSystem* system = copy.getComponent<EventSystem>();
  EXPECT_EQ(EventSystem::current(world()), system);
  world().runFrame();
  EXPECT_EQ(system->currentInputModule(), copy.getComponent<TouchInputModule>());
}

// A module that looks through the screen centre, as a gaze module does, built only on the
// base module's protected helpers.
class CentreModule final : public ComponentBase<CentreModule, BaseInputModule> {
 public:
  // The test reads this after a frame. It points into the record owned by look_ and stays null
  // until the first process call.
  PointerEventData* look = nullptr;
  bool sawFreshRecord = false;
  Object* pressed = nullptr;
  bool press = false;

  void process() override {
    BaseEventData& base = getBaseEventData();
    // The record is marked used right after this check, so from the second frame on the flag is
    // true only if the base module hands the record out reset each time.
    sawFreshRecord = !base.used();
    base.use();
    // Created on the first pass and then kept, because the record remembers what the pointer is
    // over. A new one each frame would make every frame look like a fresh entry.
    if (!look_) look_ = std::make_shared<PointerEventData>(*eventSystem());
    look_->reset();
    look_->position = Vec2(world().device().screenWidth() / 2, world().device().screenHeight() / 2);
    eventSystem()->raycastAll(*look_, raycastResultCache());
    look_->pointerCurrentRaycast = findFirstRaycast(raycastResultCache());
    // The result cache belongs to the base module and is reused, so it is emptied once the first
    // hit has been copied out.
    raycastResultCache().clear();
    Object* current = look_->pointerCurrentRaycast.object.get();
    // Called even when nothing was hit: a null target makes the pointer leave whatever it was
    // over. The press below does need a target.
    handlePointerExitAndEnter(*look_, current);
    if (press && current) {
      // Keeps the object that took the press, which may be an ancestor of the one hit. The click
      // and the release then go to that object.
      pressed = executeHierarchy(current, *look_, events::pointerDown);
      execute(pressed, *look_, events::pointerClick);
      executeHierarchy(pressed, *look_, events::pointerUp);
    }
    look = look_.get();
  }

 private:
  std::shared_ptr<PointerEventData> look_;
};

TEST_F(EventsTest, AModuleBuiltOnTheBaseHelpersHoversAndPressesWhatIsAtTheCentre) {
  eventSystem().object().getComponent<StandardInputModule>()->setEnabled(false);
  CentreModule& module = eventSystem().object().addComponent<CentreModule>();
  Canvas& canvas = worldCanvas("Menu", 5.0f);
  Object& panel = element(canvas, "Panel", {0.0f, 0.0f}, {2.0f, 2.0f});
  Object& face = element(panel, "Face", {0.0f, 0.0f}, {1.0f, 1.0f});
  panel.addComponent<Recorder>(&journal);
  Button& button = face.addComponent<Button>();
  int clicks = 0;
  button.onClick.addListener([&] { ++clicks; });

  // Two frames show that the record comes back fresh and that resting on the same element sends no
  // second enter. Face has no recorder, so Panel.enter is the only entry.
  world().runFrame();
  world().runFrame();
  EXPECT_TRUE(module.sawFreshRecord);
  ASSERT_NE(module.look, nullptr);
  EXPECT_EQ(module.look->pointerEnter.get(), &face);
  EXPECT_EQ(module.look->enterEventCamera(), &camera());
  EXPECT_THAT(journal, ElementsAre("Panel.enter"));
  module.press = true;
  world().runFrame();
  EXPECT_EQ(module.pressed, &face);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace engine::ui::test
