#pragma once
// ZarvexInput: the gamepad read through stable logical controls. 20 logical axes (`Axis`) and 20
// logical buttons (`Button`) are each mapped to a device axis number with a direction factor, or
// to a device button number; the mapping is stored per gamepad name in the preference store
// under "ZRV_joystickPrefs_" + name, loaded when a rig initialises and rewritten one control at
// a time by the setup wizard (interaction/joystick_setup.h). The maker's own gamepad is read
// through a fixed mapping (`ZrvJoystick`).
//
// Device inputs are the input system's names: axes "Axis1" .. "Axis20" (-1 .. 1), buttons
// "joystick button 0" .. "joystick button 19", the general axes "Horizontal" and "Vertical", and
// mouse button 0, which also answers for the logical buttons A and RightControl.
//
// A static class: all state is process-wide and lives as long as the process. Every operation
// takes the world whose input and preference store it reads. Main thread only, inside frame
// processing.
//
// Bad input: a logical axis or button outside 0 .. 19 (a value cast from outside its
// enumeration) is refused with one error line and reads 0, false or -1, changing nothing. A
// stored mapping whose field is not a number stops loading at that field: the entries before it
// keep their new values, the rest their old ones, the error is logged (quoting at most the
// field's first 32 characters, control characters as "?") and LoadJoystickPrefs answers false
// (the stored mapping could not be taken as a whole).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ref.h"
#include "engine/world.h"

class JoystickSetup;

// The prefix of the stored mapping's key; the current gamepad's name follows it.
inline constexpr std::string_view kJoystickPrefsKeyPrefix = "ZRV_joystickPrefs_";
// The wizard's template (interaction/interaction_resources.h registers it).
inline constexpr std::string_view kJoystickSetupResource = "ZarvexResources/JoystickSetup";

class ZarvexInput {
 public:
  ZarvexInput() = delete;

  static constexpr int kAxisCount = 20;
  static constexpr int kButtonCount = 20;
  // Control values from this one on are buttons (value - 100).
  static constexpr std::int32_t kFirstButtonControl = 100;

  // Logical axes; the value indexes the axis tables.
  enum class Axis : std::int32_t {
    Horizontal1 = 0, Vertical1 = 1, Scroll = 2, Horizontal2 = 3, Vertical2 = 4,
    Horizontal3 = 5, Vertical3 = 6, Axis8 = 7, AnalogLeft = 8, AnalogRight = 9,
    Axis11 = 10, Axis12 = 11, Axis13 = 12, Axis14 = 13, Axis15 = 14,
    Axis16 = 15, Axis17 = 16, Axis18 = 17, Axis19 = 18, Axis20 = 19,
  };
  // Logical buttons; the value indexes the button table.
  enum class Button : std::int32_t {
    A = 0, B = 1, X = 2, Y = 3, LeftControl = 4, RightControl = 5, Back = 6, Start = 7,
    LeftJoystick = 8, RightJoystick = 9, Button10 = 10, Button11 = 11, Button12 = 12,
    Button13 = 13, Button14 = 14, Button15 = 15, Button16 = 16, Button17 = 17, Button18 = 18,
    Button19 = 19,
  };
  // Any logical control: the axes with their values 0 .. 19, the buttons at 100 + their value.
  enum class Control : std::int32_t {
    Horizontal1 = 0, Vertical1 = 1, Scroll = 2, Horizontal2 = 3, Vertical2 = 4,
    Horizontal3 = 5, Vertical3 = 6, Axis8 = 7, AnalogLeft = 8, AnalogRight = 9,
    Axis11 = 10, Axis12 = 11, Axis13 = 12, Axis14 = 13, Axis15 = 14,
    Axis16 = 15, Axis17 = 16, Axis18 = 17, Axis19 = 18, Axis20 = 19,
    A = 100, B = 101, X = 102, Y = 103, LeftControl = 104, RightControl = 105, Back = 106,
    Start = 107, LeftJoystick = 108, RightJoystick = 109, Button10 = 110, Button11 = 111,
    Button12 = 112, Button13 = 113, Button14 = 114, Button15 = 115, Button16 = 116,
    Button17 = 117, Button18 = 118, Button19 = 119,
  };
  // The maker's own gamepad: two axes and five buttons, fixed.
  enum class ZrvJoystick : std::int32_t {
    Vertical = 0,    // "Axis1", negated
    Horizontal = 1,  // "Axis2", negated
    ButLeft = 2,     // "joystick button 0"
    ButRight = 3,    // "joystick button 3"
    ButUp = 4,       // "joystick button 2"
    ButDown = 5,     // "joystick button 3", the same button as ButRight
    ButPower = 6,    // "joystick button 10"
  };

  // Device button number per Button value; default 0 .. 19.
  static std::array<std::int32_t, kButtonCount> joystickButtons;
  // Device axis number (the n of "Axis" n) per Axis value; default 1 .. 20.
  static std::array<std::int32_t, kAxisCount> joystickAxis;
  // Factor on the device axis per Axis value; default 1, -1 (Vertical1 starts inverted), then 1.
  static std::array<float, kAxisCount> joystickAxisDir;
  // The wizard made by InitializeJoystickSetup; none once its object is gone.
  static engine::Ref<JoystickSetup> joystickSetupGO;

  // The device axis times its factor; Horizontal1 adds "Horizontal", Vertical1 adds "Vertical"
  // (not clamped).
  static float GetJoystickAxis(const engine::World& world, Axis axisNum);
  // Held, went down, went up this frame. For A and RightControl mouse button 0 in the same
  // state also counts.
  static bool GetJoystickButton(const engine::World& world, Button buttonNum);
  static bool GetJoystickButtonDown(const engine::World& world, Button buttonNum);
  static bool GetJoystickButtonUp(const engine::World& world, Button buttonNum);
  static bool GetJoystickAnyButtonDown(const engine::World& world);
  // Some logical axis reads more than 0.1 in size.
  static bool GetJoystickAnyAxis(const engine::World& world);

  // Loads the current gamepad's stored mapping; false when there is none (the tables keep
  // their values) or when a field is not a number (see above).
  static bool LoadJoystickPrefs(engine::World& world);
  // Stores the whole mapping under the current gamepad's key. A store that refuses the write,
  // or a world without a store, is logged; the tables keep their values.
  static void SaveJoystickPrefs(engine::World& world);

  // Map the first device axis (1 .. 20) deflected beyond 0.5 to `axisName`, with factor 1; the
  // answer is the device axis number - 1, or -1 when none is deflected (nothing changes).
  static int ScanAndSetupAxis(engine::World& world, Axis axisName);
  // The same, with the factor chosen so that the present deflection reads positive when
  // `dirForward`, negative otherwise.
  static int ScanAndSetupAxisDir(engine::World& world, Axis axisName, bool dirForward);
  // Map the first held device button (0 .. 19) to `buttonName`; its number, or -1.
  static int ScanAndSetupButton(engine::World& world, Button buttonName);

  // The first entry of the connected gamepads' names, or "" when there is none.
  static std::string currentJoystickName(const engine::World& world);

  // The maker's gamepad: the axes negated, the buttons 1 while held; 0 for any other value.
  static float ZrvAxis(const engine::World& world, ZrvJoystick axis);
  // The five button controls; false for the axes and any other value.
  static bool ZrvButton(const engine::World& world, ZrvJoystick axis);
  static bool ZrvButtonDown(const engine::World& world, ZrvJoystick axis);
  static bool ZrvButtonUp(const engine::World& world, ZrvJoystick axis);

  // Copies "ZarvexResources/JoystickSetup" into the scene unless a wizard exists, and adds one
  // step per entry of the scene's enabled JoystickSetupParameters. True when it made one now;
  // false while a wizard exists, or (logged) when the template is missing or holds no wizard.
  // The wizard waits for its StartSetup.
  static bool InitializeJoystickSetup(engine::World& world);

  // The key of the current gamepad's mapping: "ZRV_joystickPrefs_" + its name.
  static std::string prefsKey(const engine::World& world);
  // The mapping as SaveJoystickPrefs stores it: 60 decimal fields, each followed by ";".
  static std::string mappingText();
  // Back to the default tables and no wizard, for tools and tests that run several worlds in
  // one process.
  static void restoreDefaults();
};
