// Which display the program takes when the build has both backends and both displays are
// there: an X server beside sway.
#include <gtest/gtest.h>

#include <memory>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {
namespace {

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
