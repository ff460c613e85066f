#pragma once
// JoystickSetup: the gamepad setup wizard. It shows one step after another on the canvas of its
// own object (a picture and a text per step), waits until the user moves an axis or holds a
// button, binds it through the scan operations of ZarvexInput (which store the mapping at
// once), confirms with the check mark for 1.0 s of game time and goes on; after the last step it
// destroys its own object.
//
// Step kinds (typeOfControl): 0 axis (ScanAndSetupAxis), 1 button (ScanAndSetupButton), 2 axis
// with forward check and 3 axis with back check (ScanAndSetupAxisDir). A step without a picture
// shows moveJoysctickTex (axes) or pressKeyTex (buttons).
//
// Hidden (canvas disabled) from Init until StartSetup. StartSetup with no steps shows nothing
// and destroys the wizard's object at once (logged), so a scene without steps gets no empty
// wizard standing in the view. A logical control outside 0 .. 19 is refused by SetControl with
// an error line and adds no step.
//
// Per-frame phase (the scan) and the delayed call "NextControl"; main thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/text.h"
#include "interaction/zarvex_input.h"

class JoystickSetup final : public engine::ComponentBase<JoystickSetup> {
 public:
  static constexpr std::int32_t kAxisStep = 0;
  static constexpr std::int32_t kButtonStep = 1;
  static constexpr std::int32_t kAxisForwardStep = 2;
  static constexpr std::int32_t kAxisBackStep = 3;
  // Game seconds the check mark shows before the next step.
  static constexpr double kConfirmSeconds = 1.0;

  std::shared_ptr<engine::render::Texture2D> pressKeyTex;
  std::shared_ptr<engine::render::Texture2D> moveJoysctickTex;
  engine::Ref<engine::ui::RawImage> picture;
  engine::Ref<engine::ui::Text> desc;
  engine::Ref<engine::ui::Text> title;
  // Transparent white while waiting, opaque white once a control was caught.
  engine::Ref<engine::ui::RawImage> checkMark;
  // The four step lists are parallel: entry i of each describes step i.
  std::vector<std::int32_t> typeOfControl;
  std::vector<std::int32_t> controlNumToSetup;
  std::vector<std::string> controlDescription;
  std::vector<std::shared_ptr<engine::render::Texture2D>> textures;
  bool initialized = false;
  bool scanning = false;
  std::int32_t currentControl = 0;

  // Once per wizard: empty step lists, the canvas disabled, the check mark transparent.
  void Init();
  void SetTitle(std::string titleText);
  void SetControl(ZarvexInput::Axis axis, std::string description,
                  std::shared_ptr<engine::render::Texture2D> tex);
  void SetControl(ZarvexInput::Axis axis, bool checkAxisDirection, std::string description,
                  std::shared_ptr<engine::render::Texture2D> tex);
  void SetControl(ZarvexInput::Button button, std::string description,
                  std::shared_ptr<engine::render::Texture2D> tex);
  void ClearControls();
  // Only Init: it removes no steps.
  void ClearAllControlsToSetup();
  // Shows the wizard on its first step and starts scanning.
  void StartSetup();
  // Shows the current step's picture and text.
  void SetUI();
  // Called by name 1.0 s after a step was caught: the next step, or the end.
  void NextControl();

  std::size_t stepCount() const { return typeOfControl.size(); }

  std::span<const engine::NamedOperation> operations() const override;
  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override { Init(); }
  void onUpdate() override;

 private:
  void addStep(std::int32_t kind, std::int32_t control, std::string description,
               std::shared_ptr<engine::render::Texture2D> tex);
  void setCheckMarkAlpha(float alpha);
  void setCanvasEnabled(bool on);
};
