#pragma once
// ZNUIUserPanel: the club panel of the platform menu: the sign-in form, the registration link
// and the support link. It registers as the single Instance and keeps its object across scene
// loads; a later copy goes at the end of the frame it was made in.
//
// The sign-in form (LoginPanel) has three views: the entry form (LoginPanelStart), the waiting
// view (LoginPanelWait, while `loginProcessing`) and the error view (LoginPanelError, whose
// label LoginPanelErrorMessageText shows a localized failure). Credentials are sent with
// ZarvexAPI::SigninDevice only when acceptable: a password of at least 6 characters (Unicode
// code points) and an e-mail address that passes ZarvexUtils::IsValidEmail; otherwise the hint
// LoginInputError is shown until the next edit and nothing is sent. The password is never
// written to the log, nor handed to the usage events.
//
// Buttons and finished entries are counted as usage events of kind Registration. The support
// link is a mail link whose body names the application, the device and its operating system;
// those three texts come from the device and are percent-encoded, so they cannot break or
// extend the link. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "bindings/http.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui/input_field.h"

class ZNUIUserPanel final : public engine::ComponentBase<ZNUIUserPanel> {
 public:
  ZNUIUserPanel() = default;
  // A copy has the settings, not the state of a sign-in.
  ZNUIUserPanel(const ZNUIUserPanel& other);

  static inline engine::Ref<ZNUIUserPanel> Instance;

  std::string ZarvexNetworkRegisterURL;
  // The address of the support mail link.
  std::string SupportEmail;
  engine::Ref<engine::Object> LoginPanel;
  engine::Ref<engine::Object> LoginPanelStart;
  engine::Ref<engine::Object> LoginPanelWait;
  engine::Ref<engine::Object> LoginPanelError;
  // Carries the error view's TextLocalization.
  engine::Ref<engine::Object> LoginPanelErrorMessageText;
  engine::Ref<engine::Object> LoginInputError;
  engine::Ref<engine::ui::InputField> EmailInputField;
  engine::Ref<engine::ui::InputField> PasswordInputField;
  engine::Ref<engine::Object> BackButton;
  bool loginProcessing = false;

  void OnLoginButtonClick();
  void OnTextInput();
  // `eventMessage` is what the entry's binding hands over; the scene binds each field to its own
  // name, never to what was typed.
  void OnFinishTextInput(const std::string& eventMessage);
  void OnLoginBackgroundClick();
  void OnSendCredentialsButtonClick();
  void OnBackButtonClick();
  void OnRegisterLinkClick();
  void OnSupportButtonLinkClick();
  // Queues the usage event Registration ("Button", "Click", the button's name).
  void OnButtonClick(const std::string& btn);
  void SetState();
  void StartPanel();

  void OnSigninDeviceSuccess();
  // `ex` set: a transport failure, whose own message is shown as it is; otherwise the service's
  // message code, shown through GetSigninErrorLocalizationKey.
  void OnSigninDeviceFail(const std::string& message,
                          const std::optional<bindings::HttpFailure>& ex);
  static std::string GetSigninErrorLocalizationKey(const std::string& error);

  // The support link for these texts of the device.
  static std::string SupportMailLink(std::string_view address, std::string_view productName,
                                     std::string_view deviceModel,
                                     std::string_view operatingSystem);
  // `text` with every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") written
  // as "%XX" (upper-case hexadecimal, bytes of its UTF-8).
  static std::string PercentEncode(std::string_view text);
  // Unicode code points in UTF-8 `text` (bytes that are not continuation bytes).
  static std::size_t CharacterCount(std::string_view text);

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onCreate() override;
  void onDestroy() override;

 private:
  void ShowEntryView();
};
