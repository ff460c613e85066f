// One record as the service reads it: an event (POST /v3/events) and an installation record
// (POST /v3/installations), whatever the text. A record is stored whole or not at all; what is
// stored is a JSON object that keeps to the reader's bounds, and a refusal is a 400.

#include "bindings/json.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/in_memory_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  static auto peer = std::make_unique<fuzz::InMemoryService>();
  if (peer->store->eventCount() + peer->store->installationCount() > 100'000) {
    peer = std::make_unique<fuzz::InMemoryService>();
  }
  const std::string_view record = fuzz::text(data, size);
  const auto parsed = bindings::json::parse(record);

  const std::size_t before = peer->store->eventCount();
  const service::Answer event = peer->endpoints.addEvent(record, 1'552'000'000);
  const std::size_t stored = peer->store->eventCount() - before;
  const bool eventTaken = bindings::json::getString(event.body, "status") == "success";
  FUZZ_CHECK(stored == (eventTaken ? 1u : 0u));
  FUZZ_CHECK(eventTaken || event.status == 400);
  if (eventTaken) FUZZ_CHECK(parsed && parsed->is_object());

  const std::size_t installations = peer->store->installationCount();
  const service::Answer registration =
      peer->endpoints.registerInstallation({}, record, "https://127.0.0.1:1", 1'552'000'000);
  const bool registered = registration.status == 201;
  FUZZ_CHECK(peer->store->installationCount() - installations == (registered ? 1u : 0u));
  FUZZ_CHECK(registered || registration.status == 400);
  if (registered) {
    FUZZ_CHECK(parsed && parsed->is_object());
    const bindings::json::Json* device = bindings::json::member(*parsed, "device");
    FUZZ_CHECK(device && device->is_object());
  }
  return 0;
}
