#include "platform/http_request_chain.h"

#include <stdexcept>

#include "engine/object.h"
#include "engine/world.h"

engine::Routine HttpRequestChain::StartChain(Callback onDone, Callback onFail) {
  (void)onFail;
  while (current < static_cast<int>(RequestChain.size())) {
    // Copied: a step's callbacks may append to the chain, which would move the items.
    ChainItem item = RequestChain[static_cast<std::size_t>(current)];
    engine::Component* source = Source.get();
    if (!source) throw std::runtime_error("the chain's source component is gone");
    if (item.func) {
      // Started apart from the co_await: g++ 12 destroys temporaries of a co_await expression
      // twice when the routine suspends inside it.
      engine::RoutineRef step = source->startRoutine(item.func(item.onSuccess, item.onFail));
      co_await step;
    }
    ++current;
  }
  StopChain();
  if (onDone) onDone();
}

void HttpRequestChain::StopChain() {
  if (inWorld()) world().destroy(*this);
}
