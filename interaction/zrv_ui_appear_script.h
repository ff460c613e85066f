#pragma once
// ZrvUIAppearScript: in the split-screen view, draws the divider line between the two eye images
// and a setup button over the phone screen (while the live rig is active and the panel is
// closed). The button opens and closes a 2D panel with a frame-by-frame animation, switching the
// event system to touch input while the panel is open and back to gaze input when it closes.
//
// Opening (n = animationPanel frames): the backdrop `mainUIgo` is activated, then shows frame
// k = 0 .. n - 1, one per frame end: picture k, colour blended from clear to black at 0.75 by
// k / (n - 1); the contents `alphaPanel` get opacity (k - 10) / ((n - 1) - 10) and a scale
// blended from 1.3 to 1 by that opacity (clamped), so they stay hidden and enlarged for ten
// frames, then fade in and shrink to size. Closing plays the frames backwards and deactivates
// the backdrop at the end. Meaningful with more than 11 frames; with exactly 11 the opacity is
// 0 before the last frame and 1 on it, instead of a division by zero.
//
// With no event system in the scene a temporary one is copied from "ZarvexResources/EventSystem"
// while the panel is open, switched to touch input so the panel can be used, and removed when
// it closes. GUI pass and end-of-frame routines; main thread.

#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/texture_2d.h"
#include "engine/routine.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/raw_image.h"

class ZrvUIAppearScript final : public engine::ComponentBase<ZrvUIAppearScript> {
 public:
  // Frames after which the contents begin to fade in.
  static constexpr int kHiddenFrames = 10;
  static constexpr float kBackdropAlpha = 0.75f;
  static constexpr float kContentsStartScale = 1.3f;

  std::vector<std::shared_ptr<engine::render::Texture2D>> animationPanel;
  // The panel backdrop; the active flag of its object is the panel's open state.
  engine::Ref<engine::ui::RawImage> mainUIgo;
  engine::Ref<engine::ui::CanvasGroup> alphaPanel;
  std::shared_ptr<engine::render::Texture2D> lineTex;
  std::shared_ptr<engine::render::Texture2D> setupTex;
  engine::Ref<engine::Object> tempEventSystem;

  // Opens the panel when it is closed and closes it when it is open (scene controls call it).
  void CLoseUIPanel();

  void remapReferences(const engine::ReferenceMap& map) override {
    map.remap(mainUIgo);
    map.remap(alphaPanel);
    map.remap(tempEventSystem);
  }

 protected:
  void onGui() override;

 private:
  void UIPanelAction();
  engine::Routine _UIPanelAction();
  void showFrame(int k);
};
