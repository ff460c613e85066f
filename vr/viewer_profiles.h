#pragma once
// The built-in viewer profiles: the lens distance (millimetres between the lens centres) of each
// viewer the setup panel offers (VRSetupGUI, in its order) and the lens-correction coefficients
// the eyes start with (NewLensCorrection's "_k" and "_kcube"). The C API (sdk/zarvex.h) hands out
// the same values by name. Nothing here needs the engine.

#include <array>
#include <cstddef>
#include <string_view>

struct ViewerProfile {
  // The name the C API knows the profile by.
  std::string_view name;
  // 0: no viewer, the half-screen layout.
  float lensDistance;
};

inline constexpr std::array<ViewerProfile, 4> kViewerProfiles{{
    {"fullscreen", 0.0f},
    {"zarvex", 55.0f},
    {"cardboard", 56.0f},
    {"gearvr", 60.0f},
}};

// Both coefficients of the lens correction, unless a scene sets others, and the names of the
// lens-correction shader's parameters that take them.
inline constexpr float kDefaultLensStrength = 0.55f;
inline constexpr const char* kLensStrengthXParameter = "_k";
inline constexpr const char* kLensStrengthYParameter = "_kcube";

// The profiles' lens distances in profile order.
constexpr std::array<float, kViewerProfiles.size()> viewerProfileLensDistances() {
  std::array<float, kViewerProfiles.size()> distances{};
  for (std::size_t i = 0; i < kViewerProfiles.size(); ++i) distances[i] = kViewerProfiles[i].lensDistance;
  return distances;
}

// The profile of that name, or none.
constexpr const ViewerProfile* findViewerProfile(std::string_view name) {
  for (const ViewerProfile& profile : kViewerProfiles)
    if (profile.name == name) return &profile;
  return nullptr;
}
