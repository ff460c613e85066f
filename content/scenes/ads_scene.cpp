/*
 * Builds the waiting screen and connects it to the components that run the ad. The canvas and its
 * ring come first, because AdsLevelUI is handed the ring's image; AdsLevelUI and RewardedAds are
 * then pointed at each other. Only the starting state is set here: an empty ring, a caption and a
 * music source.
 */
#include "content/scenes/ads_scene.h"

#include "content/scenes/scene_resources.h"
#include "engine/audio/sound_source.h"

#include "content/platform/ads_scene_settings.h"
#include "content/platform/platform_pictures.h"
#include "engine/object.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "experience/ads_level_ui.h"
#include "experience/rewarded_ads.h"
#include "platform/menu/text_localization.h"

namespace content {
namespace {

constexpr float kReferenceHeight = 720.0f;
constexpr engine::Color kGround{0.04f, 0.05f, 0.07f, 1.0f};
constexpr engine::Color kRing{0.25f, 0.6f, 1.0f, 1.0f};
constexpr engine::Color kLight{0.93f, 0.94f, 0.96f, 1.0f};

}  // namespace

void buildAdsScene(engine::World& world, const ContentOptions& options) {
  (void)options;
  const AdsSceneSettings& s = kAdsSceneSettings;
  engine::Object& ui = world.createObject("AdsUI");
  ui.addComponent<engine::ui::RectTransform>();
  auto& canvas = ui.addComponent<engine::ui::Canvas>();
  canvas.setRenderMode(engine::ui::RenderMode::ScreenOverlay);
  const float height = static_cast<float>(world.device().screenHeight());
  // Sizes below are in units of a screen 720 high, so a 1440 pixel screen gives a factor of 2. A
  // height of 0 falls back to 1, as a factor of 0 would shrink everything to nothing.
  canvas.setScaleFactor(height > 0.0f ? height / kReferenceHeight : 1.0f);

  engine::Object& ground = ui.addChild("Background");
  ground.addComponent<engine::ui::RectTransform>().stretchToParent();
  ground.addComponent<engine::ui::Image>().color = kGround;

  engine::Object& loaderObject = ui.addChild("Loader");
  loaderObject.addComponent<engine::ui::RectTransform>().setRectangle(engine::Vec2(0.0f),
                                                                      engine::Vec2(s.loaderSize));
  auto& loader = loaderObject.addComponent<engine::ui::Image>();
  loader.sprite = engine::ui::Sprite{
      engine::render::Texture2D::fromPixels(ringPicture(s.loaderPictureSize, kLight))};
  loader.color = kRing;
  loader.type = engine::ui::ImageType::Filled;
  loader.fillMethod = engine::ui::FillMethod::Radial360;
  loader.fillOrigin = 2;
  // Starts empty; the fill amount is what AdsLevelUI raises through the loader reference set
  // below.
  loader.setFillAmount(0.0f);

  engine::Object& caption = ui.addChild("Loading");
  // The offset is half the ring's size plus 40 units, so the caption follows a change of
  // loaderSize: a size of 200 puts it at -140.
  caption.addComponent<engine::ui::RectTransform>().setRectangle(
      {0.0f, -s.loaderSize * 0.5f - 40.0f}, {600.0f, 50.0f});
  auto& text = caption.addComponent<engine::ui::Text>();
  // This is a localization key, not the words to show; the TextLocalization added below goes with
  // it.
  text.setText("start_loading");
  text.fontSize = 28;
  text.alignment = engine::gui::TextAnchor::MiddleCenter;
  text.color = kLight;
  caption.addComponent<TextLocalization>();

  engine::Object& level = world.createObject("AdsLevelUI");
  auto& adsUI = level.addComponent<AdsLevelUI>();
  auto& rewarded = level.addComponent<RewardedAds>();
  // Each component needs the other, so both are added before either link is set.
  adsUI.ads = &rewarded;
  adsUI.loader = &loader;
  adsUI.loadTime = s.loadTime;
  rewarded.adsUI = &adsUI;

  // Music while the loader fills: a menu's sound, heard as it is.
  auto& music = world.createObject("AdsMusic").addComponent<engine::SoundSource>();
  music.clip = world.resources().load<engine::AudioClip>(kAdsMusicResource);
  music.spatial = false;
  music.volume = 0.6f;
  music.playOnAwake = true;
}

}  // namespace content
