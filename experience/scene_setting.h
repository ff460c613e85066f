#pragma once
// Settings a scene must give a component (a material, a texture, a template, a component on the
// same object). The components expect them, as the scenes are built to provide them; reaching
// one that is missing ends the current step with one error naming it, the way reaching through
// an empty reference does (the frame loop logs it and goes on).

#include <memory>
#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_name.h"

// The setting behind `value`; `what` names it in the error ("DynamicLightScript.rt").
template <class T>
T& requireSetting(const std::shared_ptr<T>& value, std::string_view what) {
  if (!value) throw engine::MissingReference(std::string(what) + " is not set");
  return *value;
}

// The first component of type T on `object`; `what` names the one asking.
template <class T>
T& requireComponent(const engine::Object& object, std::string_view what) {
  if (T* found = object.getComponent<T>()) return *found;
  throw engine::MissingReference(std::string(what) + " needs a " + engine::typeName(typeid(T)) +
                                 " on \"" + object.name() + "\"");
}
