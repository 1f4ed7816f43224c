// Which display the program takes at start, and its one line when it can take none.
#include <gtest/gtest.h>

#include <memory>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {
namespace {

struct NoDisplayCase {
  const char* name;
  std::vector<std::string> environment;  // added to the sway desktop's client environment
};

class BandWithoutItsDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// With sway running, a display the program cannot open (forced X11 with no X server, a socket
// that is not there, a forced Wayland with no WAYLAND_DISPLAY) ends it with exit code 0 and one
// line that says so, and it never shows on sway.
TEST_P(BandWithoutItsDisplay, EndsWithExitCodeZeroAndSaysWhyInOneLine) {
  SwayDesktop desktop;
  ASSERT_EQ(desktop.Start(0xFFFFFF), "");
  Band band(desktop, GetParam().environment);
  auto status = band.process().WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  std::string said = band.Stderr();
  EXPECT_EQ(CountLines(said), 1) << said;
  EXPECT_NE(said.find("cannot open display"), std::string::npos) << said;
  EXPECT_EQ(BandTop(desktop.Capture(), Rgb{255, 255, 255}), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, BandWithoutItsDisplay,
    ::testing::Values(
        NoDisplayCase{"ForcedX11", {"STRIPBAND_DISPLAY=x11"}},
        NoDisplayCase{"NoCompositorAtTheSocket", {"WAYLAND_DISPLAY=/nonexistent/wayland-9"}},
        NoDisplayCase{"ForcedWaylandWithoutOne", {"STRIPBAND_DISPLAY=wayland", "WAYLAND_DISPLAY"}},
        NoDisplayCase{"NeitherDisplay", {"WAYLAND_DISPLAY"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BandChoosesWayland, WhenForcedWithAnXDisplayNamedToo) {
  // DISPLAY names no server: only the forced Wayland can show it.
  SwayDesktop desktop;
  ASSERT_EQ(desktop.Start(0xFFFFFF), "");
  Band band(desktop, {"STRIPBAND_DISPLAY=wayland", "DISPLAY=:93"});
  EXPECT_TRUE(band.WaitShownAt(kBandTop, Rgb{255, 255, 255})) << band.Stderr();
  ASSERT_TRUE(desktop.Type({"a"}));
  band.ExpectEndsWithZero();
}

// Runs a command to its end; true when it succeeded.
bool RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& log) {
  Child command(argv, environment, log);
  auto status = command.WaitForExit();
  return status && status->exited && status->code == 0;
}

// An X server beside the desktop, as on a Wayland desktop with Xwayland: its display name.
std::string StartXServer(const SwayDesktop& desktop, std::unique_ptr<Child>& server) {
  std::string number_file = desktop.directory() + "/x-display";
  // -displayfd: the server picks a free display and writes its number once it takes clients.
  server = std::make_unique<Child>(
      std::vector<std::string>{
          "sh", "-c", "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>" + number_file},
      std::vector<std::string>{}, desktop.directory() + "/xvfb.log");
  std::string number;
  Eventually([&] {
    number = ReadText(number_file);
    return number.find('\n') != std::string::npos;
  });
  if (number.empty()) return "";
  std::string display = ":" + number.substr(0, number.find('\n'));
  // Ready once a client of ours has been served, as the band will be.
  bool serves = Eventually([&] {
    return RunToEnd({"xdotool", "getdisplaygeometry"}, {"DISPLAY=" + display},
                    desktop.directory() + "/xdotool.log");
  });
  return serves ? display : "";
}

TEST(BandChoosesWayland, BeforeX11WhenBothAreThere) {
  SwayDesktop desktop;
  ASSERT_EQ(desktop.Start(0xFFFFFF), "");
  std::unique_ptr<Child> x_server;
  std::string x_display = StartXServer(desktop, x_server);
  ASSERT_NE(x_display, "") << "Xvfb did not start";
  Band band(desktop, {"DISPLAY=" + x_display});
  EXPECT_TRUE(band.WaitShownAt(kBandTop, Rgb{255, 255, 255})) << band.Stderr();
  ASSERT_TRUE(desktop.Type({"a"}));
  band.ExpectEndsWithZero();
}

TEST(BandChoosesX11, WhenForcedWithBothThere) {
  SwayDesktop desktop;
  ASSERT_EQ(desktop.Start(0xFFFFFF), "");
  std::unique_ptr<Child> x_server;
  std::string x_display = StartXServer(desktop, x_server);
  ASSERT_NE(x_display, "") << "Xvfb did not start";
  Band band(desktop, {"DISPLAY=" + x_display, "STRIPBAND_DISPLAY=x11"});
  const std::vector<std::string> on_x{"DISPLAY=" + x_display};
  const std::string log = desktop.directory() + "/xdotool.log";
  EXPECT_TRUE(Eventually([&] {
    return RunToEnd({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(band.pid())},
                    on_x, log);
  })) << "the band never showed on the X server; stderr: "
      << band.Stderr();
  EXPECT_EQ(BandTop(desktop.Capture(), Rgb{255, 255, 255}), std::nullopt) << "shown on sway";
  ASSERT_TRUE(RunToEnd({"xdotool", "key", "a"}, on_x, log));
  band.ExpectEndsWithZero();
}

}  // namespace
}  // namespace stripband::wayland_e2e
