#pragma once
// The two modes of the UI event system. Gaze: the gaze input module (VRInputModule) on, the
// standard and touch modules off. Touch: the reverse. Every 2D panel that opens on the phone
// screen switches to touch and back to gaze when it closes. Each switch touches only the
// modules present on the event system's object. Main thread.

#include <string_view>

#include "engine/object.h"

// An object with an event system and its standard and touch input modules, both off, so that
// the gaze module a rig's VR_canvasUIcontroller adds works from the start.
inline constexpr std::string_view kEventSystemResource = "ZarvexResources/EventSystem";

void switchToGazeInput(engine::Object& eventSystemObject);
void switchToTouchInput(engine::Object& eventSystemObject);
