// Every desktop the band's scenarios run on. Each scenario runs on each of them; a new desktop
// is one row in desktops.cpp.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/scenarios/scenario_desktop.h"

#if defined(STRIPBAND_SCENARIOS_X11)
#include "tests/e2e/x_desktop.h"
#elif defined(STRIPBAND_SCENARIOS_WAYLAND)
#include "tests/wayland/desktop.h"
#endif

namespace stripband::scenarios {

struct DesktopRow {
  const char* name;  // for test names
  std::function<std::unique_ptr<ScenarioDesktop>()> make;
  bool reads_screen;  // whether the scenarios that look at the screen run here
};
inline void PrintTo(const DesktopRow& row, std::ostream* out) { *out << row.name; }

// The desktops this test executable was built for (X11's or Wayland's).
const std::vector<DesktopRow>& Desktops();
std::vector<DesktopRow> DesktopsThatShowTheScreen();

#if defined(STRIPBAND_SCENARIOS_X11)
// The X11 desktops' window managers, for the tests of what only X11 has: its window properties
// and stacking, and close requests from other clients.
std::vector<e2e::WindowManager> X11WindowManagers();
// Those that run without a compositing manager as well, where the band shows see-through.
std::vector<e2e::WindowManager> X11WindowManagersWithoutCompositor();
#elif defined(STRIPBAND_SCENARIOS_WAYLAND)
// The Wayland desktops' compositors, for the tests of what only Wayland has.
std::vector<wayland_e2e::DesktopKind> WaylandDesktopKinds();
#endif

}  // namespace stripband::scenarios
