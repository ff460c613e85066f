/*
 * Runs a wizard that asks for one gamepad control after another. Steps are kept in four parallel
 * lists, filled by the SetControl overloads through addStep, and currentControl indexes them all.
 * After StartSetup, onUpdate scans for the current step's input; a hit shows the check mark, stops
 * scanning and schedules NextControl, which moves on or destroys the wizard's object after the
 * last step. Steps are normally added before StartSetup, since an empty list closes the wizard at
 * once.
 */
#include "interaction/joystick_setup.h"

#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"

namespace {

// callLater in onUpdate asks for this operation by its name, so the text here and there must stay
// the same.
constexpr engine::NamedOperation kOperations[] = {
    engine::operation<&JoystickSetup::NextControl>("NextControl"),
};

// One limit serves axes and buttons alike. Enum values can be cast from any integer, so the range
// is tested before a step is stored.
bool isLogicalIndex(std::int32_t value) { return value >= 0 && value < ZarvexInput::kAxisCount; }

}  // namespace

std::span<const engine::NamedOperation> JoystickSetup::operations() const { return kOperations; }

void JoystickSetup::remapReferences(const engine::ReferenceMap& map) {
  map.remap(picture);
  map.remap(desc);
  map.remap(title);
  map.remap(checkMark);
}

// The body runs once; later calls return at the flag. That lets each SetControl call it first
// without losing the steps added before. The canvas stays hidden until StartSetup.
void JoystickSetup::Init() {
  if (initialized) return;
  typeOfControl.clear();
  controlNumToSetup.clear();
  controlDescription.clear();
  textures.clear();
  setCanvasEnabled(false);
  setCheckMarkAlpha(0.0f);
  initialized = true;
}

void JoystickSetup::SetTitle(std::string titleText) {
  if (engine::ui::Text* label = title.get()) label->setText(std::move(titleText));
}

void JoystickSetup::SetControl(ZarvexInput::Axis axis, std::string description,
                               std::shared_ptr<engine::render::Texture2D> tex) {
  Init();
  addStep(kAxisStep, static_cast<std::int32_t>(axis), std::move(description), std::move(tex));
}

void JoystickSetup::SetControl(ZarvexInput::Axis axis, bool checkAxisDirection,
                               std::string description,
                               std::shared_ptr<engine::render::Texture2D> tex) {
  Init();
  // The direction becomes part of the step's kind, true for forward and false for back, so no
  // fifth list is needed.
  addStep(checkAxisDirection ? kAxisForwardStep : kAxisBackStep, static_cast<std::int32_t>(axis),
          std::move(description), std::move(tex));
}

void JoystickSetup::SetControl(ZarvexInput::Button button, std::string description,
                               std::shared_ptr<engine::render::Texture2D> tex) {
  Init();
  addStep(kButtonStep, static_cast<std::int32_t>(button), std::move(description), std::move(tex));
}

void JoystickSetup::addStep(std::int32_t kind, std::int32_t control, std::string description,
                            std::shared_ptr<engine::render::Texture2D> tex) {
  // A rejected control leaves before the first push, which keeps the four lists equally long;
  // SetUI and onUpdate read them with one index.
  if (!isLogicalIndex(control)) {
    engine::log::error("JoystickSetup.SetControl: " + std::to_string(control) + " is not a logical " +
                       (kind == kButtonStep ? "button" : "axis") + " (0 .. 19); no step is added");
    return;
  }
  // The default picture is chosen when the step is added, so changing pressKeyTex or
  // moveJoysctickTex later affects only new steps.
  if (!tex) tex = kind == kButtonStep ? pressKeyTex : moveJoysctickTex;
  typeOfControl.push_back(kind);
  controlNumToSetup.push_back(control);
  controlDescription.push_back(std::move(description));
  textures.push_back(std::move(tex));
}

void JoystickSetup::ClearControls() {
  // On a first call Init already clears the lists; on later calls it returns early, so they are
  // cleared again here.
  Init();
  typeOfControl.clear();
  controlNumToSetup.clear();
  controlDescription.clear();
  textures.clear();
}

void JoystickSetup::ClearAllControlsToSetup() { Init(); }

void JoystickSetup::StartSetup() {
  Init();
  currentControl = 0;
  if (stepCount() == 0) {
    // Nothing to ask: the wizard goes away without ever being shown.
    scanning = false;
    engine::log::warning("JoystickSetup: no controls to set up; the wizard closes");
    if (inWorld()) world().destroy(object());
    return;
  }
  scanning = true;
  setCanvasEnabled(true);
  SetUI();
}

void JoystickSetup::SetUI() {
  // The sign is tested first, since a negative index cast to size_t would turn into a huge number.
  if (currentControl < 0 || static_cast<std::size_t>(currentControl) >= stepCount()) return;
  const auto i = static_cast<std::size_t>(currentControl);
  if (engine::ui::RawImage* image = picture.get()) image->texture = textures[i];
  if (engine::ui::Text* label = desc.get()) label->setText(controlDescription[i]);
}

// Ends the confirmation pause. With two steps the index goes 0, 1, 2, and at 2 the object is
// destroyed. Scanning is on again by then, but the range test in onUpdate stops any further scan.
void JoystickSetup::NextControl() {
  scanning = true;
  setCheckMarkAlpha(0.0f);
  ++currentControl;
  if (static_cast<std::size_t>(currentControl) < stepCount()) {
    SetUI();
  } else {
    world().destroy(object());
  }
}

void JoystickSetup::onUpdate() {
  if (!scanning) return;
  if (currentControl < 0 || static_cast<std::size_t>(currentControl) >= stepCount()) return;
  const auto i = static_cast<std::size_t>(currentControl);
  const std::int32_t control = controlNumToSetup[i];
  engine::World& w = world();
  int result = -1;
  switch (typeOfControl[i]) {
    case kAxisStep:
      result = ZarvexInput::ScanAndSetupAxis(w, static_cast<ZarvexInput::Axis>(control));
      break;
    case kButtonStep:
      result = ZarvexInput::ScanAndSetupButton(w, static_cast<ZarvexInput::Button>(control));
      break;
    case kAxisForwardStep:
      result = ZarvexInput::ScanAndSetupAxisDir(w, static_cast<ZarvexInput::Axis>(control), true);
      break;
    case kAxisBackStep:
      result = ZarvexInput::ScanAndSetupAxisDir(w, static_cast<ZarvexInput::Axis>(control), false);
      break;
    default:
      return;
  }
  // -1 means that nothing was recognised in this frame, so the same step is scanned again in the
  // next.
  if (result == -1) return;
  setCheckMarkAlpha(1.0f);
  // Scanning stops during the pause, so an input still held can't confirm the step twice or
  // schedule a second NextControl.
  scanning = false;
  callLater("NextControl", kConfirmSeconds);
}

void JoystickSetup::setCheckMarkAlpha(float alpha) {
  if (engine::ui::RawImage* mark = checkMark.get()) mark->color = engine::Color(1.0f, 1.0f, 1.0f, alpha);
}

// Only the canvas component is switched; the object stays active. Without a canvas nothing
// happens.
void JoystickSetup::setCanvasEnabled(bool on) {
  if (engine::ui::Canvas* canvas = object().getComponent<engine::ui::Canvas>()) canvas->setEnabled(on);
}
