#pragma once
// JoystickSetupParameters: the wizard steps a scene wants, as scene data. It has no behaviour of
// its own; ZarvexInput::InitializeJoystickSetup turns each entry into a wizard step while the
// component is enabled.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/render/texture_2d.h"
#include "interaction/zarvex_input.h"

// For an axis entry: which kind of axis step it becomes.
enum class CheckDirection : std::int32_t {
  Disable = 0,       // an axis step without direction
  CheckForward = 1,  // the present deflection becomes the positive direction
  CheckBack = 2,     // the present deflection becomes the negative direction
};

struct ParametersField {
  // Below 100 an axis, from 100 on the button value - 100.
  ZarvexInput::Control controlToSetup = ZarvexInput::Control::Horizontal1;
  CheckDirection checkDirection = CheckDirection::Disable;
  // None: the step kind's default picture.
  std::shared_ptr<engine::render::Texture2D> picture;
  std::string description;
};

class JoystickSetupParameters final : public engine::ComponentBase<JoystickSetupParameters> {
 public:
  std::vector<ParametersField> controlsToSetup;
};
