#pragma once
// A toggle: a switch that a click turns over. Its graphic (the check mark) is shown while it is
// on and hidden (display alpha 0, still catching rays) while it is off.
//
// Setting isOn from code behaves as a user's change: when the value changes, the graphic
// follows and every listener is called with the new value. Setting the value it already has
// changes nothing and calls nobody. A toggle without listeners just changes.

#include "engine/ref.h"
#include "engine/ui/listeners.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Toggle final : public ComponentBase<Toggle, Selectable>, public PointerClickHandler {
 public:
  Listeners<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void setIsOn(bool on);
  // For set-up code that must not trigger the handlers.
  void setIsOnWithoutNotify(bool on);

  Graphic* graphic() const { return graphic_.get(); }
  void setGraphic(Graphic* graphic);

  void onPointerClick(PointerEventData& eventData) override;
  void remapReferences(const ReferenceMap& map) override;

 protected:
  void onEnable() override;

 private:
  void showState() const;

  bool isOn_ = false;
  Ref<Graphic> graphic_;
};

}  // namespace engine::ui
