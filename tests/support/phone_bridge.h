#pragma once
// The simulated phone's Java bridge with its Android classes, installed as the process's bridge
// for as long as it lives, as the app installs it before the start scene (the client's start-up
// reads the external storage folder through it).

#include "bindings/java.h"
#include "engine/device.h"
#include "sim/android_classes.h"

namespace platform_test {

class PhoneBridge {
 public:
  explicit PhoneBridge(const engine::DeviceProfile& profile) : bridge_(profile.platform) {
    sim::registerAndroidClasses(bridge_, profile, nullptr);
    bindings::setCurrentJavaBridge(&bridge_);
  }
  ~PhoneBridge() { bindings::setCurrentJavaBridge(nullptr); }
  PhoneBridge(const PhoneBridge&) = delete;
  PhoneBridge& operator=(const PhoneBridge&) = delete;

  bindings::JavaBridge& bridge() { return bridge_; }

 private:
  bindings::JavaBridge bridge_;
};

}  // namespace platform_test
