// sound_generator: writes the scenes' sounds for the build (content/tools/scene_sounds.h).

#include <cstdio>
#include <string>

#include "content/tools/command_line.h"
#include "content/tools/scene_sounds.h"

// Exits with 0 when all sounds are written and 1 when one fails.
int main(int argc, char** argv) {
  std::string folder;
  auto app = cli::makeApp("sound_generator",
                          "Writes the scenes' sounds (hold.wav, click.wav, ads_chime.wav,\n"
                          "ads_music.wav) into FOLDER, which is made when missing.");
  app->add_option("--out", folder, "the folder to write into")->type_name("FOLDER")->required();
  // A value here ends the program with that code before anything is written.
  if (auto code = cli::run(*app, argc, argv)) return *code;
  // Writing stops at the first sound that fails; files finished before it stay in the folder.
  if (const std::string why = content::writeSceneSounds(folder); !why.empty()) {
    std::fprintf(stderr, "sound_generator: %s\n", why.c_str());
    return 1;
  }
  std::printf("sound_generator: the scenes' sounds in %s\n", folder.c_str());
  return 0;
}
