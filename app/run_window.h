#pragma once
// `zarvex run --window`: the same simulated phone in a desktop window (SDL2) on the real clock.
// The mouse turns the head through the simulated sensors, so the rig's whole path runs; a click
// is a tap; the keyboard's keys and real gamepads (SDL2's joystick API: axes to "Axis1" ..
// "Axis20", buttons to "joystick button 0" .. "19") are the phone's input. The phone's sound
// plays through the machine's sound device (OpenAL's own output, opened by the run for each
// launch); a machine without one runs on silently, with one line in the log. Closing the window
// ends it. Frames are paced to 60 a second; a recording of the window plays at the speed it was
// seen. A window that cannot open (no display, or a headless video driver SDL would fall back
// to unless SDL_VIDEODRIVER asks for it) fails the run with one message.

#include "app/run_options.h"
#include "app/run_scenario.h"

#include <string_view>

namespace run {

// The window's frame rate.
inline constexpr int kWindowFps = 60;

// What the mouse and the keys do in the window, as printed at its start and in `--help`.
std::string_view windowControls();

// The exit code, as runScenario's.
int runWindow(const Scenario& scenario, const RunOptions& options);

}  // namespace run
