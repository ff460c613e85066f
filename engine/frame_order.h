#pragma once
// The order of one frame, the contract every component relies on. World::runFrame() runs the
// phases in exactly this order:
//
//   1. AdvanceClocks   the game clock and frame time (scaled), real time (unscaled), frame count
//   2. SampleInput     input edges (went down / went up) and sensors, once for the whole frame
//   3. Start           first-active hooks of components that became active since the last frame
//   4. Physics         rigid bodies move, then trigger enter / leave notifications
//   5. Update          per-frame hooks, in creation order
//   6. DelayedCalls    named calls whose game time has come, in the order they come due
//   7. Routines        routines waiting on a frame, on seconds, on a condition, on a routine
//   8. LateUpdate      late per-frame hooks (the head pose is written here)
//   9. Render          the audio listener and sources follow their objects and the frame's mix
//                      is rendered (engine/audio); cameras by depth, each through its
//                      post-render chain, then overlays
//  10. Gui             immediate-mode GUI hooks
//  11. EndOfFrame      routines waiting for the end of the frame
//  12. Destroy         objects and components whose destroy is due are gone
//  13. SceneLoad       a scene load requested during the frame replaces the scene
//
// Consequences: what the late phase writes is what the next frame's per-frame hooks read; a
// component created during a frame gets its creation and enable hooks at once and its
// first-active hook at the start of the next frame; a scene loaded in frame N starts with the
// first-active hooks of frame N + 1.

namespace engine {

enum class FramePhase {
  AdvanceClocks,
  SampleInput,
  Start,
  Physics,
  Update,
  DelayedCalls,
  Routines,
  LateUpdate,
  Render,
  Gui,
  EndOfFrame,
  Destroy,
  SceneLoad,
};

const char* framePhaseName(FramePhase phase);

}  // namespace engine
