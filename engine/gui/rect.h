#pragma once
// A rectangle of the GUI overlay: pixels from the top-left corner of the screen, x to the right
// and y down, as immediate-mode GUIs count them. A negative width or height is allowed and means
// the rectangle runs left (up) from its x (y): a texture drawn into it shows mirrored.

#include <algorithm>

#include <glm/vec2.hpp>

namespace engine::gui {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  float xMin() const { return std::min(x, x + width); }
  float xMax() const { return std::max(x, x + width); }
  float yMin() const { return std::min(y, y + height); }
  float yMax() const { return std::max(y, y + height); }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }

  // The same area with a non-negative width and height.
  Rect normalized() const { return {xMin(), yMin(), xMax() - xMin(), yMax() - yMin()}; }
  // Half-open on the far edges, so two rectangles side by side never both contain a point.
  bool contains(glm::vec2 point) const {
    return point.x >= xMin() && point.x < xMax() && point.y >= yMin() && point.y < yMax();
  }

  bool operator==(const Rect&) const = default;
};

}  // namespace engine::gui
