#pragma once
// Builders for the controls of the interaction content, in the toolkit's usual shape, which the
// gaze module's dwell rules are written for (each element is placed by setRectangle, centred at
// `position` in its parent's units):
//
//   button  "name" (Image, Button) / "Text" (Text)
//   toggle  "name" (Toggle) / "Background" (Image, the target graphic) / "Checkmark" (Image,
//           the toggle's graphic); "name" / "Label" (Text)
//   slider  "name" (Slider) / "Background" (Image); "Fill Area" / "Fill" (Image, the fill);
//           "Handle Slide Area" / "Handle" (Image, the handle)
//
// They work on scene objects and on templates alike. Main thread.

#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

// An element with a rect transform and nothing else.
engine::Object& makeElement(engine::Object& parent, std::string name, engine::Vec2 position,
                            engine::Vec2 size);
engine::ui::Image& makeImage(engine::Object& parent, std::string name, engine::Vec2 position,
                             engine::Vec2 size, engine::Color color);
engine::ui::Text& makeLabel(engine::Object& parent, std::string name, engine::Vec2 position,
                            engine::Vec2 size, std::string text, int fontSize);
engine::ui::Button& makeButton(engine::Object& parent, std::string name, engine::Vec2 position,
                               engine::Vec2 size, std::string label);
engine::ui::Toggle& makeToggle(engine::Object& parent, std::string name, engine::Vec2 position,
                               engine::Vec2 size, std::string label);
// Range 0 .. 1, value 0.
engine::ui::Slider& makeSlider(engine::Object& parent, std::string name, engine::Vec2 position,
                               engine::Vec2 size);
