#pragma once
// What the scenes' own components ask of the platform menu's root controller (ZNUIBase): only
// that it can be found, so its object can be hidden and shown again (the ads scene hides the menu
// while its ad runs). ZNUIBase implements it besides being a component; the ads scene finds the
// first component of this kind among the active objects of the scene.

class PlatformMenuRoot {
 public:
  virtual ~PlatformMenuRoot() = default;
};
