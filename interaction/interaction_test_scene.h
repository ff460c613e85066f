#pragma once
// A small scene to try the interaction with: the rig ("ZarvexResources/VRCameraRig") carrying a
// VR_canvasUIcontroller (the progress ring and gaze pointer pictures, a 2 s dwell), which gives
// the scene its event system with the gaze module; the menu "InteractionMenu" in front of the
// rig, a 600 x 400 world-space canvas kept in the field of view (VR_canvas, AlwaysInViewField)
// with the button "Button", the toggle "Toggle", the slider "Slider" and the label "Status",
// which says what was last operated; and the viewer setup overlay ("ZarvexResources/VRSetupGUI").
//
// Registers the rig's and the interaction's resources in the world first. For a SceneList entry
// or a direct build before the first frame; main thread.

#include <string_view>

#include "engine/world.h"

inline constexpr std::string_view kInteractionTestSceneName = "InteractionTest";

void buildInteractionTestScene(engine::World& world);
