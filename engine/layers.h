#pragma once
// Named layers. Objects carry a layer number 0 .. 31; cameras and ray tests select layers by a
// bit mask of those numbers.

#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr int kLayerCount = 32;
inline constexpr int kDefaultLayer = 0;
inline constexpr int kTransparentFxLayer = 1;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kUiLayer = 5;

using LayerMask = std::uint32_t;
inline constexpr LayerMask kEverything = 0xffffffffu;
// What a ray test sees when it is given no mask: everything but "Ignore Raycast".
inline constexpr LayerMask kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

// The number of a named layer, or -1 when no layer has that name.
int layerFromName(std::string_view name);
// The name of a layer number, or "" for an unnamed or invalid one.
std::string_view layerName(int layer);
constexpr LayerMask layerBit(int layer) { return layer >= 0 && layer < kLayerCount ? 1u << layer : 0u; }

}  // namespace engine
