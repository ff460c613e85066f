#include "vr/vr_sensor.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "vr/java_class_names.h"

void VRSensor::onStart() {
  world().device().setSleepTimeout(engine::SleepTimeout::NeverSleep);
  world().keepAcrossScenes(object());

  bindings::JavaBridge* bridge = world().services().get<bindings::JavaBridge>();
  if (!bridge) {
    engine::log::error("VRSensor: no Java bridge is installed; the sensor library is not started");
    return;
  }
  jc = bridge->findClass(kPlayerActivityClassName);
  if (!jc) return;
  // A missing field is logged by the bridge; a null one is an activity that is not running.
  std::optional<bindings::JavaValue> activity =
      jc->getStatic<bindings::JavaValue>("currentActivity");
  if (!activity) return;
  if (!activity->asObject()) {
    engine::log::error(
        "VRSensor: \"currentActivity\" holds no activity; the sensor library is "
        "not started");
    return;
  }
  _ao = bridge->newObject(kSensorLibraryClassName, *activity);
  if (!_ao) return;
  // The library answers whether it found its sensors; the rig asks for the matrix regardless.
  _ao->callVoid("ActivateSensor");
}
