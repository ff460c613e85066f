/*
 * Supplies the step name under which event handlers are run.
 */
#include "engine/ui/execute_events.h"

namespace engine::ui::detail {

const char* eventStepName() { return "UI event handler"; }

}  // namespace engine::ui::detail
