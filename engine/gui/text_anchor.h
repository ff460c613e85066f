#pragma once
// Where text (or a picture) sits in its rectangle: the nine anchors of the GUI skin's styles and
// of the UI toolkit's text, vertical position first.

namespace engine::gui {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// 0 for left, 0.5 for centre, 1 for right: the fraction of the free width left of the content.
inline float horizontalFraction(TextAnchor anchor) {
  return static_cast<float>(static_cast<int>(anchor) % 3) * 0.5f;
}
// 0 for upper, 0.5 for middle, 1 for lower: the fraction of the free height above the content.
inline float verticalFraction(TextAnchor anchor) {
  return static_cast<float>(static_cast<int>(anchor) / 3) * 0.5f;
}

}  // namespace engine::gui
