/*
 * Maps layer numbers to names and back through one fixed table, so both directions agree.
 */
#include "engine/layers.h"

#include <array>

namespace engine {

namespace {
constexpr std::array<std::string_view, kLayerCount> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
}

int layerFromName(std::string_view name) {
  // Without this, an empty name would match unnamed layer 3.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (kNames[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string_view layerName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return kNames[static_cast<std::size_t>(layer)];
}

}  // namespace engine
