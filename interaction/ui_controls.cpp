/*
 * Assembles UI controls as small object trees and returns the component that drives each one.
 * makeElement is the base: it adds a child and places its rectangle, makeImage and makeLabel put a
 * graphic on such an element, and the button and toggle are composed from those. The slider's
 * inner parts are built by hand instead, because their anchors follow the slider's value rather
 * than a fixed rectangle.
 */
#include "interaction/ui_controls.h"

#include <utility>

#include "engine/ui/rect_transform.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
using engine::ui::RectTransform;

constexpr Color kControlFace{0.85f, 0.85f, 0.88f, 1.0f};
constexpr Color kControlDark{0.2f, 0.22f, 0.28f, 1.0f};
constexpr Color kAccent{0.25f, 0.6f, 1.0f, 1.0f};
constexpr Color kTextColor{0.1f, 0.1f, 0.12f, 1.0f};

// With the anchors stretched to the parent, a size delta of zero makes the element exactly as
// large as its parent and keeps it so when the parent is resized.
RectTransform& stretched(Object& element) {
  auto& rect = element.addComponent<RectTransform>();
  rect.stretchToParent();
  rect.setSizeDelta(Vec2(0.0f));
  return rect;
}

}  // namespace

Object& makeElement(Object& parent, std::string name, Vec2 position, Vec2 size) {
  Object& element = parent.addChild(std::move(name));
  element.addComponent<RectTransform>().setRectangle(position, size);
  return element;
}

engine::ui::Image& makeImage(Object& parent, std::string name, Vec2 position, Vec2 size, Color color) {
  auto& image = makeElement(parent, std::move(name), position, size).addComponent<engine::ui::Image>();
  image.color = color;
  return image;
}

engine::ui::Text& makeLabel(Object& parent, std::string name, Vec2 position, Vec2 size,
                            std::string text, int fontSize) {
  auto& label = makeElement(parent, std::move(name), position, size).addComponent<engine::ui::Text>();
  label.setText(std::move(text));
  label.fontSize = fontSize;
  label.alignment = engine::gui::TextAnchor::MiddleCenter;
  label.color = kTextColor;
  return label;
}

// The face image and the button sit on one object, with the text as its child. The font size is
// half the height, cut to a whole number: a height of 45 gives 22.
engine::ui::Button& makeButton(Object& parent, std::string name, Vec2 position, Vec2 size,
                               std::string label) {
  engine::ui::Image& face = makeImage(parent, std::move(name), position, size, kControlFace);
  Object& o = face.object();
  auto& button = o.addComponent<engine::ui::Button>();
  button.targetGraphic = &face;
  makeLabel(o, "Text", Vec2(0.0f), size, std::move(label), static_cast<int>(size.y * 0.5f));
  return button;
}

engine::ui::Toggle& makeToggle(Object& parent, std::string name, Vec2 position, Vec2 size,
                               std::string label) {
  Object& o = makeElement(parent, std::move(name), position, size);
  auto& toggle = o.addComponent<engine::ui::Toggle>();
  // The box is a square as high as the toggle, flush with its left edge. For a size of 200 x 20
  // its centre lies at -100 + 10 = -90, so it covers -100 to -80.
  const float box = size.y;
  engine::ui::Image& background =
      makeImage(o, "Background", {-size.x * 0.5f + box * 0.5f, 0.0f}, {box, box}, kControlFace);
  engine::ui::Image& mark =
      makeImage(background.object(), "Checkmark", Vec2(0.0f), {box * 0.7f, box * 0.7f}, kAccent);
  toggle.targetGraphic = &background;
  toggle.setGraphic(&mark);
  // The label fills what is left after a gap of 8. In the 200 x 20 case it is 172 wide and centred
  // at 14, so it runs from -72 to the right edge at 100. The width must exceed the height by more
  // than 8 to leave room for text.
  engine::ui::Text& text = makeLabel(o, "Label", {box * 0.5f + 4.0f, 0.0f}, {size.x - box - 8.0f, size.y},
                                     std::move(label), static_cast<int>(size.y * 0.6f));
  text.alignment = engine::gui::TextAnchor::MiddleLeft;
  // Replaces the dark colour set by makeLabel, since the label lies beside the box and has no
  // light face behind it.
  text.color = Color(1.0f);
  return toggle;
}

engine::ui::Slider& makeSlider(Object& parent, std::string name, Vec2 position, Vec2 size) {
  Object& o = makeElement(parent, std::move(name), position, size);
  auto& slider = o.addComponent<engine::ui::Slider>();

  Object& background = o.addChild("Background");
  stretched(background);
  background.addComponent<engine::ui::Image>().color = kControlDark;

  Object& fillArea = o.addChild("Fill Area");
  stretched(fillArea);
  Object& fill = fillArea.addChild("Fill");
  auto& fillRect = fill.addComponent<RectTransform>();
  fill.addComponent<engine::ui::Image>().color = kAccent;

  Object& handleArea = o.addChild("Handle Slide Area");
  stretched(handleArea);
  Object& handle = handleArea.addChild("Handle");
  auto& handleRect = handle.addComponent<RectTransform>();
  handle.addComponent<engine::ui::Image>().color = kControlFace;

  slider.fillRect = &fillRect;
  slider.handleRect = &handleRect;
  slider.setValueWithoutNotify(0.0f);
  // The slider sets the anchors; the sizes are what is added to them.
  fillRect.setAnchors(Vec2(0.0f), {0.0f, 1.0f});
  // The fill adds nothing to its anchors, so its width is exactly the span between them: none at
  // value 0.
  fillRect.setSizeDelta(Vec2(0.0f));
  handleRect.setAnchors(Vec2(0.0f), {0.0f, 1.0f});
  // The handle's anchors meet in one point, so its width comes from the delta alone: 20 for a
  // slider 20 high. Its height is that of the slide area.
  handleRect.setSizeDelta({size.y, 0.0f});
  return slider;
}
