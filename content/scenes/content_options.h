#pragma once
// What the app (or a test) chooses when it builds the content: the film the cabin plays, the
// scenes' sounds and the settings of the intro and the cabin. The defaults are the experience
// as shipped.

#include <string>

#include "content/cabin_film.h"
#include "content/scene_sound_folder.h"
#include "content/scenes/cabin_settings.h"
#include "content/scenes/intro_settings.h"

namespace content {

struct ContentOptions {
  // The cabin film, written by the build (content/CMakeLists.txt).
  std::string filmPath = kCabinFilmPath;
  // The scenes' sounds (content/tools/scene_sounds.h), written by the build.
  std::string soundFolder = kSceneSoundFolder;
  IntroSettings intro = kIntroSettings;
  CabinSettings cabin = kCabinSettings;
};

}  // namespace content
