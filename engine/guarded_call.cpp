/*
 * Writes the log line for a failed step, with the exception's message when there is one.
 */
#include "engine/guarded_call.h"

#include <string>

namespace engine {

void logStepFailure(std::string_view step, const std::exception& failure) {
  log::error(std::string(step) + " failed: " + failure.what());
}

void logStepFailure(std::string_view step) {
  log::error(std::string(step) + " failed with an unknown error");
}

}  // namespace engine
