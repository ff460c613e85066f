#pragma once
// The interaction layer's resources, registered by path in a world's resources (the content
// layer calls registerInteractionResources for each world it builds; it also installs the
// interaction hooks in that world, interaction/interaction_hooks.h):
//
// - "ZarvexResources/EventSystem": the object "EventSystem" with an event system, a standard
//   input module and a touch input module, both off (gaze mode: the rig's VR_canvasUIcontroller
//   adds the gaze module, which then works from the first frame).
// - "ZarvexResources/JoystickSetup": the wizard "JoystickSetup": a world-space canvas of
//   800 x 450 units locked to the centre of the view (VR_canvas, FixedInCenter, 60 % of the view
//   high), with a dark backdrop, the title "Title" and the step's description "Description"
//   (text labels), the step's picture "Picture" and the check mark "CheckMark" (texture images),
//   and the two default pictures.
// - "ZarvexResources/JoystickSetupDemoProjectile": the demo's projectile: a small sphere with a
//   sphere collider and a rigid body.
// - "ZarvexResources/VRSetupGUI": the viewer setup overlay "VRSetupGUI" (VRSetupGUI with its
//   divider and button pictures) and its hidden setup panel "SetupPanel", a screen-overlay canvas
//   operated by touch: the tab toggle "VRDeviceTab" (ToggleVRDevice) and tab button
//   "ParametersTab" (ToggleParameters); the panel "VRDevicePanel" with the four profile toggles
//   in profile order ("FullScreen", "Zarvex", "CardBoard", "GearVR", each bound to its profile
//   handler); the hidden panel "ParametersPanel" with the toggles "Antidrift" and "Compass"
//   (bound to their parameter handlers).
// - Pictures (Texture2D): "ZarvexResources/ProgressRing" (the ring for the radial fill),
//   "ZarvexResources/GazePointer", "ZarvexResources/MoveJoystick", "ZarvexResources/PressKey".
//
// Registering again replaces the earlier resources. Main thread.

#include <memory>
#include <string_view>

#include "engine/object.h"
#include "engine/ui/sprite.h"
#include "engine/world.h"
#include "interaction/input_modes.h"
#include "interaction/zarvex_input.h"

inline constexpr std::string_view kProjectileResource = "ZarvexResources/JoystickSetupDemoProjectile";
inline constexpr std::string_view kSetupOverlayResource = "ZarvexResources/VRSetupGUI";
inline constexpr std::string_view kProgressRingResource = "ZarvexResources/ProgressRing";
inline constexpr std::string_view kGazePointerResource = "ZarvexResources/GazePointer";
inline constexpr std::string_view kMoveJoystickResource = "ZarvexResources/MoveJoystick";
inline constexpr std::string_view kPressKeyResource = "ZarvexResources/PressKey";

void registerInteractionResources(engine::World& world);

// The templates and pictures one by one, for scenes and tests that want them without a world.
std::shared_ptr<engine::Object> makeEventSystemTemplate();
std::shared_ptr<engine::Object> makeJoystickSetupTemplate();
std::shared_ptr<engine::Object> makeProjectileTemplate();
std::shared_ptr<engine::Object> makeSetupOverlayTemplate();

// The ring registered in `world` as a sprite for the gaze module, or none.
std::optional<engine::ui::Sprite> progressRingSprite(engine::World& world);
