// The one list of desktops. Each executable of scenarios is built for one display protocol, and
// runs the rows of that protocol.
#include "tests/scenarios/desktops.h"

namespace stripband::scenarios {

#if defined(STRIPBAND_SCENARIOS_X11)
std::unique_ptr<ScenarioDesktop> MakeX11Desktop(e2e::WindowManager window_manager, bool compositor);
#elif defined(STRIPBAND_SCENARIOS_WAYLAND)
std::unique_ptr<ScenarioDesktop> MakeWaylandDesktop(wayland_e2e::DesktopKind kind);
#endif

namespace {

// Each desktop: its name in test names, and whether the scenarios that look at the screen run
// there (mutter keeps its screen to itself).
#if defined(STRIPBAND_SCENARIOS_X11)
struct X11Row {
  const char* name;
  e2e::WindowManager window_manager;
  bool reads_screen;
  bool compositor = true;  // picom; without it the band shows see-through
};
// Xvfb with picom, alone or under a window manager (awesome frames the band with a title bar);
// GNOME's mutter with its Xwayland; and the window managers without a compositing manager, as
// most of their desktops run.
constexpr X11Row kX11Desktops[] = {
    {"Xvfb", e2e::WindowManager::kNone, true},
    {"Openbox", e2e::WindowManager::kOpenbox, true},
    {"I3", e2e::WindowManager::kI3, true},
    {"Mutter", e2e::WindowManager::kMutter, false},
    {"Awesome", e2e::WindowManager::kAwesome, true},
    {"OpenboxWithoutCompositor", e2e::WindowManager::kOpenbox, true, false},
    {"I3WithoutCompositor", e2e::WindowManager::kI3, true, false},
};
#elif defined(STRIPBAND_SCENARIOS_WAYLAND)
struct WaylandRow {
  const char* name;
  wayland_e2e::DesktopKind kind;
  bool reads_screen;
};
constexpr WaylandRow kWaylandDesktops[] = {
    {"Sway", wayland_e2e::DesktopKind::kSway, true},
    {"Kwin", wayland_e2e::DesktopKind::kKwin, true},
};
#endif

}  // namespace

const std::vector<DesktopRow>& Desktops() {
  static const std::vector<DesktopRow> rows = [] {
    std::vector<DesktopRow> rows;
#if defined(STRIPBAND_SCENARIOS_X11)
    for (const X11Row& row : kX11Desktops) {
      rows.push_back({row.name,
                      [wm = row.window_manager, compositor = row.compositor] {
                        return MakeX11Desktop(wm, compositor);
                      },
                      row.reads_screen});
    }
#elif defined(STRIPBAND_SCENARIOS_WAYLAND)
    for (const WaylandRow& row : kWaylandDesktops) {
      rows.push_back(
          {row.name, [kind = row.kind] { return MakeWaylandDesktop(kind); }, row.reads_screen});
    }
#endif
    return rows;
  }();
  return rows;
}

#if defined(STRIPBAND_SCENARIOS_X11)
std::vector<e2e::WindowManager> X11WindowManagers() {
  std::vector<e2e::WindowManager> managers;
  for (const X11Row& row : kX11Desktops) {
    if (row.compositor) managers.push_back(row.window_manager);
  }
  return managers;
}

std::vector<e2e::WindowManager> X11WindowManagersWithoutCompositor() {
  std::vector<e2e::WindowManager> managers;
  for (const X11Row& row : kX11Desktops) {
    if (!row.compositor) managers.push_back(row.window_manager);
  }
  return managers;
}
#elif defined(STRIPBAND_SCENARIOS_WAYLAND)
std::vector<wayland_e2e::DesktopKind> WaylandDesktopKinds() {
  std::vector<wayland_e2e::DesktopKind> kinds;
  for (const WaylandRow& row : kWaylandDesktops) kinds.push_back(row.kind);
  return kinds;
}
#endif

std::vector<DesktopRow> DesktopsThatShowTheScreen() {
  std::vector<DesktopRow> rows;
  for (const DesktopRow& row : Desktops()) {
    if (row.reads_screen) rows.push_back(row);
  }
  return rows;
}

}  // namespace stripband::scenarios
