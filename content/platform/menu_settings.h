#pragma once
// The platform menu's scene values: what the system leaves to its scene (the animation's length,
// the viewers on offer, the registration page and the support address) and the menu's layout.

#include <array>

namespace content {

struct ViewerChoice {
  const char* name;
  // Millimetres between the lens centres; 0: no viewer (the whole screen).
  float distanceBetweenLens;
};

struct MenuSettings {
  // Frames of the open and close animation.
  int animationFrames = 30;
  // The viewers the settings panel steps through.
  std::array<ViewerChoice, 4> viewers{{{"Full screen", 0.0f},
                                       {"Zarvex 55 mm", 55.0f},
                                       {"Zarvex 56 mm", 56.0f},
                                       {"Zarvex 60 mm", 60.0f}}};
  const char* registerUrl = "https://club.zarvex.example/register";
  const char* supportAddress = "support@zarvex.example";
  // The menu is laid out on a screen of this height and scaled to the phone's.
  float referenceHeight = 720.0f;
  // Size of the panel in those units.
  float panelWidth = 760.0f;
  float panelHeight = 520.0f;
  // Pixels of the settings button and the divider picture.
  int buttonPictureSize = 128;
};

inline constexpr MenuSettings kMenuSettings{};

}  // namespace content
