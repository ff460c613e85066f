// The one definition of stb_truetype's functions in the program; font.cpp uses them.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
