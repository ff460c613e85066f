// The localized label (TextLocalization) and the loading circle: labels that take their scene
// text as key, follow every table load and show missing keys as they are.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/log.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "platform/menu/loading_circle.h"
#include "platform/menu/text_localization.h"
#include "platform/zarvex_localization.h"

namespace {

// Shaped like the service's answer: the texts sit under "data", keyed by the names the labels look
// up.
constexpr const char* kTable =
    R"({"status":"success","data":{"menu_tab_settings":"Settings","login_title":"Sign in"}})";

class LabelTest : public ::testing::Test {
 protected:
  // The loaded table and the list of listeners belong to the process, not to a world, so a test
  // that skipped this reset would see texts left by the one before it.
  void SetUp() override { ZarvexLocalization::resetProcessState(); }
  void TearDown() override {
    // The labels go with their world first, while the notification they subscribed to is still as
    // they left it; the reset follows.
    world_.reset();
    ZarvexLocalization::resetProcessState();
  }

  // A label with its design-time text and key, copied into the running world as scene content
  // is.
  TextLocalization& label(const std::string& text, const std::string& key) {
    // Text and key are set on the template, so the copy already has both when it is enabled. Set
    // on the finished copy, they would come too late for an empty key to be filled from the scene
    // text.
    auto original = engine::Object::makeTemplate("Label");
    original->addComponent<engine::ui::Text>().setText(text);
    original->addComponent<TextLocalization>().Key = key;
    return *world_->instantiate(*original).getComponent<TextLocalization>();
  }
  static std::string shown(const TextLocalization& l) { return l.label->text(); }

  engine::LogCapture log_;
  std::unique_ptr<engine::World> world_ = std::make_unique<engine::World>();
};

TEST_F(LabelTest, AnEmptyKeyTakesTheSceneTextAsKeyAndShowsItsTextFromTheFirstActivation) {
  ZarvexLocalization::SetLanguage(kTable);
  TextLocalization& l = label("menu_tab_settings", "");
  EXPECT_EQ(l.Key, "menu_tab_settings") << "taken when enabled";
  EXPECT_EQ(shown(l), "menu_tab_settings") << "looked up only when it becomes active";
  world_->runFrame();
  EXPECT_EQ(shown(l), "Settings");
}

TEST_F(LabelTest, LabelsFollowEveryTableLoad) {
  TextLocalization& l = label("", "login_title");
  world_->runFrame();
  EXPECT_EQ(shown(l), "login_title");
  ZarvexLocalization::SetLanguage(kTable);
  // No frame runs between the load and this check: the label is updated within SetLanguage itself.
  EXPECT_EQ(shown(l), "Sign in");
  ZarvexLocalization::SetLanguage(R"({"status":"success","data":{"login_title":"Anmelden"}})");
  EXPECT_EQ(shown(l), "Anmelden");
}

TEST_F(LabelTest, AMissingKeyShowsTheKey) {
  ZarvexLocalization::SetLanguage(kTable);
  TextLocalization& l = label("design text", "no_such_key");
  world_->runFrame();
  EXPECT_EQ(shown(l), "no_such_key");
  EXPECT_TRUE(log_.contains("Localization key not found: 'no_such_key'"));
}

TEST_F(LabelTest, SetKeyShowsTheNewKeysTextAndAnEmptyTextChangesNothing) {
  ZarvexLocalization::SetLanguage(R"({"status":"success","data":{"a":"A text","empty":""}})");
  TextLocalization& l = label("x", "a");
  world_->runFrame();
  EXPECT_EQ(shown(l), "A text");
  // The key is in the table, but its text is empty. Unlike a missing key, which is shown as it is,
  // this leaves the previous text standing.
  l.SetKey("empty");
  EXPECT_EQ(shown(l), "A text");
}

TEST_F(LabelTest, ARemovedLabelNoLongerListens) {
  TextLocalization& l = label("", "login_title");
  world_->runFrame();
  EXPECT_EQ(ZarvexLocalization::LocalizationChanged.subscriberCount(), 1u);
  world_->destroy(l.object());
  world_->runFrame();
  EXPECT_EQ(ZarvexLocalization::LocalizationChanged.subscriberCount(), 0u);
  // A load after the removal would reach a subscription left behind; the error count below shows
  // that nothing went wrong.
  ZarvexLocalization::SetLanguage(kTable);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(LabelTest, ALabelCopiedFromATemplateListensOnItsOwn) {
  auto original = engine::Object::makeTemplate("Label");
  original->addComponent<engine::ui::Text>().setText("login_title");
  original->addComponent<TextLocalization>();
  engine::Object& copy = world_->instantiate(*original);
  world_->runFrame();
  ZarvexLocalization::SetLanguage(kTable);
  auto* l = copy.getComponent<TextLocalization>();
  ASSERT_NE(l, nullptr);
  // The reference has to point at the copy's own text, not at the template's, or the table load
  // would change the wrong object.
  EXPECT_EQ(l->label.get(), copy.getComponent<engine::ui::Text>());
  EXPECT_EQ(shown(*l), "Sign in");
}

TEST(LoadingCircle, TurnsBackwardsAboutItsForwardAxisAndBreathes) {
  // Ten frames of 0.05 s make 0.5 s. At 200 degrees per second the circle turns back by 100
  // degrees, which reads as 260 because Euler angles are compared in the positive range. The fill
  // follows the sine of the world's time, about 0.74 at 0.5 s.
  engine::World world(std::make_unique<engine::SteppedClock>(0.05));
  engine::Object& o = world.createObject("Circle");
  auto& image = o.addComponent<engine::ui::Image>();
  o.addComponent<LoadingCircle>().CircleImage = &image;
  world.runFrames(10);
  const double t = world.time().time();
  EXPECT_NEAR(o.transform().localEulerAngles().z, 360.0f - 200.0f * 0.5f, 1e-2f);
  EXPECT_NEAR(image.fillAmount(), 0.5f + 0.5f * static_cast<float>(std::sin(t)), 1e-5f);
}

}  // namespace
