/*
 * Builds the object trees of the rigs, the menu camera and the sensor bridge as templates, and
 * puts them into a world's resources under their paths. Each maker assembles one tree with its
 * components and hands it over as a shared pointer; eye cameras in both rigs pass through one
 * helper, so they share near plane and field of view. The object names, viewport widths and signs
 * of the eye offsets set here are what VRCamera later searches and tests, so a change here needs a
 * matching change there.
 */
#include "vr/rig_resources.h"

#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "vr/eye_layout.h"
#include "vr/ling_camera.h"
#include "vr/ling_camera_controller.h"
#include "vr/ling_distortion_texture.h"
#include "vr/ling_player_controller.h"
#include "vr/mouse_look.h"
#include "vr/new_lens_correction.h"
#include "vr/vr_camera.h"
#include "vr/vr_sensor.h"

namespace {

using engine::Object;
using engine::render::Camera;
using engine::render::ClearMode;


std::shared_ptr<Object> shared(std::unique_ptr<Object> object) {
  return std::shared_ptr<Object>(std::move(object));
}

Camera& addEyeCamera(Object& eye, float viewportX) {
  Camera& camera = eye.addComponent<Camera>();
  camera.viewport = {viewportX, 0.0f, 0.5f, 1.0f};
  camera.nearPlane = kEyeNearPlane;
  camera.fieldOfView = kEyeFieldOfView;
  return camera;
}

std::shared_ptr<Object> makeSensorTemplate() {
  auto sensor = Object::makeTemplate("VRSensor");
  sensor->addComponent<VRSensor>();
  return shared(std::move(sensor));
}

std::shared_ptr<Object> makeDummyCameraTemplate() {
  auto dummy = Object::makeTemplate(std::string(kDummyCameraName));
  Camera& camera = dummy->addComponent<Camera>();
  camera.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
  // VRCamera::Init recognises a menu camera already under the rig by this depth together with the
  // solid-colour clear; with either changed it would add another one.
  camera.depth = -100.0f;
  camera.clearMode = ClearMode::SolidColor;
  camera.backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
  camera.cullingMask = 0;
  return shared(std::move(dummy));
}

std::shared_ptr<Object> makeRigTemplate() {
  auto rig = Object::makeTemplate("VRCameraRig");
  rig->addComponent<VRCamera>();
  // Root and pivot are separate because both get rotated: SensorCalibration sets the root's
  // rotation, the head update the pivot's.
  Object& pivot = rig->addChild("VRCamera");

  Object& left = pivot.addChild("LeftEye");
  left.setTag("MainCamera");
  // The sign of x marks the side: distanceBetweenEyes moves cameras with negative x to the left
  // and positive x to the right, and leaves one at 0 alone.
  left.transform().setLocalPosition({-kEyeSeparation / 2.0f, 0.0f, 0.0f});
  addEyeCamera(left, 0.0f);
  left.addComponent<NewLensCorrection>().LensCorrectionShader = kLensCorrectionShaderName;

  Object& right = pivot.addChild("RightEye");
  right.transform().setLocalPosition({kEyeSeparation / 2.0f, 0.0f, 0.0f});
  addEyeCamera(right, 0.5f);
  right.addComponent<NewLensCorrection>().LensCorrectionShader = kLensCorrectionShaderName;

  Object& warning = pivot.addChild("WarningPlane");
  warning.transform().setLocalPosition({0.0f, 0.0f, 2.0f});
  warning.addComponent<engine::render::MeshFilter>(engine::render::Mesh::quad({1.6f, 0.9f}));
  warning.addComponent<engine::render::MeshRenderer>(
      engine::render::Material::create(kWarningPlaneShaderName));
  warning.setActive(false);
  return shared(std::move(rig));
}

std::shared_ptr<Object> makeLingRigTemplate() {
  auto head = Object::makeTemplate("LingHead");
  head->addComponent<MouseLook>();
  head->addComponent<LingPlayerController>();
  Object& cameras = head->addChild("LingCameras");
  cameras.addComponent<LingCameraController>();

  Object& left = cameras.addChild("LeftCamera");
  left.setTag("MainCamera");
  addEyeCamera(left, 0.0f);
  left.addComponent<LingCamera>();
  Object& right = cameras.addChild("RightCamera");
  addEyeCamera(right, 0.5f);
  right.addComponent<LingCamera>();

  Object& distortion = cameras.addChild("DistortionTexture");
  distortion.addComponent<LingDistortionTexture>().distortionShader = kLingDistortionShaderName;
  return shared(std::move(head));
}

}  // namespace

// VRCamera::Init instantiates the menu camera by its path, so this has to run before the first rig
// of the world is initialised.
void registerRigResources(engine::World& world) {
  engine::Resources& resources = world.resources();
  resources.add(std::string(kVRSensorResource), makeSensorTemplate());
  resources.add(std::string(kDummyCameraResource), makeDummyCameraTemplate());
  resources.add(std::string(kVRCameraRigResource), makeRigTemplate());
  resources.add(std::string(kLingCameraRigResource), makeLingRigTemplate());
}
