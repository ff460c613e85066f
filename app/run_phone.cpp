/*
 * Builds the app's side of a simulated phone around the phone's world, and takes it down before
 * that world goes. It also lets a run on a stepped clock wait in real time for its network
 * requests.
 */
#include "app/run_phone.h"

#include <chrono>
#include <thread>

#include "platform/zarvex_api.h"
#include "platform/zarvex_localization.h"
#include "vr/vr_process.h"

namespace run {

namespace {

sim::SimulatedPhoneOptions withReset(sim::SimulatedPhoneOptions options) {
  // Replaces any reset function the caller had set in the options.
  options.resetProcessState = resetProcessState;
  return options;
}

}  // namespace

void resetProcessState() {
  ZarvexAPI::resetProcessState();
  ZarvexLocalization::resetProcessState();
  resetVrProcessState();
}

AppPhone::AppPhone(sim::SimulatedPhoneOptions phone, const ServiceSettings& service,
                   bindings::ads::AdsScript ads)
    : phone_(withReset(std::move(phone))) {
  drawCanvases();
  ads_ = std::make_unique<bindings::ads::AdsService>(world(), std::move(ads));
  connection_ = std::make_unique<ServiceConnection>(world(), service);
}

AppPhone::~AppPhone() {
  // Each of these was built on the phone's world, so they are released while phone_ still exists.
  connection_.reset();
  ads_.reset();
  canvases_.reset();
}

void AppPhone::renderOn(engine::render::GraphicsDevice& device) {
  phone_.renderOn(device);
  drawCanvases();
}

// Called at construction and again from renderOn(), as the renderer may be there at either time.
// Without a renderer it does nothing, and canvases already made are kept.
void AppPhone::drawCanvases() {
  if (engine::render::Renderer* renderer = phone_.renderer(); renderer && !canvases_)
    canvases_ = std::make_unique<engine::ui::CanvasRenderer>(world(), *renderer);
}

void AppPhone::settleRequests() {
  bindings::HttpClient& client = connection_->client();
  if (client.inFlight() == 0) return;
  // Five seconds more than the client's own timeout, so a request that times out can still be
  // ended by the client: a timeout of 10 s gives a limit of 15 s. At the limit the wait just ends,
  // even with requests in flight.
  const auto limit = client.settings().timeout + std::chrono::seconds(5);
  const auto start = std::chrono::steady_clock::now();
  client.poll();
  while (client.inFlight() > 0 && std::chrono::steady_clock::now() - start < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.poll();
  }
}

}  // namespace run
