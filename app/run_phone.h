#pragma once
// The phone of one start of the app: the simulated phone (sim/simulated_phone.h) with what the
// app adds to it, the ads service, the connection to the service and, once the phone draws, the
// world canvases' drawing. They go before the phone does; what the system keeps process-wide is
// forgotten on both ends, as a new process starts without it.

#include "bindings/ads/ads_service.h"
#include "engine/render/graphics_device.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/world.h"
#include "platform/service_connection.h"
#include "platform/service_settings.h"
#include "sim/simulated_phone.h"

namespace run {

// Forgets the system's process-wide holders (the client, its localization, the rig's state).
void resetProcessState();

class AppPhone {
 public:
  // The phone's `resetProcessState` is resetProcessState() above.
  AppPhone(sim::SimulatedPhoneOptions phone, const ServiceSettings& service,
           bindings::ads::AdsScript ads = {});
  ~AppPhone();
  AppPhone(const AppPhone&) = delete;
  AppPhone& operator=(const AppPhone&) = delete;

  sim::SimulatedPhone& phone() { return phone_; }
  engine::World& world() { return phone_.world(); }
  ServiceConnection& connection() { return *connection_; }

  // From now on the phone draws on `device`, its world canvases included.
  void renderOn(engine::render::GraphicsDevice& device);

  // Requests still in flight are finished (wall time, bounded by their time limit) before the
  // next frame, so on a stepped clock each is answered in the frame after it was sent, whatever
  // the machine's load.
  void settleRequests();

 private:
  void drawCanvases();

  sim::SimulatedPhone phone_;
  std::unique_ptr<engine::ui::CanvasRenderer> canvases_;
  std::unique_ptr<bindings::ads::AdsService> ads_;
  std::unique_ptr<ServiceConnection> connection_;
};

}  // namespace run
