#pragma once
// The rig's resources, registered by path in a world's resources (the app's content layer calls
// registerRigResources for each world it builds):
//
// - "ZarvexResources/VRSensor": the object "VRSensor" with the sensor bridge (VRSensor).
// - "ZarvexResources/VR_UI_dummyCamera": the menus' full-screen camera "VR_UI_dummyCamera":
//   viewport (0, 0, 1, 1), depth -100, cleared to black, drawing no layer. It renders first, so
//   the screen around the lens-centred eye viewports is black, and the world-space menus use it
//   as their event camera.
// - "ZarvexResources/VRCameraRig": the rig: root "VRCameraRig" with VRCamera; the head pivot
//   "VRCamera"; below it "LeftEye" (viewport (0, 0, 0.5, 1), local x -0.35, tagged
//   "MainCamera") and "RightEye" (viewport (0.5, 0, 0.5, 1), local x +0.35), each with a
//   NewLensCorrection on the shader "lens_correction", and the inactive "WarningPlane", a
//   striped quad 2 units in front of the eyes shown to a phone without gyroscope.
// - "ZarvexResources/LingCameraRig": the Ling rig: the head "LingHead" (LingPlayerController and
//   a MouseLook that the controller switches off); below it "LingCameras"
//   (LingCameraController) with "LeftCamera" and "RightCamera" (viewports as above, at the
//   centre until the controller moves them by IPD/2) and "DistortionTexture"
//   (LingDistortionTexture on the shader "ling_distortion").
//
// Registering again replaces the earlier templates. Main thread.

#include <string_view>

#include "engine/world.h"

inline constexpr std::string_view kVRSensorResource = "ZarvexResources/VRSensor";
inline constexpr std::string_view kDummyCameraResource = "ZarvexResources/VR_UI_dummyCamera";
inline constexpr std::string_view kDummyCameraName = "VR_UI_dummyCamera";
inline constexpr std::string_view kVRCameraRigResource = "ZarvexResources/VRCameraRig";
inline constexpr std::string_view kLingCameraRigResource = "ZarvexResources/LingCameraRig";
// The warning plane's mesh shader (content/shaders/warning_plane.shader).
inline constexpr const char* kWarningPlaneShaderName = "warning_plane";

void registerRigResources(engine::World& world);
