#pragma once
// What the frame loop asks of the renderer. The render layer sits above the engine core, so the
// core knows it only through this interface; with none set, frames run their logic only.

namespace engine {

class World;

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // The Render phase: cameras by depth, each through its post-render chain, then overlays.
  virtual void render(World& world) = 0;
  // Around the Gui phase: what the GUI hooks draw is collected in between and shown at the end.
  virtual void beginGui(World& world) { (void)world; }
  virtual void endGui(World& world) { (void)world; }
  // Before each component's GUI hook: each hook starts from the overlay's default state (tint,
  // matrix), so one component's rotation never carries into the next one's drawing.
  virtual void beforeGuiHook(World& world) { (void)world; }
};

}  // namespace engine
