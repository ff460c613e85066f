/*
 * Builds the platform menu in code as a template object and registers it as a resource of a world,
 * together with the menu's hooks. The screen height is turned into a canvas scale first; then the
 * root gets its two controlling components, ZNUIBase and ZNUIUserPanel, and both are passed down
 * to the builders of the club, sign-in and settings panels. Each builder makes its elements,
 * stores the ones the components work with in their public fields, and binds the buttons to their
 * handlers. What the menu does when used is thus decided in those components; here are only the
 * tree, its wiring and which parts start out hidden.
 */
#include "content/platform/platform_menu_resource.h"

#include <string>
#include <utility>

#include "content/platform/menu_field_binding.h"
#include "content/platform/platform_pictures.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/input_field.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "interaction/ui_controls.h"
#include "platform/menu/loading_circle.h"
#include "platform/menu/platform_menu_hooks.h"
#include "platform/menu/text_localization.h"
#include "platform/menu/znui_api_grab.h"
#include "platform/menu/znui_base.h"
#include "platform/menu/znui_settings.h"
#include "platform/menu/znui_user_panel.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;

constexpr Color kPanelColour{0.1f, 0.12f, 0.17f, 0.97f};
constexpr Color kFormColour{0.14f, 0.16f, 0.22f, 1.0f};
constexpr Color kFieldColour{0.95f, 0.95f, 0.97f, 1.0f};
constexpr Color kLight{0.93f, 0.94f, 0.96f, 1.0f};
constexpr Color kHint{1.0f, 0.45f, 0.4f, 1.0f};
constexpr Color kPlaceholder{0.5f, 0.5f, 0.55f, 1.0f};

// A label whose scene text is its key.
engine::ui::Text& localizedLabel(Object& parent, std::string name, Vec2 position, Vec2 size,
                                 std::string key, int fontSize, Color colour = kLight) {
  engine::ui::Text& text =
      makeLabel(parent, std::move(name), position, size, std::move(key), fontSize);
  text.color = colour;
  text.object().addComponent<TextLocalization>();
  return text;
}

// A button whose caption is a localized label, bound to a handler of `target`.
template <class T>
engine::ui::Button& localizedButton(Object& parent, std::string name, Vec2 position, Vec2 size,
                                    std::string key, T& target, void (T::*handler)()) {
  // The key goes in as the caption, and the localization component is put on the caption's own
  // object, the button's child named "Text". If no such child is found, the button still works but
  // goes on showing the bare key.
  engine::ui::Button& button = makeButton(parent, std::move(name), position, size, std::move(key));
  if (engine::Transform* caption = button.transform().find("Text"))
    caption->object().addComponent<TextLocalization>();
  button.onClick.addPersistentListener(target, handler);
  return button;
}

// Makes the field on the object of its background image, with two labels as children: one for the
// typed text, one for the placeholder. The binding sits on the same object and passes the field's
// events to `panel`, so the panel never has to know which field an edit came from except by
// `fieldName`.
engine::ui::InputField& inputField(Object& parent, std::string name, Vec2 position, Vec2 size,
                                   std::string placeholderKey, engine::ui::ContentType type,
                                   ZNUIUserPanel& panel, std::string fieldName) {
  engine::ui::Image& face = makeImage(parent, std::move(name), position, size, kFieldColour);
  Object& o = face.object();
  auto& field = o.addComponent<engine::ui::InputField>();
  field.targetGraphic = &face;
  field.contentType = type;
  // Both labels are 24 units narrower than the field, a margin of 12 on each side, and their font
  // is half its height: a field of 480 x 56 gets labels 456 wide in size 28.
  const Vec2 inner{size.x - 24.0f, size.y};
  // A plain label, not a localized one: it shows what the user types, which is no key to look up.
  engine::ui::Text& text =
      makeLabel(o, "Text", Vec2(0.0f), inner, "", static_cast<int>(size.y * 0.5f));
  text.alignment = engine::gui::TextAnchor::MiddleLeft;
  field.textComponent = &text;
  engine::ui::Text& placeholder =
      localizedLabel(o, "Placeholder", Vec2(0.0f), inner, std::move(placeholderKey),
                     static_cast<int>(size.y * 0.5f), kPlaceholder);
  placeholder.alignment = engine::gui::TextAnchor::MiddleLeft;
  // The placeholder lies over the field's face, so it must let pointer hits through to the image
  // that the field reacts with.
  placeholder.raycastTarget = false;
  field.placeholder = &placeholder;
  auto& binding = o.addComponent<MenuFieldBinding>();
  binding.panel = &panel;
  binding.fieldName = std::move(fieldName);
  field.onValueChanged.addPersistentListener(binding, &MenuFieldBinding::OnEdited);
  field.onEndEdit.addPersistentListener(binding, &MenuFieldBinding::OnEnded);
  return field;
}

std::shared_ptr<engine::render::Texture2D> picture(const engine::render::CpuTexture& pixels) {
  return engine::render::Texture2D::fromPixels(pixels);
}

// Makes the sign-in form as three groups of the same size in the same place: start, wait and
// error. They are meant to be shown one at a time, and `panel` gets each group's object to switch
// between them.
void buildLoginPanel(Object& club, Vec2 size, ZNUIUserPanel& panel) {
  Object& login = makeElement(club, "LoginPanel", Vec2(0.0f), size);
  panel.LoginPanel = login;
  // Made before the three groups so that it lies behind them; it is a button over the whole form
  // and so takes the clicks that hit none of the controls.
  engine::ui::Image& background = makeImage(login, "Background", Vec2(0.0f), size, kFormColour);
  background.object().addComponent<engine::ui::Button>().onClick.addPersistentListener(
      panel, &ZNUIUserPanel::OnLoginBackgroundClick);

  Object& start = makeElement(login, "LoginPanelStart", Vec2(0.0f), size);
  panel.LoginPanelStart = start;
  localizedLabel(start, "Title", {0.0f, 160.0f}, {600.0f, 50.0f}, "login_title", 32);
  panel.EmailInputField =
      &inputField(start, "EmailInputField", {0.0f, 80.0f}, {480.0f, 56.0f},
                  "login_email_placeholder", engine::ui::ContentType::Standard, panel, "Email");
  panel.PasswordInputField = &inputField(start, "PasswordInputField", {0.0f, 5.0f}, {480.0f, 56.0f},
                                         "login_password_placeholder",
                                         engine::ui::ContentType::Password, panel, "Password");
  engine::ui::Text& hint = localizedLabel(start, "LoginInputError", {0.0f, -55.0f}, {600.0f, 44.0f},
                                          "login_input_error", 20, kHint);
  panel.LoginInputError = hint.object();
  localizedButton(start, "SendButton", {0.0f, -115.0f}, {320.0f, 56.0f}, "login_send_button", panel,
                  &ZNUIUserPanel::OnSendCredentialsButtonClick);

  Object& wait = makeElement(login, "LoginPanelWait", Vec2(0.0f), size);
  panel.LoginPanelWait = wait;
  localizedLabel(wait, "Text", {0.0f, 90.0f}, {600.0f, 50.0f}, "login_wait", 30);
  engine::ui::Image& circle =
      makeImage(wait, "LoadingCircle", {0.0f, -20.0f}, {120.0f, 120.0f}, kLight);
  circle.sprite = engine::ui::Sprite{picture(ringPicture(128, kLight))};
  // A radial fill draws the ring only as far round as the image's fill amount says, which lets
  // LoadingCircle, given this image, show it as a turning arc.
  circle.type = engine::ui::ImageType::Filled;
  circle.fillMethod = engine::ui::FillMethod::Radial360;
  circle.raycastTarget = false;
  circle.object().addComponent<LoadingCircle>().CircleImage = &circle;

  Object& error = makeElement(login, "LoginPanelError", Vec2(0.0f), size);
  panel.LoginPanelError = error;
  localizedLabel(error, "Title", {0.0f, 150.0f}, {600.0f, 50.0f}, "login_error_title", 32);
  engine::ui::Text& message = localizedLabel(error, "LoginPanelErrorMessageText", {0.0f, 20.0f},
                                             {620.0f, 180.0f}, "start_error_http", 24);
  panel.LoginPanelErrorMessageText = message.object();

  // Hidden only now that everything is built and stored. The start group keeps its own active
  // flag, so switching on the login panel alone brings up the form, without the input hint.
  wait.setActive(false);
  error.setActive(false);
  hint.object().setActive(false);
  login.setActive(false);
}

void buildClubPanel(Object& parent, ZNUIBase& menu, ZNUIUserPanel& panel,
                    const MenuSettings& settings) {
  // Leaves room for the row of tabs: with the default 760 x 520 panel this is 720 x 410, and
  // centred 35 below the middle it reaches up to 170, while the tabs begin at 200.
  const Vec2 size{settings.panelWidth - 40.0f, settings.panelHeight - 110.0f};
  Object& club = makeElement(parent, "ZarvexClubPanel", {0.0f, -35.0f}, size);
  menu.ZarvexClubPanel = club;
  localizedLabel(club, "Title", {0.0f, 175.0f}, {600.0f, 44.0f}, "club_title", 30);
  // The user's name is no key, so this label has no localization; it starts empty and is handed to
  // ZNUIApiGrab.
  engine::ui::Text& name = makeLabel(club, "UserName", {0.0f, 135.0f}, {600.0f, 34.0f}, "", 24);
  name.color = kLight;
  name.object().addComponent<ZNUIApiGrab>().txt = &name;
  localizedLabel(club, "Description", {0.0f, 80.0f}, {660.0f, 64.0f}, "club_description", 20);
  localizedButton(club, "LoginButton", {0.0f, 5.0f}, {320.0f, 56.0f}, "club_login_button", panel,
                  &ZNUIUserPanel::OnLoginButtonClick);
  localizedButton(club, "RegisterLink", {0.0f, -65.0f}, {320.0f, 48.0f}, "club_register_link",
                  panel, &ZNUIUserPanel::OnRegisterLinkClick);
  localizedButton(club, "SupportButton", {0.0f, -125.0f}, {320.0f, 48.0f}, "club_support_button",
                  panel, &ZNUIUserPanel::OnSupportButtonLinkClick);
  buildLoginPanel(club, size, panel);
  // Made after the login panel, which covers the whole club panel, so that the button stays on top
  // and can be reached from both. With a size of 720 x 410 its centre is at (-270, -175), just
  // inside the lower left corner.
  engine::ui::Button& back = localizedButton(
      club, "BackButton", {-size.x * 0.5f + 90.0f, -size.y * 0.5f + 30.0f}, {160.0f, 44.0f},
      "club_back_button", panel, &ZNUIUserPanel::OnBackButtonClick);
  panel.BackButton = back.object();
}

void buildSettingsPanel(Object& parent, ZNUIBase& menu, const MenuSettings& settings) {
  const Vec2 size{settings.panelWidth - 40.0f, settings.panelHeight - 110.0f};
  Object& panel = makeElement(parent, "SettingsPanel", {0.0f, -35.0f}, size);
  menu.SettingsPanel = panel;
  auto& viewers = panel.addComponent<ZNUISettings>();
  localizedLabel(panel, "Title", {0.0f, 175.0f}, {600.0f, 44.0f}, "settings_title", 30);
  localizedLabel(panel, "ViewerLabel", {0.0f, 100.0f}, {600.0f, 40.0f}, "settings_viewer_label",
                 24);
  int i = 0;
  // The viewers' labels all share one spot, so just one should be active at a time; that choice is
  // left to ZNUISettings. Each label is stored with its name and lens distance in the order of the
  // settings, and the names are shown as they are, not looked up as keys.
  for (const ViewerChoice& viewer : settings.viewers) {
    engine::ui::Text& label = makeLabel(panel, "Viewer_" + std::to_string(i++), {0.0f, 40.0f},
                                        {600.0f, 50.0f}, viewer.name, 32);
    label.color = kLight;
    viewers.displayModes.push_back({viewer.name, label.object(), viewer.distanceBetweenLens});
  }
  localizedButton(panel, "NextViewer", {0.0f, -60.0f}, {320.0f, 56.0f}, "settings_next_viewer",
                  viewers, &ZNUISettings::NextDisplayMode);
  // The club panel is left active, so it is the one of the two that the template starts with.
  panel.setActive(false);
}

}  // namespace

// Builds the whole menu and returns its root, which owns the tree; the pointers stored in the
// components point into that same tree. `canvasScale` is the number of screen pixels to one layout
// unit.
std::shared_ptr<Object> makePlatformMenuTemplate(const MenuSettings& settings, float canvasScale) {
  std::shared_ptr<Object> root(Object::makeTemplate("ZarvexUI_Coned"));
  auto& menu = root->addComponent<ZNUIBase>();
  auto& panel = root->addComponent<ZNUIUserPanel>();
  menu.AnimationFrames = settings.animationFrames;
  menu.SetupTex = picture(settingsButtonPicture(settings.buttonPictureSize));
  menu.lineTex = picture(dividerPicture(2, 8));
  panel.ZarvexNetworkRegisterURL = settings.registerUrl;
  panel.SupportEmail = settings.supportAddress;

  Object& freemium = root->addChild("FreemiumRoot");
  freemium.addComponent<engine::ui::RectTransform>();
  auto& canvas = freemium.addComponent<engine::ui::Canvas>();
  canvas.setRenderMode(engine::ui::RenderMode::ScreenOverlay);
  canvas.setScaleFactor(canvasScale);
  freemium.addComponent<engine::ui::GraphicRaycaster>();
  menu.FreemiumRoot = freemium;

  Object& backdrop = freemium.addChild("Backdrop");
  backdrop.addComponent<engine::ui::RectTransform>().stretchToParent();
  auto& backdropImage = backdrop.addComponent<engine::ui::RawImage>();
  // Covers the whole canvas but starts fully transparent; the menu gets the image through mainUIgo
  // and can change its colour.
  backdropImage.color = Color(0.0f, 0.0f, 0.0f, 0.0f);
  menu.mainUIgo = &backdropImage;

  const Vec2 panelSize{settings.panelWidth, settings.panelHeight};
  Object& panelRoot = makeElement(freemium, "Panel", Vec2(0.0f), panelSize);
  // The group is on the panel and not on the canvas, so its alpha fades the panel with everything
  // in it and leaves the backdrop, a sibling, alone.
  menu.alphaPanel = &panelRoot.addComponent<engine::ui::CanvasGroup>();
  panelRoot.addComponent<engine::ui::Image>().color = kPanelColour;
  // The centre line of the tab row, 35 below the panel's upper edge: 520 * 0.5 - 35 = 225 by
  // default, so buttons 50 high span 200 to 250.
  const float top = settings.panelHeight * 0.5f - 35.0f;
  localizedButton(panelRoot, "ClubTab", {-220.0f, top}, {240.0f, 50.0f}, "menu_tab_club", menu,
                  &ZNUIBase::OnZarvexClubToggleClick);
  localizedButton(panelRoot, "SettingsTab", {30.0f, top}, {240.0f, 50.0f}, "menu_tab_settings",
                  menu, &ZNUIBase::OnSettinsToggleClick);
  localizedButton(panelRoot, "CloseButton", {settings.panelWidth * 0.5f - 90.0f, top},
                  {140.0f, 50.0f}, "menu_close", menu, &ZNUIBase::CloseUIPanel);
  buildClubPanel(panelRoot, menu, panel, settings);
  buildSettingsPanel(panelRoot, menu, settings);
  engine::ui::Text& version =
      makeLabel(panelRoot, "AppVersionText", {0.0f, -settings.panelHeight * 0.5f + 16.0f},
                {400.0f, 24.0f}, "", 16);
  version.color = kPlaceholder;
  menu.AppVersionText = &version;

  // Hides the canvas with all its children, while the root stays active along with the two
  // components on it, which can therefore open the menu.
  freemium.setActive(false);
  return root;
}

void registerPlatformMenuResource(engine::World& world, const MenuSettings& settings) {
  // Only the height counts: 1080 pixels against a reference of 720 give a scale of 1.5. A device
  // that reports no height gets 1. The scale is fixed in the template here, so a later change of
  // screen size needs a new registration to take effect.
  const float height = static_cast<float>(world.device().screenHeight());
  const float scale = height > 0.0f ? height / settings.referenceHeight : 1.0f;
  world.resources().add(std::string(kPlatformMenuResource),
                        makePlatformMenuTemplate(settings, scale));
  installPlatformMenuHooks(world);
}

}  // namespace content
