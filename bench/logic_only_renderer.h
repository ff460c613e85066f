#pragma once
// A frame renderer for benchmarks that time a frame's logic: the Render phase draws nothing, and
// each GUI pass is only started (and each GUI hook given the overlay's default state), so the
// hooks record their drawing and answer their buttons as they would, and the next pass drops
// what nobody drew. No graphics device is needed. Main thread.

#include "engine/frame_renderer.h"
#include "engine/gui/gui.h"
#include "engine/world.h"

namespace bench {

class LogicOnlyRenderer final : public engine::FrameRenderer {
 public:
  explicit LogicOnlyRenderer(engine::gui::Gui& gui) : gui_(gui) {}
  void render(engine::World&) override {}
  void beginGui(engine::World& world) override { gui_.beginFrame(world); }
  void beforeGuiHook(engine::World&) override { gui_.beginHook(); }

 private:
  engine::gui::Gui& gui_;
};

}  // namespace bench
