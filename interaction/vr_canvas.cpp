/*
 * Builds a holder with the menu and the UI cameras under it, sizes the canvas from the eye's field
 * of view, then hangs the parts on the rig as bindType asks. Init does this in a fixed order: the
 * rig is initialised first, the cameras supply the eye distance and field of view, these give the
 * menu's distance and scale, and bind comes last because it uses the finished scale. onUpdate only
 * turns the holder in AlwaysInViewField. DeInit destroys what was made and lets Init run again.
 */
#include "interaction/vr_canvas.h"

#include <cmath>
#include <string>

#include "engine/layers.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "engine/ui/rect_transform.h"
#include "vr/change_camera_eye.h"

namespace {

using engine::Object;
using engine::Transform;

constexpr std::string_view kHolderName = "VR_canvasHolder";
constexpr std::string_view kMenuCameraPath = "VRCamera/VR_UI_dummyCamera";

}  // namespace

// Covers the whole subtree as it stands now. A child added to the canvas later keeps its own
// layer, and the UI cameras do not draw it unless that is TransparentFX.
void VR_canvas::SetLayerRecursively(Object& go, int layerNumber) {
  go.setLayer(layerNumber);
  for (std::size_t i = 0; i < go.transform().childCount(); ++i)
    SetLayerRecursively(go.transform().child(i).object(), layerNumber);
}

void VR_canvas::Init() {
  if (initialized) return;
  engine::World& w = world();
  Object& menu = object();

  Object& holder = w.createObject(std::string(kHolderName));
  parentGO = &holder;
  menu.transform().setParent(&holder.transform(), true);
  menu.transform().setLocalRotation(engine::identityRotation());

  VRCamera* rig = w.findFirst<VRCamera>();
  vrCameraGO = rig;
  if (!rig) {
    // Counts as initialised even without a rig, so that DeInit still removes the holder. A rig
    // that appears later is not picked up until DeInit and Init have run again.
    initialized = true;
    return;
  }
  // The rig's cameras, head pivot and menu camera exist only once it has initialised.
  rig->Init();

  engine::ui::Canvas* canvas = menu.getComponentInChildren<engine::ui::Canvas>();
  if (!canvas) {
    initialized = true;
    return;
  }
  Object& canvasObject = canvas->object();
  SetLayerRecursively(canvasObject, engine::layerFromName("TransparentFX"));
  canvas->setRenderMode(engine::ui::RenderMode::WorldSpace);
  const Transform* menuCamera = rig->transform().findPath(kMenuCameraPath);
  canvas->setWorldCamera(menuCamera ? menuCamera->object().getComponent<engine::render::Camera>()
                                    : nullptr);

  // Starting values for a rig without usable cameras; makeUiCameras overwrites both for each
  // camera it copies, so the last one decides.
  float eye = kReferenceEye;
  float fov = kDefaultFieldOfView;
  makeUiCameras(*rig, holder.transform(), eye, fov);

  // An eye distance of 0.07 gives 5 units, 0.035 gives 2.5.
  const float d = (eye / kReferenceEye) * kReferenceDistance;
  distance_ = d;
  menu.transform().setLocalPosition({0.0f, 0.0f, d});

  // The height of the view at distance d, times scale. With d = 5, scale 1 and a field of view of
  // 90 degrees it is 5 x 2 x tan(45) = 10, so a canvas 1000 high gets a local scale of 0.01.
  const float h = d * (scale + scale) * std::tan(fov * 0.5f * engine::kDegToRad);
  const engine::ui::RectTransform* canvasRect = canvas->rectTransform();
  const float height = canvasRect ? canvasRect->rect().height : 0.0f;
  if (height > 0.0f) {
    canvasObject.transform().setLocalScale(engine::Vec3(1.0f) * (h / height));
  } else {
    engine::log::error("VR_canvas \"" + menu.name() +
                       "\": the canvas rectangle has no height; its scale stays");
  }

  bind(*rig, holder.transform(), *canvas, d);
  initialized = true;
}

void VR_canvas::makeUiCameras(VRCamera& rig, Transform& holder, float& eye, float& fov) {
  engine::World& w = world();
  uiCameras.clear();
  uiCameras.reserve(rig.cameras.size());
  for (const engine::Ref<engine::render::Camera>& eyeRef : rig.cameras) {
    engine::render::Camera* eyeCamera = eyeRef.get();
    if (!eyeCamera) {
      // An empty entry keeps uiCameras in step with rig.cameras, index by index.
      uiCameras.emplace_back();
      continue;
    }
    Object& copy = w.instantiate(eyeCamera->object(), engine::Vec3(0.0f), engine::identityRotation());
    engine::render::Camera* camera = copy.getComponent<engine::render::Camera>();
    uiCameras.emplace_back(camera);
    for (std::size_t i = 0; i < copy.transform().childCount(); ++i)
      w.destroy(copy.transform().child(i).object());
    camera->cullingMask = kUiCullingMask;
    // Clearing depth alone keeps the picture the eye camera has drawn, and lets the menu appear
    // over it even where the scene is nearer.
    camera->clearMode = engine::render::ClearMode::DepthOnly;

    copy.transform().setParent(&holder, true);
    const engine::Vec3 side = eyeCamera->transform().localPosition();
    // The eye's sideways offset is carried over to the holder, so the menu is seen with the same
    // stereo separation as the scene.
    copy.transform().setLocalPosition(side);
    copy.transform().setLocalRotation(engine::identityRotation());
    eye = glm::length(side);
    fov = camera->fieldOfView;

    // Nothing answers it: a lens correction copied from the eye goes on as its flag says.
    copy.sendMessage("DisableLensCorrection", engine::MessageReceiver::Optional);
    if (ChangeCameraEye* layout = copy.getComponent<ChangeCameraEye>()) layout->setEnabled(false);
  }
}

// Expects the menu under the holder at (0, 0, d) and a rig whose vrCameraLocal is set, as it is
// dereferenced unchecked.
void VR_canvas::bind(VRCamera& rig, Transform& holder, const engine::ui::Canvas& canvas, float d) {
  Transform& head = *rig.vrCameraLocal;
  Transform& rigRoot = rig.transform();
  Transform& menu = transform();
  switch (bindType) {
    case BindType::FixedOrientation:
      holder.setParent(&head, true);
      holder.setLocalPosition(engine::Vec3(0.0f));
      holder.setLocalRotation(engine::identityRotation());
      // The holder was put on the head first, so the menu now stands d ahead of the gaze. Moving
      // it to the rig's root keeps that place, while the holder and its cameras go on following
      // the head.
      menu.setParent(&rigRoot, true);
      menu.setRotation(head.rotation());
      break;
    case BindType::FixedInCenter:
      holder.setParent(&head, true);
      holder.setLocalPosition(engine::Vec3(0.0f));
      holder.setLocalRotation(engine::identityRotation());
      break;
    case BindType::AlwaysInViewField: {
      holder.setParent(&rigRoot, true);
      holder.setLocalPosition(engine::Vec3(0.0f));
      // Only the head's yaw is taken, so the menu stays upright when the user looks up or down.
      holder.setLocalRotation(engine::euler(0.0f, head.localEulerAngles().y, 0.0f));
      for (const auto& cameraRef : uiCameras) {
        if (engine::render::Camera* camera = cameraRef.get()) {
          // The cameras must turn with the head at once, while the menu on the holder lags behind
          // within its band.
          camera->transform().setParent(&head, true);
          camera->transform().setLocalRotation(engine::identityRotation());
        }
      }
      const float width = canvas.pixelRect().width;
      const float scaleX = canvas.object().transform().localScale().x;
      // Half the canvas's angular width plus a fifth, replacing the value the field had. A canvas
      // 10 units wide at d = 5 gives atan(1) = 45 degrees, so the band is 54.
      fieldViewAngle = std::atan(width * scaleX * 0.5f / d) * engine::kRadToDeg * 1.2f;
      break;
    }
    default:
      break;
  }
}

void VR_canvas::onUpdate() {
  if (!initialized || bindType != BindType::AlwaysInViewField) return;
  VRCamera* rig = vrCameraGO.get();
  Object* holder = parentGO.get();
  if (!rig || !holder) return;
  rig->Init();
  const Transform* head = rig->vrCameraLocal.get();
  if (!head) return;
  const float a = head->localEulerAngles().y;
  const float b = holder->transform().localEulerAngles().y;
  const float delta = engine::deltaAngle(a, b);
  const float excess = std::fabs(delta) - fieldViewAngle;
  if (excess <= 0.0f) return;
  const float sign = delta >= 0.0f ? 1.0f : -1.0f;
  // With the head at 80 degrees, the holder at 10 and a band of 54, the excess is 16 and the
  // holder turns towards the head at 160 degrees per second, slowing as the excess shrinks.
  holder->transform().rotate(engine::axis::kUp, -kFollowRate * sign * excess * world().time().deltaTime(),
                             engine::Space::Self);
}

void VR_canvas::DeInit() {
  if (!initialized) return;
  if (inWorld()) {
    engine::World& w = world();
    // Destroyed one by one, because in AlwaysInViewField the cameras hang on the head and would
    // outlive the holder.
    for (const auto& cameraRef : uiCameras)
      if (engine::render::Camera* camera = cameraRef.get()) w.destroy(camera->object());
    if (Object* holder = parentGO.get()) w.destroy(*holder);
  }
  initialized = false;
}
