#pragma once
// Runs one hook, delayed call or routine step so that a failure inside it (a reference to a
// destroyed object, a bad value) ends only that step: the error goes to the log and the frame
// goes on, as the system expects of its engine.

#include <exception>
#include <string_view>

#include "engine/log.h"

namespace engine {

void logStepFailure(std::string_view step, const std::exception& failure);
void logStepFailure(std::string_view step);

template <class F>
void guardedCall(std::string_view step, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    logStepFailure(step, e);
  } catch (...) {
    logStepFailure(step);
  }
}

}  // namespace engine
