#include "platform/menu/znui_user_panel.h"

#include <array>
#include <cstdio>
#include <utility>

#include "engine/log.h"
#include "engine/world.h"
#include "platform/app_custom_event.h"
#include "platform/menu/text_localization.h"
#include "platform/menu/znui_base.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_events.h"
#include "platform/zarvex_utils.h"

namespace {

constexpr std::size_t kMinimumPasswordLength = 6;

void setActive(const engine::Ref<engine::Object>& object, bool active) {
  if (engine::Object* o = object.get()) o->setActive(active);
}

bool shown(const engine::Ref<engine::Object>& object) {
  const engine::Object* o = object.get();
  return o && o->activeSelf();
}

void queueRegistration(std::string first, std::string second, std::string third) {
  ZarvexAPIEvents* events = ZarvexAPIEvents::Instance.get();
  if (!events) {
    engine::log::error("ZNUIUserPanel: no ZarvexAPIEvents to count the entry with");
    return;
  }
  events->SendCustomEvent(EventType::Registration,
                          {std::move(first), std::move(second), std::move(third)}, "");
}

}  // namespace

ZNUIUserPanel::ZNUIUserPanel(const ZNUIUserPanel& other)
    : ComponentBase(other),
      ZarvexNetworkRegisterURL(other.ZarvexNetworkRegisterURL),
      SupportEmail(other.SupportEmail),
      LoginPanel(other.LoginPanel),
      LoginPanelStart(other.LoginPanelStart),
      LoginPanelWait(other.LoginPanelWait),
      LoginPanelError(other.LoginPanelError),
      LoginPanelErrorMessageText(other.LoginPanelErrorMessageText),
      LoginInputError(other.LoginInputError),
      EmailInputField(other.EmailInputField),
      PasswordInputField(other.PasswordInputField),
      BackButton(other.BackButton) {}

void ZNUIUserPanel::remapReferences(const engine::ReferenceMap& map) {
  map.remap(LoginPanel);
  map.remap(LoginPanelStart);
  map.remap(LoginPanelWait);
  map.remap(LoginPanelError);
  map.remap(LoginPanelErrorMessageText);
  map.remap(LoginInputError);
  map.remap(EmailInputField);
  map.remap(PasswordInputField);
  map.remap(BackButton);
}

void ZNUIUserPanel::onCreate() {
  if (!Instance) {
    Instance = this;
  } else if (Instance.get() != this) {
    world().destroy(*this);
  }
  world().keepAcrossScenes(object());
}

void ZNUIUserPanel::onDestroy() {
  if (Instance.get() == this) Instance = nullptr;
}

void ZNUIUserPanel::StartPanel() { setActive(BackButton, true); }
void ZNUIUserPanel::SetState() { setActive(BackButton, true); }

void ZNUIUserPanel::OnButtonClick(const std::string& btn) {
  queueRegistration("Button", "Click", btn);
}

void ZNUIUserPanel::ShowEntryView() {
  setActive(LoginPanelStart, true);
  setActive(LoginPanelWait, false);
  setActive(LoginPanelError, false);
}

void ZNUIUserPanel::OnLoginButtonClick() {
  setActive(LoginInputError, false);
  setActive(LoginPanel, true);
  ShowEntryView();
  OnButtonClick("Login");
}

void ZNUIUserPanel::OnTextInput() {
  if (shown(LoginInputError)) setActive(LoginInputError, false);
}

void ZNUIUserPanel::OnFinishTextInput(const std::string& eventMessage) {
  queueRegistration("Form", "Enter", eventMessage);
}

void ZNUIUserPanel::OnLoginBackgroundClick() {
  if (!loginProcessing) setActive(LoginPanel, false);
}

std::size_t ZNUIUserPanel::CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void ZNUIUserPanel::OnSendCredentialsButtonClick() {
  const std::string email = EmailInputField ? EmailInputField->text() : std::string();
  const std::string password = PasswordInputField ? PasswordInputField->text() : std::string();
  const bool acceptable = !password.empty() && CharacterCount(password) >= kMinimumPasswordLength &&
                          !email.empty() && ZarvexUtils::IsValidEmail(email);
  if (!acceptable) {
    setActive(LoginInputError, true);
    engine::log::info("Email or password is empty or invalid");
    return;
  }
  engine::log::info("Valid email and password input");
  ZarvexAPI* api = ZarvexAPI::Instance.get();
  if (!api) {
    engine::log::error("ZNUIUserPanel: no ZarvexAPI to sign in with");
    return;
  }
  engine::Ref<ZNUIUserPanel> self(this);
  api->startRoutine(api->SigninDevice(
      email, password,
      [self] {
        if (ZNUIUserPanel* me = self.get()) me->OnSigninDeviceSuccess();
      },
      [self](const std::string& message, const std::optional<bindings::HttpFailure>& ex) {
        if (ZNUIUserPanel* me = self.get()) me->OnSigninDeviceFail(message, ex);
      }));
  loginProcessing = true;
  setActive(LoginPanelStart, false);
  setActive(LoginPanelError, false);
  setActive(LoginPanelWait, true);
}

void ZNUIUserPanel::OnSigninDeviceSuccess() {
  setActive(LoginPanel, false);
  loginProcessing = false;
  SetState();
}

std::string ZNUIUserPanel::GetSigninErrorLocalizationKey(const std::string& error) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kKeys{{
      {"UserOrPasswordNotFound", "fail_message_user_UserOrPasswordNotFound"},
      {"UserNotConfirmed", "fail_message_user_UserNotConfirmed"},
      {"DatabaseError", "fail_message_sys_DatabaseError"},
      {"DeviceNotFound", "fail_message_sys_DeviceNotFound"},
      {"InvalidFormatPassword", "fail_message_sys_InvalidFormatPassword"},
      {"InvalidDeviceToken", "fail_message_sys_InvalidDeviceToken"},
      {"InvalidJsonData", "fail_message_sys_InvalidJsonData"},
      {"InvalidFormatEmail", "fail_message_sys_InvalidFormatEmail"},
  }};
  for (const auto& [message, key] : kKeys)
    if (message == error) return std::string(key);
  return "start_error_http";
}

void ZNUIUserPanel::OnSigninDeviceFail(const std::string& message,
                                       const std::optional<bindings::HttpFailure>& ex) {
  loginProcessing = false;
  setActive(LoginPanelStart, false);
  setActive(LoginPanelWait, false);
  setActive(LoginPanelError, true);
  engine::Object* holder = LoginPanelErrorMessageText.get();
  TextLocalization* label = holder ? holder->getComponent<TextLocalization>() : nullptr;
  if (!label) {
    engine::log::error("ZNUIUserPanel: no TextLocalization on LoginPanelErrorMessageText");
    return;
  }
  label->Key = ex ? ex->message : GetSigninErrorLocalizationKey(message);
  label->OnLocalize();
}

void ZNUIUserPanel::OnBackButtonClick() {
  if (shown(LoginPanel)) {
    if (shown(LoginPanelStart)) {
      setActive(LoginPanel, false);
    } else if (shown(LoginPanelError)) {
      ShowEntryView();
    } else {
      OnButtonClick("Back");
    }
    return;
  }
  if (ZNUIBase* menu = ZNUIBase::Instance.get()) {
    menu->UIPanelAction();
  } else {
    engine::log::error("ZNUIUserPanel: no menu to close");
  }
}

void ZNUIUserPanel::OnRegisterLinkClick() {
  world().device().openURL(ZarvexNetworkRegisterURL);
  OnButtonClick("Register");
}

std::string ZNUIUserPanel::PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string ZNUIUserPanel::SupportMailLink(std::string_view address, std::string_view productName,
                                           std::string_view deviceModel,
                                           std::string_view operatingSystem) {
  return "mailto:" + std::string(address) +
         "?subject=Troubleshooting&body=" + "Application: " + PercentEncode(productName) +
         "\nDevice: " + PercentEncode(deviceModel) +
         "\nOperating System: " + PercentEncode(operatingSystem) + "\n" +
         "Please%20describe%20your%20issue%20here:";
}

void ZNUIUserPanel::OnSupportButtonLinkClick() {
  const engine::Device& device = world().device();
  world().device().openURL(SupportMailLink(SupportEmail, device.productName(), device.deviceModel(),
                                           device.operatingSystem()));
}
