#pragma once
// The intro (build index 1): the recorded camera flight shows a phone being put into a headset,
// the scene fades to black and the calibration picture fades in; a tap speeds it all up. After
// 10 s of game clock ZarvexPhoneStart loads the next scene in build order, the cabin.
//
// The objects: "Main Camera" (the camera, tagged "MainCamera", with GameDisplayScript and the
// four camera tracks; its child "Fade" is the quad whose material `mat` fades), "phone" (a box,
// with the three phone tracks), "Headset", a table and a floor to stand them on, a few props
// where the flight looks, the sun, and "PhoneStart" with ZarvexPhoneStart. Settings:
// content/scenes/intro_settings.h.

#include "content/scenes/content_options.h"
#include "engine/world.h"

namespace content {

// The fade quad's shader (content/shaders/fade.shader).
inline constexpr const char* kFadeShader = "fade";

void buildIntroScene(engine::World& world, const ContentOptions& options);

}  // namespace content
