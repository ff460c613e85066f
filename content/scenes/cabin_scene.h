#pragma once
// The cabin (build index 2): a small room with two film screens, a light switch that a steady
// look operates, lamps that take the film's colour, a cabin that shakes when that colour jumps,
// a pulsing warning lamp, a tumbler worked by the gaze marker, an ads sign and the head-tracked
// rig. The switch leaves for the next scene in build order (the ads scene) once the film's pause
// has run out; that scene brings the user back here.
//
// The objects, top level: "FilmPlayer" (the video player and the screens' texture), "Cabin"
// (CabinFear; the room, the screens "Ekran" and "Ekran2", the room light "RoomLight", the lamps
// "FilmLamp1" .. "FilmLamp4", "PulseLamp", the switch "Switch", the tumbler "Tumbler", the ads
// sign "AdsSign", the lamps' camera "FilmCamera"), "FilmLight" (DynamicLightScript), "rayOBJ",
// "Quit" (AD_Quit) and the rig "VRCameraRig", whose head pivot carries RaycasterPointer and
// AtrCam. Settings: content/scenes/cabin_settings.h.

#include "content/scenes/content_options.h"
#include "engine/world.h"

namespace content {

// The tag of the surfaces the gaze marker lands on.
inline constexpr const char* kGazeSurfaceTag = "GazeSurface";
// L_DynaCam's filter (content/shaders/dyna_filter.shader).
inline constexpr const char* kFilmFilterShader = "dyna_filter";

void buildCabinScene(engine::World& world, const ContentOptions& options);

}  // namespace content
