#pragma once
// VRInputModule: the gaze input module of the UI event system. Once per frame, while it is the
// event system's active module, it casts the ray through the centre of the screen into every
// canvas (each through its event camera, which follows the head), sends hover enter and exit
// events, keeps a small gaze pointer ("VRpointer") on the canvas where the gaze meets it, and
// clicks buttons, toggles and sliders two ways: at once when the input button
// `submitButtonName` goes down, or by dwell, when a resting gaze has filled a progress ring
// ("VRprogressBar") for `timeToLookPress` seconds of real time. After a dwell click the ring
// pauses for 3 x timeToLookPress, so a gaze that stays clicks again every 4 x timeToLookPress.
//
// Dwell targets: an element with a button; one whose parent has a button, toggle or slider;
// one whose grandparent has a toggle; one whose grandparent has a slider, unless it is named
// "Handle" (a handle is dragged, not clicked).
//
// The ring and the pointer are made inside the canvas above the looked-at element the first
// time they are needed there (or taken over when the canvas already has children of those
// names), and drawn over the canvas's other elements. Without pictures they are fully
// transparent but work. An element with no canvas above it gets neither.
//
// Exactly one of this module and the standard input module on the same object works at a time
// (`sim`): while the standard module is enabled this module disables itself, in its next pass
// or, when the event system asks another module first, in its per-frame update, so the rule
// holds wherever the module sits among the object's components. Without a standard module on
// its object the module does nothing.
//
// The pointer must never catch the gaze itself: the one the module makes lets rays through,
// and one taken over from the canvas that catches rays is switched off during each cast.
//
// A pass allocates nothing once the look record, the ring and the pointer exist (switching an
// object on or off, as a click does with the ring, is the engine's and may). Main thread.

#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/base_input_module.h"
#include "engine/ui/event_data.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprite.h"
#include "engine/ui/standard_input_module.h"
#include "interaction/gaze_dwell.h"

// The names of the ring and the pointer inside a canvas.
inline constexpr std::string_view kProgressBarName = "VRprogressBar";
inline constexpr std::string_view kPointerName = "VRpointer";

class VRInputModule final : public engine::ComponentBase<VRInputModule, engine::ui::BaseInputModule> {
 public:
  // Side of the ring and of the pointer per unit of (canvas width + canvas height).
  static constexpr float kProgressBarSize = 0.08f;
  static constexpr float kPointerSize = 0.04f;
  // World units the ring stands in front of the looked-at element.
  static constexpr float kProgressBarLift = 0.1f;

  VRInputModule() = default;
  // A copy has the settings and pictures; look record, dwell and pointer state are its own.
  VRInputModule(const VRInputModule& other);

  // The look record: made on first use, bound to this module's event system.
  std::optional<engine::ui::PointerEventData> lookData;
  // The dwell target being timed.
  engine::Ref<engine::Object> lastActiveButton;
  // Real time (seconds since start) at which the current dwell began; set into the future
  // after a dwell click to make the pause.
  double lookTimer = 0.0;
  // Seconds of resting gaze that make a click (the timing is interaction/gaze_dwell.h's).
  float timeToLookPress = kDefaultTimeToLookPress;
  // The ring of the current dwell, if shown.
  engine::Ref<engine::ui::Image> circleProgressBar;
  std::optional<engine::ui::Sprite> circleProgressBarSprite;
  std::shared_ptr<engine::render::Texture2D> vrPointerTexture;
  // The standard input module on the same object.
  engine::Ref<engine::ui::StandardInputModule> sim;
  bool initialized = false;
  std::string submitButtonName = "Fire1";
  // The pointer in use.
  engine::Ref<engine::ui::RectTransform> cursor;
  // The element under the gaze in this pass.
  engine::Ref<engine::Object> currentLook;
  // The element that took the last simulated press.
  engine::Ref<engine::Object> currentPressed;

  // Looks up `sim` once.
  void Init();
  void SetProgressBarTexture(std::optional<engine::ui::Sprite> sprite);
  void SetVRpointerTexture(std::shared_ptr<engine::render::Texture2D> texture);
  // Whether the last gaze ray hit a UI element.
  bool guiRaycastHit() const { return _guiRaycastHit; }

  // One pass (the system's Process).
  void process() override;
  void updateModule() override;

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onCreate() override;

 private:
  bool simEnabled() const;
  engine::ui::PointerEventData* GetLookPointerEventData();
  void UpdateCursor(engine::ui::PointerEventData& look);
  void ClearSelection();
  bool SendUpdateEventToSelectedObject();
  void SimulatePress();
  static engine::Object* GetCanvasOfUI(engine::Object* ui);

  void dwell(engine::Object& canvas, double now);
  void takeOrMakeProgressBar(engine::Object& canvas);
  void takeOrMakePointer(engine::Object& canvas);
  void hideProgressBar();

  bool _guiRaycastHit = false;
};
