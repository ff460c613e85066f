/*
 * Gives each frame phase the spelling of its enumerator; the switch has no default, so compilers
 * can warn when a new phase is not handled, and a value outside the enum gives "?".
 */
#include "engine/frame_order.h"

namespace engine {

const char* framePhaseName(FramePhase phase) {
  switch (phase) {
    case FramePhase::AdvanceClocks: return "AdvanceClocks";
    case FramePhase::SampleInput: return "SampleInput";
    case FramePhase::Start: return "Start";
    case FramePhase::Physics: return "Physics";
    case FramePhase::Update: return "Update";
    case FramePhase::DelayedCalls: return "DelayedCalls";
    case FramePhase::Routines: return "Routines";
    case FramePhase::LateUpdate: return "LateUpdate";
    case FramePhase::Render: return "Render";
    case FramePhase::Gui: return "Gui";
    case FramePhase::EndOfFrame: return "EndOfFrame";
    case FramePhase::Destroy: return "Destroy";
    case FramePhase::SceneLoad: return "SceneLoad";
  }
  return "?";
}

}  // namespace engine
