#pragma once
// Every resource the scenes load by path, registered in a world before its first scene is
// built: the rig's (vr/rig_resources.h: the sensor bridge, the menus' camera, the rig itself),
// the platform menu and the ads' pictures (content/platform/platform_content.h) and the scenes'
// own pictures, sounds and templates below, made by our code. Registering again
// replaces them. Main thread.

#include <string_view>

#include "content/scenes/content_options.h"
#include "engine/world.h"

namespace content {

// The intro's calibration picture (a Texture2D).
inline constexpr std::string_view kCalibrationPictureResource = "Scenes/Intro/CalibrationPicture";
// The cabin's switch: its hold sound (an AudioClip) and the template copied at each start.
inline constexpr std::string_view kHoldSoundResource = "Scenes/Cabin/HoldSound";
inline constexpr std::string_view kSwitchClickResource = "Scenes/Cabin/SwitchClick";
// The ads sign's chime as it appears (an AudioClip), and the ads scene's music (an AudioClip).
inline constexpr std::string_view kAdsChimeResource = "Scenes/Cabin/AdsChime";
inline constexpr std::string_view kAdsMusicResource = "Scenes/Ads/Music";
// The ads sign's pictures (Texture2D), one per mobile platform.
inline constexpr std::string_view kAdsPictureAndroidResource = "Scenes/Cabin/AdsPicture_Android";
inline constexpr std::string_view kAdsPictureIosResource = "Scenes/Cabin/AdsPicture_iOS";

void registerSceneResources(engine::World& world, const ContentOptions& options = {});

}  // namespace content
