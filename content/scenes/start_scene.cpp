/*
 * Builds the start scene: the service client with its event sender, a loading display, the ads and
 * the analytics object. The display is an overlay canvas holding a background, a label, a progress
 * bar and a hidden error panel, and ZarvexStartSceneUI is handed the parts it needs. Nothing here
 * advances the bar or shows the error; this code just sets their starting state.
 */
#include "content/scenes/start_scene.h"

#include <string>

#include "content/platform/start_scene_settings.h"
#include "engine/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "experience/ads_initializer.h"
#include "experience/interstitial_ad.h"
#include "platform/analitycs.h"
#include "platform/menu/text_localization.h"
#include "platform/menu/zarvex_start_scene_ui.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_events.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;

constexpr float kReferenceHeight = 720.0f;
constexpr Color kGround{0.04f, 0.05f, 0.07f, 1.0f};
constexpr Color kTrack{0.18f, 0.2f, 0.26f, 1.0f};
constexpr Color kFill{0.25f, 0.6f, 1.0f, 1.0f};
constexpr Color kLight{0.93f, 0.94f, 0.96f, 1.0f};

// Gives the child its rectangle straight away, so callers can add an image or text to it directly.
Object& element(Object& parent, std::string name, Vec2 position, Vec2 size) {
  Object& o = parent.addChild(std::move(name));
  o.addComponent<engine::ui::RectTransform>().setRectangle(position, size);
  return o;
}

engine::ui::Text& label(Object& parent, std::string name, Vec2 position, Vec2 size,
                        std::string text, int fontSize) {
  auto& t = element(parent, std::move(name), position, size).addComponent<engine::ui::Text>();
  t.setText(std::move(text));
  t.fontSize = fontSize;
  t.alignment = engine::gui::TextAnchor::MiddleCenter;
  t.color = kLight;
  return t;
}

void buildProgressDisplay(engine::World& world, const StartSceneSettings& s) {
  Object& ui = world.createObject("StartSceneUI");
  ui.addComponent<engine::ui::RectTransform>();
  auto& canvas = ui.addComponent<engine::ui::Canvas>();
  canvas.setRenderMode(engine::ui::RenderMode::ScreenOverlay);
  const float height = static_cast<float>(world.device().screenHeight());
  // Layout sizes are written for a screen 720 high: at 1440 the scale is 2, so a 50-unit label
  // covers 100 pixels. A height of zero falls back to 1, since a zero scale would collapse the
  // display. The height is read once, here.
  canvas.setScaleFactor(height > 0.0f ? height / kReferenceHeight : 1.0f);

  Object& ground = ui.addChild("Background");
  ground.addComponent<engine::ui::RectTransform>().stretchToParent();
  ground.addComponent<engine::ui::Image>().color = kGround;

  label(ui, "Loading", {0.0f, 50.0f}, {s.barWidth, 50.0f}, "start_loading", 32)
      .object()
      .addComponent<TextLocalization>();
  Object& bar = element(ui, "ProgressBar", Vec2(0.0f), {s.barWidth, s.barHeight});
  bar.addComponent<engine::ui::Image>().color = kTrack;
  Object& foreground = bar.addChild("Foreground");
  // The foreground covers the whole bar, and the fill amount decides how much of it is drawn: 0
  // shows just the track, 0.5 the left or right half.
  foreground.addComponent<engine::ui::RectTransform>().stretchToParent();
  auto& fill = foreground.addComponent<engine::ui::Image>();
  fill.color = kFill;
  fill.type = engine::ui::ImageType::Filled;
  fill.fillMethod = engine::ui::FillMethod::Horizontal;
  fill.setFillAmount(0.0f);

  Object& error = element(ui, "StartupError", Vec2(0.0f), {s.barWidth + 200.0f, 200.0f});
  engine::ui::Text& message =
      label(error, "Text", Vec2(0.0f), {s.barWidth + 200.0f, 200.0f}, "", 28);
  // The panel is switched off after its text has been built; the text is its child, so activating
  // the panel brings back both.
  error.setActive(false);

  auto& display = ui.addComponent<ZarvexStartSceneUI>();
  // The display keeps pointers into this same object tree, so the fill image and the message must
  // not be removed while it is in use.
  display.ProgressbarForeground = &fill;
  display.ProgressBar = bar;
  display.StartupError = error;
  display.StartupErrorText = &message;
}

}  // namespace

void buildStartScene(engine::World& world, const ContentOptions& options) {
  (void)options;
  // The values come from the start scene's own constants, so the intro and cabin options change
  // nothing here.
  const StartSceneSettings& s = kStartSceneSettings;
  Object& client = world.createObject("ZarvexAPI");
  client.addComponent<ZarvexAPI>().ApplicationName = s.applicationName;
  auto& events = client.addComponent<ZarvexAPIEvents>();
  events.MaxEventBatchSize = s.maxEventBatchSize;
  events.EventBatchSendRate = s.eventBatchSendRate;

  buildProgressDisplay(world, s);

  Object& ads = world.createObject("AdsInitializer");
  auto& initializer = ads.addComponent<AdsInitializer>();
  initializer._androidGameId = s.androidGameId;
  initializer._iOSGameId = s.iosGameId;
  initializer._testMode = s.adsTestMode;
  // The interstitial sits on the same object as the initializer that points to it, so the two
  // share a lifetime.
  initializer.interstitialAd = &ads.addComponent<InterstitialAd>();

  world.createObject("Analitycs").addComponent<Analitycs>();
}

}  // namespace content
