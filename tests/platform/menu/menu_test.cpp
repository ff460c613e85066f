// The platform menu made from its resource ("ZarvexResources/ZarvexUI_Coned"): the open and close
// animation and the input modes, the viewer choice, the sign-in form against the reference
// service, Back from each view, the links and the usage events of the form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "content/platform/platform_menu_resource.h"
#include "engine/frame_renderer.h"
#include "engine/gui/gui.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/text.h"
#include "interaction/interaction_resources.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "interaction/vr_input_module.h"
#include "platform/menu/platform_menu_hooks.h"
#include "platform/menu/text_localization.h"
#include "platform/menu/znui_base.h"
#include "platform/menu/znui_settings.h"
#include "platform/menu/znui_user_panel.h"
#include "platform/startup_ads_initializer.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_events.h"
#include "platform/zarvex_localization.h"
#include "tests/platform/menu/support/service_world.h"
#include "vr/zarvex_controller.h"

namespace menu_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The start-up's ads initializer, done at once.
class InstantAds final : public engine::ComponentBase<InstantAds>, public StartupAdsInitializer {
 public:
  // Reports full progress within the call, so the start-up has no ads to wait for and can go on to
  // the next scene.
  void InitializeAds() override { ZarvexAPI::Instance->OnInitializationProgressEvent(1.0f); }
};

// Starts the GUI overlay's pass each frame, as the renderer does.
class GuiPasses final : public engine::FrameRenderer {
 public:
  // Keeps only a reference, so the Gui must outlive every frame rendered through this object.
  explicit GuiPasses(engine::gui::Gui& gui) : gui_(gui) {}
  void render(engine::World&) override {}
  void beginGui(engine::World& world) override { gui_.beginFrame(world); }

 private:
  engine::gui::Gui& gui_;
};

class MenuTest : public ServiceWorldTest {
 protected:
  void SetUp() override {
    ServiceWorldTest::SetUp();
    ZarvexController::distanceBetweenLens = 0.0f;
  }
  void TearDown() override {
    progress_.disconnect();
    if (world) {
      world->services().detach<engine::gui::Gui>();
      world->setRenderer(nullptr);
    }
    ServiceWorldTest::TearDown();
    ZarvexController::distanceBetweenLens = 0.0f;
  }

  // The client's start scene (its start-up done at once), then a scene with the rig's menu
  // controller and the menu copied from its resource, as the rig's platform-menu hook makes it.
  void openMenu(engine::DeviceProfile profile = {}, const std::string& baseUrl = {},
                bool waitForTexts = true) {
    makeWorld(profile, baseUrl);
    registerInteractionResources(*world);
    content::registerPlatformMenuResource(*world);
    engine::SceneList scenes;
    scenes.add("start", [this](engine::World& w) {
      engine::Object& root = w.createObject("ZarvexAPI");
      api_ = &root.addComponent<ZarvexAPI>();
      api_->ClientID = clientId;
      api_->clientSecret = secret;
      events_ = &root.addComponent<ZarvexAPIEvents>();
      events_->MaxEventBatchSize = 1000;
      events_->EventBatchSendRate = 1000.0f;
      w.createObject("Ads").addComponent<InstantAds>();
    });
    scenes.add("menu", [this](engine::World& w) {
      controller_ = &w.createObject("Rig").addComponent<VR_canvasUIcontroller>();
      menuObject_ = findOrCreatePlatformMenu(w);
    });
    world->setScenes(std::move(scenes));
    progress_ = ZarvexAPI::InitializationProgressEvent.connect([](const auto&) {});
    ASSERT_TRUE(world->openScene(0));
    ASSERT_TRUE(runUntil([&] { return world->activeSceneIndex() == 1; }));
    ASSERT_NE(menuObject_, nullptr);
    world->runFrame();
    menu_ = menuObject_->getComponent<ZNUIBase>();
    panel_ = menuObject_->getComponent<ZNUIUserPanel>();
    ASSERT_NE(menu_, nullptr);
    ASSERT_NE(panel_, nullptr);
    // The table is there once the localization request is answered.
    if (waitForTexts) {
      ASSERT_TRUE(runUntil([] { return ZarvexLocalization::Exists("login_title"); }));
    }
  }
  void openPanel() {
    menu_->UIPanelAction();
    world->runFrames(menu_->AnimationFrames + 1);
    ASSERT_TRUE(menu_->FreemiumRoot->activeSelf());
  }
  engine::Object& find(const std::string& path) const {
    engine::Transform* t = menuObject_->transform().findPath(path);
    EXPECT_NE(t, nullptr) << path;
    return t->object();
  }
  static std::string labelText(engine::Object& o) {
    return o.getComponent<engine::ui::Text>()->text();
  }
  bool active(const engine::Ref<engine::Object>& o) const { return o && o->activeSelf(); }
  engine::Object* eventSystem() const { return &controller_->sceneEventSystem->object(); }
  bool touchMode() const {
    return eventSystem()->getComponent<engine::ui::StandardInputModule>()->enabled() &&
           !eventSystem()->getComponent<VRInputModule>()->enabled();
  }
  void type(engine::ui::InputField& field, const std::string& text) {
    field.activateInputField();
    field.setText(text);
    field.deactivateInputField();
  }
  void enterCredentials(const std::string& email, const std::string& password) {
    panel_->OnLoginButtonClick();
    type(*panel_->EmailInputField, email);
    type(*panel_->PasswordInputField, password);
  }
  std::size_t signinRequests() const {
    std::size_t n = 0;
    for (const auto& r : service_->receivedRequests())
      if (r.target.starts_with("/v3/users/signin/device")) ++n;
    return n;
  }
  void install() {
    api_->startRoutine(api_->Install(false));
    ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:Install: Success"); }));
  }
  // The Registration events' third parameters, in order.
  std::vector<std::string> registrationEvents() const {
    std::vector<std::string> out;
    for (const auto& e : ZarvexAPIEvents::Instance->EventBatchList)
      if (e.eventType == EventType::Registration)
        out.push_back(e.param[0].value_or("") + "/" + e.param[1].value_or("") + "/" +
                      e.param[2].value_or(""));
    return out;
  }

  Notification<const InitializationProgressEventArgs&>::Connection progress_;
  // The pointers from here on are borrowed: the world owns the objects, the scene builders and
  // openMenu fill them in, and they are good only while those objects live.
  ZarvexAPI* api_ = nullptr;
  ZarvexAPIEvents* events_ = nullptr;
  VR_canvasUIcontroller* controller_ = nullptr;
  engine::Object* menuObject_ = nullptr;
  ZNUIBase* menu_ = nullptr;
  ZNUIUserPanel* panel_ = nullptr;
};

TEST_F(MenuTest, OpeningAndClosingRunTheAnimationStepsBothWaysAndSwitchTheInput) {
  openMenu();
  // The step numbers below, 10, 19 and 29, hold only for an animation of 30 frames.
  ASSERT_EQ(menu_->AnimationFrames, 30);
  EXPECT_FALSE(active(menu_->FreemiumRoot));
  EXPECT_FALSE(touchMode()) << "gaze while closed";
  engine::ui::CanvasGroup& panel = *menu_->alphaPanel;
  auto expectStep = [&](int k) {
    // The backdrop fades in over all the steps, the panel only after step 10. At k = 20 the value
    // is 10/19, about 0.53, so the panel's scale is about 1.14 while the backdrop's alpha is 0.75
    // * 20/29, about 0.52. At k = 29 they reach 1, 1.0 and 0.75.
    const float value = engine::clamp01((static_cast<float>(k) - 10.0f) / 19.0f);
    EXPECT_NEAR(menu_->mainUIgo->color.a, 0.75f * static_cast<float>(k) / 29.0f, 1e-5f) << k;
    EXPECT_NEAR(engine::ui::groupAlpha(panel.object()), value, 1e-5f) << k;
    EXPECT_NEAR(panel.transform().localScale().x, 1.3f - 0.3f * value, 1e-5f) << k;
  };

  menu_->UIPanelAction();
  EXPECT_TRUE(active(menu_->FreemiumRoot));
  EXPECT_TRUE(touchMode()) << "touch while open";
  for (int k = 0; k < 30; ++k) {
    // Checked before the frame runs: step 0 is already applied by the call that opens the menu,
    // and each frame then adds one step.
    expectStep(k);
    if (k <= 10) {
      // Exactly zero, not just near it: the clamp has to hold the panel fully invisible through
      // step 10.
      EXPECT_EQ(engine::ui::groupAlpha(panel.object()), 0.0f) << k;
    }
    world->runFrame();
  }
  EXPECT_EQ(engine::ui::groupAlpha(panel.object()), 1.0f);
  EXPECT_TRUE(log_.contains("ZNUIBase:_UIPanelAction"));

  menu_->CloseUIPanel();
  // The same steps in reverse, starting at 29 within the closing call. The root must stay active
  // through step 0, or the end of the fade would be cut off; the frame after that step switches it
  // off.
  for (int k = 29; k >= 0; --k) {
    expectStep(k);
    EXPECT_TRUE(active(menu_->FreemiumRoot)) << k;
    world->runFrame();
  }
  EXPECT_FALSE(active(menu_->FreemiumRoot)) << "deactivated after the step k = 0";
  EXPECT_FALSE(touchMode()) << "gaze after closing";
}

TEST_F(MenuTest, TheClosedMenuDrawsItsButtonWhichOpensTheClubPanel) {
  openMenu();
  engine::gui::Gui gui;
  GuiPasses passes(gui);
  // Attached only now, since openMenu makes the world these belong to. From the next frame on, the
  // overlay gets its pass and can draw the button.
  world->services().attach(gui);
  world->setRenderer(&passes);
  world->runFrame();
  EXPECT_FALSE(menu_->isOpened);
  const engine::gui::Rect button =
      ZNUIBase::setupButtonRect(static_cast<float>(world->device().screenWidth()),
                                static_cast<float>(world->device().screenHeight()));
  // Input counts from the bottom of the screen, the overlay from the top.
  const glm::vec2 centre{button.center().x,
                         static_cast<float>(world->device().screenHeight()) - button.center().y};
  // Press and release fall in different frames, so the overlay sees the finger down on the button
  // before it sees it lifted. The two frames afterwards let the click take effect.
  world->input().scriptedSource()->touchDown(0, centre);
  world->runFrame();
  world->input().scriptedSource()->touchUp(0);
  world->runFrames(2);
  EXPECT_TRUE(menu_->isOpened);
  EXPECT_TRUE(active(menu_->FreemiumRoot));
  EXPECT_TRUE(active(panel_->BackButton));
}

TEST_F(MenuTest, TheTabsShowOnePanelAtATimeAndTheVersionNamesTheApp) {
  openMenu();
  openPanel();
  EXPECT_TRUE(active(menu_->ZarvexClubPanel));
  EXPECT_FALSE(active(menu_->SettingsPanel));
  menu_->OnSettinsToggleClick();
  EXPECT_TRUE(active(menu_->SettingsPanel));
  EXPECT_FALSE(active(menu_->ZarvexClubPanel));
  menu_->OnZarvexClubToggleClick();
  EXPECT_TRUE(active(menu_->ZarvexClubPanel));
  EXPECT_FALSE(active(menu_->SettingsPanel));
  // Product name and version are joined by a bare "v", without a space in between.
  EXPECT_EQ(menu_->AppVersionText->text(), "Zarvex VRv1.0");
  EXPECT_EQ(labelText(find("FreemiumRoot/Panel/ClubTab/Text")), "Zarvex Club");
}

TEST_F(MenuTest, NextDisplayModeStepsThroughTheViewersWrapsAndStoresTheDistance) {
  openMenu();
  openPanel();
  menu_->OnSettinsToggleClick();
  ZNUISettings& settings = *menu_->SettingsPanel->getComponent<ZNUISettings>();
  ASSERT_EQ(settings.displayModes.size(), 4u);
  EXPECT_EQ(settings.currentDisplayMode, 0);
  EXPECT_TRUE(active(settings.displayModes[0].button));
  // The distances after each press, starting from viewer 0. The fourth press wraps round to viewer
  // 0, whose distance is 0.
  const std::vector<float> expected{55.0f, 56.0f, 60.0f, 0.0f};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    settings.NextDisplayMode();
    EXPECT_EQ(ZarvexController::distanceBetweenLens, expected[i]);
    // The fallback of -1 tells a stored 0 from a key that was never written, which matters on the
    // last press.
    EXPECT_EQ(world->prefs()->getFloat("ZRV_lensDistance", -1.0f), expected[i]);
    // After press i the viewer is (i + 1) % 4: 1, 2, 3, then 0 again.
    const std::size_t shown = (i + 1) % 4;
    EXPECT_EQ(settings.currentDisplayMode, static_cast<int>(shown));
    for (std::size_t m = 0; m < 4; ++m)
      EXPECT_EQ(active(settings.displayModes[m].button), m == shown) << i << " " << m;
  }
}

TEST_F(MenuTest, AViewerMatchesByWholeMillimetres) {
  openMenu();
  engine::Object& holder = world->createObject("Settings");
  // A separate component with its own two viewers, so the distances can have fractions whatever
  // the menu's resource offers.
  auto& settings = holder.addComponent<ZNUISettings>();
  engine::Object& a = holder.addChild("A");
  engine::Object& b = holder.addChild("B");
  settings.displayModes = {{"A", a, 63.2f}, {"B", b, 58.0f}};
  // Starts on B, so ending on A can only come from the match.
  settings.currentDisplayMode = 1;
  // 63.7 and 63.2 both cut down to 63 and so match. Rounding would give 64 and 63 and find
  // nothing.
  ZarvexController::distanceBetweenLens = 63.7f;
  settings.UpdateUI();
  EXPECT_EQ(settings.currentDisplayMode, 0);
  EXPECT_TRUE(a.activeSelf());
  EXPECT_FALSE(b.activeSelf());
  ZarvexController::distanceBetweenLens = 70.0f;
  settings.UpdateUI();
  EXPECT_EQ(settings.currentDisplayMode, 0) << "no match keeps the choice";
  // The index stays, yet the button goes: visibility follows the match itself, not the viewer that
  // is kept.
  EXPECT_FALSE(a.activeSelf());
}

struct InputCase {
  const char* name;
  const char* email;
  const char* password;
};

class UnacceptableInput : public MenuTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(UnacceptableInput, ShowsTheHintUntilTheNextEditAndSendsNothing) {
  openMenu();
  openPanel();
  enterCredentials(GetParam().email, GetParam().password);
  panel_->OnSendCredentialsButtonClick();
  // Checked straight after the click: the refusal happens within the call and the entry view stays
  // open.
  EXPECT_TRUE(active(panel_->LoginInputError));
  EXPECT_TRUE(active(panel_->LoginPanelStart));
  EXPECT_FALSE(panel_->loginProcessing);
  EXPECT_TRUE(log_.contains("Email or password is empty or invalid"));
  // A request sent by mistake would need some frames to arrive, so the count means something only
  // after this wait.
  runFrames(30);
  EXPECT_EQ(signinRequests(), 0u);
  panel_->EmailInputField->activateInputField();
  // Inserted like a keystroke, so it raises the edit that takes the hint away.
  panel_->EmailInputField->insertText("x");
  EXPECT_FALSE(active(panel_->LoginInputError)) << "an edit hides the hint";
}

// The second case tells characters from bytes: "é" takes two bytes in UTF-8, so the password has
// six bytes but five characters and must be refused like the first. The last case has an @ but no
// dot in its domain.
INSTANTIATE_TEST_SUITE_P(
    Menu, UnacceptableInput,
    ::testing::Values(InputCase{"FiveCharacterPassword", "ann@mail.example", "abcde"},
                      InputCase{"SixBytesButFiveCharacters", "ann@mail.example", "abc\xc3\xa9\x64"},
                      InputCase{"EmptyPassword", "ann@mail.example", ""},
                      InputCase{"EmptyEmail", "", "long-enough"},
                      InputCase{"NoDomainDot", "ann@mail", "long-enough"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, UserNotConfirmedShowsItsTextInTheErrorView) {
  openMenu();
  install();
  // Registered but deliberately never confirmed. The confirmation code is the sign that the
  // service has created the account, so the sign-in below meets an unconfirmed user and not an
  // unknown one.
  api_->startRoutine(api_->RegisterUser("bo@mail.example"));
  ASSERT_TRUE(runUntil([&] { return service_->lastConfirmationCode().has_value(); }));
  openPanel();
  enterCredentials("bo@mail.example", "long-enough");
  panel_->OnSendCredentialsButtonClick();
  EXPECT_TRUE(log_.contains("Valid email and password input"));
  // The waiting view is up before any frame runs, so a second tap cannot slip in between the click
  // and the request.
  EXPECT_TRUE(panel_->loginProcessing);
  EXPECT_TRUE(active(panel_->LoginPanelWait));
  EXPECT_FALSE(active(panel_->LoginPanelStart));
  panel_->OnLoginBackgroundClick();
  EXPECT_TRUE(active(panel_->LoginPanel)) << "a tap outside is ignored while signing in";
  ASSERT_TRUE(runUntil([&] { return !panel_->loginProcessing; }));
  EXPECT_TRUE(active(panel_->LoginPanelError));
  EXPECT_FALSE(active(panel_->LoginPanelWait));
  EXPECT_EQ(labelText(*panel_->LoginPanelErrorMessageText),
            "Your account is not confirmed yet.\nPlease follow the link in the e-mail we sent "
            "you.");
}

TEST_F(MenuTest, ATransportFailureShowsItsOwnMessage) {
  // Nothing is expected to listen on port 1 of the local machine, so the connection itself fails
  // and no answer of the service is involved. For the same reason the texts are not waited for.
  openMenu({}, "https://127.0.0.1:1", false);
  openPanel();
  enterCredentials("ann@mail.example", "long-enough");
  panel_->OnSendCredentialsButtonClick();
  ASSERT_TRUE(runUntil([&] { return !panel_->loginProcessing; }));
  EXPECT_TRUE(active(panel_->LoginPanelError));
  const std::string prefix = "ZarvexAPI:Error processing /v3/users/signin/device:";
  std::string message;
  for (const auto& line : log_.lines())
    if (line.starts_with(prefix)) message = line.substr(prefix.size());
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(labelText(*panel_->LoginPanelErrorMessageText), message);
}

TEST_F(MenuTest, ASuccessfulSignInHidesTheFormAndTheNameLabelShowsTheUserName) {
  openMenu();
  install();
  const std::string email = "ann@mail.example";
  api_->startRoutine(api_->RegisterUser(email));
  ASSERT_TRUE(runUntil([&] { return service_->lastConfirmationCode().has_value(); }));
  api_->startRoutine(api_->RegisterUserConfirm(email, *service_->lastConfirmationCode()));
  // The confirmation's result is read from the log, where the client writes the address for
  // setting the password; the user's id is a part of it.
  const std::string marker = "ZarvexAPI:" + address_.url + "/v3/users/";
  std::string location;
  ASSERT_TRUE(runUntil([&] {
    for (const auto& line : log_.lines())
      if (line.starts_with(marker)) location = line;
    return !location.empty();
  }));
  std::smatch guid;
  // The group takes everything up to the next slash, which is the id between "users/" and
  // "/setPassword".
  ASSERT_TRUE(std::regex_search(location, guid, std::regex("/v3/users/([^/]+)/setPassword")));
  api_->startRoutine(api_->UserSetPassword(guid[1].str(), "long-enough"));
  // Status 200 has to be in first, or the sign-in could reach the service before the password is
  // set and fail.
  ASSERT_TRUE(runUntil([&] {
    return log_.contains("ZarvexAPI:/v3/users/" + guid[1].str() + "/setPassword:Status Code:200");
  }));

  // Forgotten, so the sign-in is what writes it again.
  ASSERT_TRUE(world->prefs()->deleteKey("UserName"));
  openPanel();
  engine::Object& name = find("FreemiumRoot/Panel/ZarvexClubPanel/UserName");
  // Empty because the stored name was just deleted; a later text therefore comes from the sign-in.
  EXPECT_EQ(labelText(name), "");
  enterCredentials(email, "long-enough");
  panel_->OnSendCredentialsButtonClick();
  ASSERT_TRUE(runUntil([&] { return !panel_->loginProcessing; }));
  EXPECT_TRUE(log_.contains("ZarvexAPI:SigninDevice: Success"));
  EXPECT_FALSE(active(panel_->LoginPanel));
  EXPECT_TRUE(active(panel_->BackButton));
  ASSERT_TRUE(world->prefs()->hasKey("UserName"));
  // The label takes the name when it is shown again (tab or menu opened anew).
  menu_->OnSettinsToggleClick();
  menu_->OnZarvexClubToggleClick();
  // The account has no names at the reference service: "{first} {last}" is a single space.
  EXPECT_EQ(api_->UserName(), " ");
  // Compared with the client's own value: a lone space is easy to mistake for the empty label seen
  // before the sign-in.
  EXPECT_EQ(labelText(name), api_->UserName());
}

TEST_F(MenuTest, BackLeavesEachViewTheWayItShould) {
  openMenu();
  openPanel();
  // Entry view: the form goes.
  panel_->OnLoginButtonClick();
  panel_->OnBackButtonClick();
  EXPECT_FALSE(active(panel_->LoginPanel));
  // Error view: back to the entry view.
  panel_->OnLoginButtonClick();
  // The failure handler is called directly, so the error view appears without a request or an
  // answer.
  panel_->OnSigninDeviceFail("UserOrPasswordNotFound", std::nullopt);
  EXPECT_EQ(labelText(*panel_->LoginPanelErrorMessageText), "Wrong e-mail or password.");
  panel_->OnBackButtonClick();
  EXPECT_TRUE(active(panel_->LoginPanel));
  EXPECT_TRUE(active(panel_->LoginPanelStart));
  EXPECT_FALSE(active(panel_->LoginPanelError));
  EXPECT_FALSE(active(panel_->LoginPanelWait));
  // Waiting view: nothing but the click is noted.
  panel_->LoginPanelStart->setActive(false);
  // The waiting view is set up by hand, so no running request can end it while Back is tried.
  panel_->LoginPanelWait->setActive(true);
  panel_->OnBackButtonClick();
  EXPECT_TRUE(active(panel_->LoginPanelWait));
  EXPECT_TRUE(active(panel_->LoginPanel));
  // No form: the menu closes.
  panel_->LoginPanel->setActive(false);
  panel_->OnBackButtonClick();
  world->runFrames(menu_->AnimationFrames + 1);
  EXPECT_FALSE(active(menu_->FreemiumRoot));
  // Four clicks on Back leave a single Back event. The one from the entry view is not it, since
  // that would stand between the two Login events.
  EXPECT_THAT(
      registrationEvents(),
      ::testing::ElementsAre("Button/Click/Login", "Button/Click/Login", "Button/Click/Back"));
}

TEST_F(MenuTest, AnUnknownFailureShowsTheGeneralMessage) {
  // The mapping is static and needs no open menu. A code it knows becomes part of the key, while
  // an unknown or empty one falls back to the general key, so the user never sees a raw code.
  EXPECT_EQ(ZNUIUserPanel::GetSigninErrorLocalizationKey("InvalidFormatEmail"),
            "fail_message_sys_InvalidFormatEmail");
  EXPECT_EQ(ZNUIUserPanel::GetSigninErrorLocalizationKey("DeviceTokenMismatch"),
            "start_error_http");
  EXPECT_EQ(ZNUIUserPanel::GetSigninErrorLocalizationKey(""), "start_error_http");
}

TEST_F(MenuTest, TheFormsEntriesAreCountedByFieldNameAndThePasswordStaysMaskedAndUnlogged) {
  openMenu();
  openPanel();
  // Distinctive enough that finding it in any log line could not be a coincidence.
  const std::string password = "s3cret-Passw0rd";
  enterCredentials("ann@mail.example", password);
  // One asterisk for each character; the password is plain ASCII, so its byte count is the same
  // number.
  EXPECT_EQ(panel_->PasswordInputField->displayedText(), std::string(password.size(), '*'));
  // The events name the field that was filled in and carry nothing of what was typed.
  EXPECT_THAT(registrationEvents(), ::testing::ElementsAre("Button/Click/Login", "Form/Enter/Email",
                                                           "Form/Enter/Password"));
  // The sign-in is sent and awaited before the search, so the lines logged for the request and its
  // answer are searched too.
  panel_->OnSendCredentialsButtonClick();
  ASSERT_TRUE(runUntil([&] { return !panel_->loginProcessing; }));
  for (const auto& line : log_.lines()) EXPECT_THAT(line, Not(HasSubstr(password)));
  for (const auto& e : ZarvexAPIEvents::Instance->EventBatchList)
    for (const auto& p : e.param) EXPECT_NE(p.value_or(""), password);
}

TEST_F(MenuTest, TheLinksOpenTheRegistrationPageAndAnEncodedSupportMail) {
  engine::DeviceProfile profile;
  // The device details hold characters that mean something in a mail link: "&" and "=" would start
  // another field, and a line break could begin another header line.
  profile.deviceModel = "Pixel 7&body=x";
  profile.operatingSystem = "Android 13\r\nBcc: all@example";
  profile.productName = "Zarvex VR";
  openMenu(profile);
  openPanel();
  panel_->OnRegisterLinkClick();
  panel_->OnSupportButtonLinkClick();
  const auto& urls = world->device().openedUrls();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], "https://club.zarvex.example/register");
  // Inserted values are encoded in full: space as %20, "&" as %26, "=" as %3D, the line break as
  // %0D%0A, ":" as %3A and "@" as %40. The fixed labels and the line feeds between them stay as
  // they are.
  EXPECT_EQ(
      urls[1],
      "mailto:support@zarvex.example?subject=Troubleshooting&body=Application: Zarvex%20VR\n"
      "Device: Pixel%207%26body%3Dx\nOperating System: Android%2013%0D%0ABcc%3A%20all%40example"
      "\nPlease%20describe%20your%20issue%20here:");
  // Only the registration link is counted here; opening the support mail adds no Registration
  // event.
  EXPECT_THAT(registrationEvents(), ::testing::ElementsAre("Button/Click/Register"));
}

}  // namespace
}  // namespace menu_test
