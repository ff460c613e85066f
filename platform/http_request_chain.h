#pragma once
// Runs request routines strictly one after another. Added at run time to the object that
// carries ZarvexAPI; each step's routine runs on `Source`, and the chain waits until that
// routine has ended (not until it called back) before it starts the next. A step that fails,
// or ends without calling back, does not stop the chain. After the last step the chain removes
// itself from its object (at the end of that frame) and calls `onDone`; it cannot be started
// again.

#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"

struct ChainItem {
  using Callback = std::function<void()>;
  // Makes this step's routine, given the step's own success and failure callbacks.
  std::function<engine::Routine(Callback onSuccess, Callback onFail)> func;
  Callback onSuccess;
  Callback onFail;
};

class HttpRequestChain final : public engine::ComponentBase<HttpRequestChain> {
 public:
  using Callback = std::function<void()>;

  std::vector<ChainItem> RequestChain;
  // The component each step's routine runs on (always the ZarvexAPI component). When it is
  // gone the chain stops at the next step with an error in the log.
  engine::Ref<engine::Component> Source;
  // The step being run; 0 when the chain is made.
  int current = 0;

  // The chain's routine; start it on the chain component itself. `onDone` may be empty.
  // `onFail` is never called: failures reach only the steps' own callbacks.
  engine::Routine StartChain(Callback onDone, Callback onFail);
  void StopChain();
};
