#pragma once
// Where a world's sound is heard from: the ears sit at this component's object, facing its
// forward (z) axis with its up (y) axis up. On the rig it goes on the head pivot, so the sound
// stays where its source is while the head turns. The first enabled listener of the scene is
// the one (engine/audio/audio_device.h); without one the ears stay where they last were.

#include "engine/component.h"

namespace engine {

class AudioListener final : public ComponentBase<AudioListener> {};

}  // namespace engine
