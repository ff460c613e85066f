/*
 * Turns the centre of the screen into a pointer: what lies under it is hovered, and pressed either
 * by the submit button or by resting the gaze on it. Each process pass casts a ray, updates hover
 * and the pointer picture, then starts, continues or drops the dwell on the element hit. The ring
 * and pointer are children of the canvas looked at, found by name and reused, while the module
 * holds only references to them. All of this gives way to the standard input module: once that is
 * enabled, the gaze module disables itself.
 */
#include "interaction/vr_input_module.h"

#include <string>

#include "engine/transform.h"
#include "engine/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/execute_events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "interaction/gaze_dwell.h"

namespace {

using engine::Object;
using engine::Transform;
using engine::ui::RectTransform;

// Used where no picture is set: the element still exists and can be placed, but nothing of it
// shows.
constexpr engine::Color kTransparentWhite{1.0f, 1.0f, 1.0f, 0.0f};
// The pivot is the spot placed on the gaze point. In a pointer 100 units wide and high it lies 30
// from the left edge and 85 up from the bottom, so most of the picture hangs below that point.
constexpr engine::Vec2 kPointerPivot{0.3f, 0.85f};
// The fill origin at the top of the toolkit's radial fill.
constexpr int kRingFillOrigin = 2;

// A ray usually hits a graphic inside a control, so the parent and grandparent are tested too: a
// toggle's "Checkmark" counts through its grandparent. A slider's "Background" counts through its
// parent, but its "Handle", two levels down, does not. Buttons are looked for no further up than
// the parent.
bool isDwellTarget(const Object& look) {
  using engine::ui::Button;
  using engine::ui::Slider;
  using engine::ui::Toggle;
  if (look.getComponent<Button>()) return true;
  const Transform* parent = look.transform().parent();
  if (!parent) return false;
  const Object& p = parent->object();
  if (p.getComponent<Button>() || p.getComponent<Toggle>() || p.getComponent<Slider>()) return true;
  const Transform* grand = parent->parent();
  if (!grand) return false;
  const Object& g = grand->object();
  if (g.getComponent<Toggle>()) return true;
  return g.getComponent<Slider>() && look.name() != "Handle";
}

// Whether the gaze ray could land on `pointer` or something below it. Only then must the
// pointer step out of the way during the cast; a pointer that lets rays through stays shown, so
// a resting gaze switches no object on and off.
bool catchesRays(const Object& pointer) {
  bool catches = false;
  pointer.visit(engine::Inactive::Exclude, [&](const Object& o) {
    for (const auto& c : o.components()) {
      const auto* graphic = dynamic_cast<const engine::ui::Graphic*>(c.get());
      if (graphic && graphic->enabled() && graphic->raycastTarget) catches = true;
    }
    return !catches;
  });
  return catches;
}

// Width plus height, so a 600 x 400 canvas gives 1000; ring and pointer sizes are fractions of
// this. Without a rect transform the span is 0, and so is the side of what is made from it.
float canvasSpan(const Object& canvas) {
  const RectTransform* rect = RectTransform::of(canvas);
  if (!rect) return 0.0f;
  const engine::ui::Rect r = rect->rect();
  return r.width + r.height;
}

RectTransform& squareElement(Object& element, float side) {
  RectTransform* rect = RectTransform::of(element);
  if (!rect) rect = &element.addComponent<RectTransform>();
  rect->setSizeDelta({side, side});
  element.transform().setLocalScale(engine::Vec3(1.0f));
  return *rect;
}

// The ring starts empty, and dwell raises the fill from there.
void configureRing(engine::ui::Image& image, const std::optional<engine::ui::Sprite>& sprite) {
  image.type = engine::ui::ImageType::Filled;
  image.fillMethod = engine::ui::FillMethod::Radial360;
  image.fillOrigin = kRingFillOrigin;
  image.fillClockwise = true;
  image.sprite = sprite;
  image.setFillAmount(0.0f);
  if (!sprite) image.color = kTransparentWhite;
}

// The ring is drawn in front of the very element being looked at. If it blocked rays, the next
// cast would hit the ring instead and the dwell would end.
engine::ui::CanvasGroup& addSeeThroughGroup(Object& element) {
  auto& group = element.addComponent<engine::ui::CanvasGroup>();
  group.interactable = false;
  group.blocksRaycasts = false;
  return group;
}

}  // namespace

// Only settings and the sim reference are copied. The copy starts with no ring, pointer, look
// target or event data and is not initialised, so its own Init looks up sim again.
VRInputModule::VRInputModule(const VRInputModule& other)
    : engine::ComponentBase<VRInputModule, engine::ui::BaseInputModule>(other),
      timeToLookPress(other.timeToLookPress),
      circleProgressBarSprite(other.circleProgressBarSprite),
      vrPointerTexture(other.vrPointerTexture),
      sim(other.sim),
      submitButtonName(other.submitButtonName) {}

void VRInputModule::onCreate() { sim = object().getComponent<engine::ui::StandardInputModule>(); }

void VRInputModule::remapReferences(const engine::ReferenceMap& map) { map.remap(sim); }

void VRInputModule::Init() {
  if (initialized) return;
  sim = object().getComponent<engine::ui::StandardInputModule>();
  initialized = true;
}

void VRInputModule::SetProgressBarTexture(std::optional<engine::ui::Sprite> sprite) {
  Init();
  circleProgressBarSprite = std::move(sprite);
}

void VRInputModule::SetVRpointerTexture(std::shared_ptr<engine::render::Texture2D> texture) {
  Init();
  vrPointerTexture = std::move(texture);
}

bool VRInputModule::simEnabled() const {
  const engine::ui::StandardInputModule* standard = sim.get();
  return standard && standard->enabled();
}

void VRInputModule::updateModule() {
  // The event system asks only its first willing module to process, so a gaze module placed
  // after an enabled standard module would never see the pass that switches it off.
  if (simEnabled()) setEnabled(false);
}

void VRInputModule::process() {
  // Without a standard module on the same object the gaze module does nothing at all.
  if (!sim) return;
  if (simEnabled()) {
    setEnabled(false);
    return;
  }
  engine::ui::EventSystem* system = eventSystem();
  if (!system) return;

  bool pointerHidden = false;
  if (RectTransform* pointer = cursor.get()) {
    Object& o = pointer->object();
    // The pointer must be out of the way before the ray is cast and shown again before
    // UpdateCursor, which then decides whether it stays visible.
    if (o.activeSelf() && catchesRays(o)) {
      o.setActive(false);
      pointerHidden = true;
    }
  }

  SendUpdateEventToSelectedObject();
  engine::ui::PointerEventData* look = GetLookPointerEventData();
  if (!look) return;
  currentLook = look->pointerCurrentRaycast.object;

  if (pointerHidden)
    if (RectTransform* pointer = cursor.get()) pointer->object().setActive(true);

  // Losing the target drops the selection first, and the exit events follow from the call below
  // with a null target.
  if (!currentLook) ClearSelection();
  handlePointerExitAndEnter(*look, currentLook.get());
  UpdateCursor(*look);
  // The submit button presses whatever is looked at, dwell target or not.
  if (currentLook && world().input().buttonDown(submitButtonName)) SimulatePress();

  if (!currentLook) {
    // Only the references go: the pointer was hidden by UpdateCursor, the ring stays as it is.
    lastActiveButton = nullptr;
    circleProgressBar = nullptr;
    system->setSelectedObject(nullptr);
    cursor = nullptr;
    return;
  }

  Object* canvas = GetCanvasOfUI(currentLook.get());
  const double now = world().time().realtimeSinceStartup();
  // Three cases: something that cannot be dwelt on drops the target and the ring; a new target
  // only restarts the timer; the same target as in the last pass goes on dwelling. Moving from a
  // button's image to its text is a change of object, so it restarts the timer as well.
  if (!isDwellTarget(*currentLook)) {
    lastActiveButton = nullptr;
    hideProgressBar();
    system->setSelectedObject(nullptr);
  } else if (currentLook != lastActiveButton) {
    lastActiveButton = currentLook;
    lookTimer = now;
    hideProgressBar();
  } else if (canvas) {
    dwell(*canvas, now);
  }

  // Runs after UpdateCursor, so a pointer taken here is placed on the gaze point only in the next
  // pass.
  if (canvas && !cursor) takeOrMakePointer(*canvas);
}

// A pass either fills the ring it already holds or fetches one, so a new ring is first placed and
// filled in a later pass. Needs lookData and currentLook to be set, which process ensures before
// calling.
void VRInputModule::dwell(Object& canvas, double now) {
  engine::ui::PointerEventData& look = *lookData;
  const DwellPass pass = continueDwell(lookTimer, timeToLookPress, now, circleProgressBar.get() != nullptr);
  // The dereference below relies on fillRing being set only when a ring was reported as held.
  if (pass.fillRing) {
    engine::ui::Image& ring = *circleProgressBar.get();
    const RectTransform* hitRect = RectTransform::of(*currentLook);
    const auto point = hitRect ? engine::ui::screenPointToWorldPointInRectangle(
                                     *hitRect, look.position, look.enterEventCamera())
                               : std::nullopt;
    if (point) {
      Transform& t = ring.transform();
      t.setPosition(*point);
      t.setRotation(currentLook->transform().rotation());
      // The lift moves the ring towards the viewer, off the surface of the element. It uses the
      // ring's own forward axis, so the rotation has to be set before it.
      t.setPosition(t.position() - t.forward() * kProgressBarLift);
    }
    ring.setFillAmount(pass.fill);
  } else if (pass.showRing) {
    takeOrMakeProgressBar(canvas);
  }
  // The ring goes first, because a click handler may change or destroy the canvas it sits in.
  if (pass.click) {
    hideProgressBar();
    SimulatePress();
  }
}

// The ring object is only deactivated and stays in its canvas, where takeOrMakeProgressBar can
// find it by name.
void VRInputModule::hideProgressBar() {
  if (engine::ui::Image* ring = circleProgressBar.get()) ring->object().setActive(false);
  circleProgressBar = nullptr;
}

void VRInputModule::takeOrMakeProgressBar(Object& canvas) {
  if (Transform* found = canvas.transform().find(kProgressBarName)) {
    Object& ring = found->object();
    engine::ui::Image* image = ring.getComponent<engine::ui::Image>();
    if (!image) {
      // A ring without an image could never be seen or filled: it gets the image a made one has.
      image = &ring.addComponent<engine::ui::Image>();
      configureRing(*image, circleProgressBarSprite);
    }
    // A reused ring still has the fill of its last dwell, so it is emptied before it is shown.
    image->setFillAmount(0.0f);
    found->setAsLastSibling();
    if (!ring.getComponent<engine::ui::CanvasGroup>()) addSeeThroughGroup(ring);
    ring.setActive(true);
    circleProgressBar = image;
    return;
  }
  const float side = canvasSpan(canvas) * kProgressBarSize;
  Object& ring = canvas.addChild(std::string(kProgressBarName));
  squareElement(ring, side);
  auto& image = ring.addComponent<engine::ui::Image>();
  configureRing(image, circleProgressBarSprite);
  addSeeThroughGroup(ring);
  ring.transform().setAsLastSibling();
  circleProgressBar = &image;
}

// A pointer found in the canvas keeps its size and picture; only a new one gets vrPointerTexture.
void VRInputModule::takeOrMakePointer(Object& canvas) {
  if (Transform* found = canvas.transform().find(kPointerName)) {
    RectTransform* rect = RectTransform::of(found->object());
    if (!rect) rect = &found->object().addComponent<RectTransform>();
    found->setAsLastSibling();
    cursor = rect;
    return;
  }
  const float side = canvasSpan(canvas) * kPointerSize;
  Object& pointer = canvas.addChild(std::string(kPointerName));
  RectTransform& rect = squareElement(pointer, side);
  rect.setPivot(kPointerPivot);
  auto& image = pointer.addComponent<engine::ui::RawImage>();
  image.texture = vrPointerTexture;
  if (!vrPointerTexture) image.color = kTransparentWhite;
  // The pointer sits where the gaze meets the canvas; it must never catch that gaze itself.
  image.raycastTarget = false;
  pointer.transform().setAsLastSibling();
  cursor = &rect;
}

// Returns null when the standard module is enabled or there is no event system. The same event
// data serves pass after pass and is rebuilt only when the event system changes; the result points
// into lookData and is valid until then.
engine::ui::PointerEventData* VRInputModule::GetLookPointerEventData() {
  if (simEnabled()) return nullptr;
  engine::ui::EventSystem* system = eventSystem();
  if (!system) return nullptr;
  if (!lookData || lookData->eventSystem() != system) {
    lookData.emplace(*system);
  } else {
    lookData->reset();
  }
  engine::ui::PointerEventData& look = *lookData;
  look.delta = engine::Vec2(0.0f);
  const engine::Device& device = world().device();
  // Integer halves: a screen 1081 pixels high gives 540.
  look.position = engine::Vec2(static_cast<float>(device.screenWidth() / 2),
                               static_cast<float>(device.screenHeight() / 2));
  look.scrollDelta = engine::Vec2(0.0f);
  std::vector<engine::ui::RaycastResult>& cache = raycastResultCache();
  system->raycastAll(look, cache);
  look.pointerCurrentRaycast = findFirstRaycast(cache);
  _guiRaycastHit = look.pointerCurrentRaycast.object.get() != nullptr;
  cache.clear();
  return &look;
}

// Hides the pointer when nothing is hit, the hit object has no rect transform, or the screen point
// cannot be projected onto it. Otherwise the pointer lies on the hit element's plane and turns
// with it.
void VRInputModule::UpdateCursor(engine::ui::PointerEventData& look) {
  if (simEnabled()) return;
  RectTransform* pointer = cursor.get();
  if (!pointer) return;
  Object& o = pointer->object();
  Object* hit = look.pointerCurrentRaycast.object.get();
  const RectTransform* hitRect = hit ? RectTransform::of(*hit) : nullptr;
  const auto point = hitRect ? engine::ui::screenPointToWorldPointInRectangle(
                                   *hitRect, look.position, look.enterEventCamera())
                             : std::nullopt;
  if (!point) {
    o.setActive(false);
    return;
  }
  o.setActive(true);
  pointer->transform().setPosition(*point);
  pointer->transform().setRotation(hit->transform().rotation());
}

void VRInputModule::ClearSelection() {
  if (simEnabled()) return;
  engine::ui::EventSystem* system = eventSystem();
  if (system && system->currentSelectedObject()) system->setSelectedObject(nullptr);
}

// Returns whether a handler used the event; false also when nothing is selected.
bool VRInputModule::SendUpdateEventToSelectedObject() {
  if (simEnabled()) return false;
  engine::ui::EventSystem* system = eventSystem();
  if (!system || !system->currentSelectedObject()) return false;
  engine::ui::BaseEventData& data = getBaseEventData();
  engine::ui::execute(system->currentSelectedObject(), data, engine::ui::events::updateSelected);
  return data.used();
}

// Plays a whole press, down, click and up, within one call. The selection is cleared first, so a
// handler that selects its object on pointer down keeps that selection.
void VRInputModule::SimulatePress() {
  if (simEnabled() || !lookData) return;
  ClearSelection();
  engine::ui::PointerEventData& look = *lookData;
  look.pressPosition = look.position;
  look.pointerPressRaycast = look.pointerCurrentRaycast;
  look.pointerPress = nullptr;
  Object* pressed = currentLook.get();
  if (!pressed) return;
  currentPressed = pressed;
  namespace events = engine::ui::events;
  // The down event climbs from the hit object to the first parent that handles it, and the click
  // then goes to that object alone. Only when nobody handles down does the click climb by itself.
  // Looking at a button's "Text" therefore presses the button above it.
  if (Object* down = engine::ui::executeHierarchy(pressed, look, events::pointerDown)) {
    currentPressed = down;
    engine::ui::execute(down, look, events::pointerClick);
  } else if (Object* clicked = engine::ui::executeHierarchy(pressed, look, events::pointerClick)) {
    currentPressed = clicked;
  }
  engine::ui::executeHierarchy(currentPressed.get(), look, events::pointerUp);
}

// Gives the nearest canvas, starting with the object itself, so in nested canvases the inner one
// receives the ring and pointer. Null for a null object or one outside a canvas.
Object* VRInputModule::GetCanvasOfUI(Object* ui) {
  for (Transform* t = ui ? &ui->transform() : nullptr; t; t = t->parent())
    if (t->object().getComponent<engine::ui::Canvas>()) return &t->object();
  return nullptr;
}
