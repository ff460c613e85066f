// The one definition of stb_image in the program: PNG decoding only, from memory (files are read
// by our own code), and no picture larger than a CPU texture may hold.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
