// sound_generator: writes the scenes' sounds for the build (content/tools/scene_sounds.h).

#include <cstdio>
#include <string>
#include <string_view>

#include "content/tools/scene_sounds.h"

int main(int argc, char** argv) {
  const char* usage =
      "usage: sound_generator --out FOLDER\n"
      "Writes the scenes' sounds (hold.wav, click.wav, ads_chime.wav, ads_music.wav) into\n"
      "FOLDER, which is made when missing.\n";
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--out" && i + 1 < argc) {
      folder = argv[++i];
      continue;
    }
    std::fprintf(stderr, "sound_generator: unknown argument \"%s\"\n%s", argv[i], usage);
    return 2;
  }
  if (folder.empty()) {
    std::fprintf(stderr, "sound_generator: --out FOLDER is missing\n%s", usage);
    return 2;
  }
  if (const std::string why = content::writeSceneSounds(folder); !why.empty()) {
    std::fprintf(stderr, "sound_generator: %s\n", why.c_str());
    return 1;
  }
  std::printf("sound_generator: the scenes' sounds in %s\n", folder.c_str());
  return 0;
}
