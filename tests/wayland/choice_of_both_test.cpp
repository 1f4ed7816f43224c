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

// sway, with an X server beside it; each test starts the band there.
class BothDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(desktop_.Start(0xFFFFFF), "");
    x_display_ = StartXServer(desktop_, x_server_);
    ASSERT_NE(x_display_, "") << "Xvfb did not start";
  }
  // Runs xdotool against the X server; true when it succeeded.
  bool Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunToEnd(argv, {"DISPLAY=" + x_display_}, desktop_.directory() + "/xdotool.log");
  }

  SwayDesktop desktop_;
  std::unique_ptr<Child> x_server_;
  std::string x_display_;
};

TEST_F(BothDisplays, TheBandChoosesWaylandBeforeX11) {
  Band band(desktop_, {"DISPLAY=" + x_display_});
  EXPECT_TRUE(band.WaitShownAt(kBandTop, Rgb{255, 255, 255})) << band.Stderr();
  ASSERT_TRUE(desktop_.Type({"a"}));
  band.ExpectEndsWithZero();
}

TEST_F(BothDisplays, TheBandChoosesX11WhenForced) {
  Band band(desktop_, {"DISPLAY=" + x_display_, "STRIPBAND_DISPLAY=x11"});
  EXPECT_TRUE(Eventually([&] {
    return Xdotool({"search", "--onlyvisible", "--pid", std::to_string(band.pid())});
  })) << "the band never showed on the X server; stderr: "
      << band.Stderr();
  EXPECT_EQ(BandTop(desktop_.Capture(), Rgb{255, 255, 255}), std::nullopt) << "shown on sway";
  ASSERT_TRUE(Xdotool({"key", "a"}));
  band.ExpectEndsWithZero();
}

}  // namespace
}  // namespace stripband::wayland_e2e
