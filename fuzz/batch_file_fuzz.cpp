// A batch file's content, whatever it holds, as the reader of batch files takes it: the cache
// pass uploads the text as it is and the service's batch endpoint reads it. A batch is stored
// whole or not at all, only a JSON array of event records is stored, and a repeat of a stored
// batch stores nothing.

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/in_memory_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  static auto peer = std::make_unique<fuzz::InMemoryService>();
  if (peer->store->eventCount() > 100'000) peer = std::make_unique<fuzz::InMemoryService>();
  const std::string_view batch = fuzz::text(data, size);
  const std::size_t before = peer->store->eventCount();
  const service::Answer answer = peer->endpoints.addEventBatch(batch, 1'552'000'000);
  const std::size_t stored = peer->store->eventCount() - before;
  const auto status = bindings::json::getString(answer.body, "status");
  FUZZ_CHECK(status.has_value());
  if (*status != "success") {
    FUZZ_CHECK(stored == 0);
    return 0;
  }
  auto parsed = bindings::json::parse(batch);
  FUZZ_CHECK(parsed && parsed->is_array());
  const auto* answerData = bindings::json::member(answer.body, "data");
  const auto* repeat = answerData ? bindings::json::member(*answerData, "repeat") : nullptr;
  FUZZ_CHECK(stored ==
             (repeat && repeat->is_boolean() && repeat->get<bool>() ? 0 : parsed->size()));
  for (const auto& record : *parsed) FUZZ_CHECK(record.is_object());
  return 0;
}
