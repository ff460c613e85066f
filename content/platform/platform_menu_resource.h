#pragma once
// The platform menu as a resource: the template "ZarvexResources/ZarvexUI_Coned" that the rig
// copies when a scene has no menu (the platform-menu hook of VRCamera::Init). The whole menu:
//
//   "ZarvexUI_Coned"                 ZNUIBase, ZNUIUserPanel (the menu object, kept across scenes)
//     "FreemiumRoot"                 screen-overlay canvas, inactive while the menu is closed
//       "Backdrop"                   full-screen raw image (the animated backdrop)
//       "Panel"                      canvas group (fades and shrinks in)
//         "ClubTab", "SettingsTab"   the two tabs; "CloseButton"
//         "ZarvexClubPanel"          "Title", "UserName" (ZNUIApiGrab), "Description",
//                                    "LoginButton", "RegisterLink", "SupportButton",
//           "LoginPanel"             inactive: "Background" (a tap outside the form),
//                                    "LoginPanelStart" (title, "EmailInputField",
//                                    "PasswordInputField" masked, "LoginInputError" hint,
//                                    "SendButton"), "LoginPanelWait" (text, LoadingCircle),
//                                    "LoginPanelError" (title, "LoginPanelErrorMessageText")
//           "BackButton"             above the form, so it also serves the form's views
//         "SettingsPanel"            inactive, ZNUISettings: one label per viewer (0, 55, 56 and
//                                    60 mm), "NextViewer"
//         "AppVersionText"
//
// Every text is a localized label (TextLocalization) whose scene text is its key. The canvas is
// laid out for a screen kMenuSettings.referenceHeight high and scaled to `world`'s screen.
// Registering also installs the platform menu's hooks in `world`
// (platform/menu/platform_menu_hooks.h).
// Registering again replaces the template. Main thread.

#include <memory>

#include "content/platform/menu_settings.h"
#include "engine/object.h"
#include "engine/world.h"

namespace content {

std::shared_ptr<engine::Object> makePlatformMenuTemplate(const MenuSettings& settings,
                                                         float canvasScale);

void registerPlatformMenuResource(engine::World& world,
                                  const MenuSettings& settings = kMenuSettings);

}  // namespace content
