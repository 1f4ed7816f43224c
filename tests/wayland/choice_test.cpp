// Which display the program takes at start, and its one line when it can take none.
#include <gtest/gtest.h>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {
namespace {

struct NoDisplayCase {
  const char* name;
  std::vector<std::string> environment;  // added to the sway desktop's client environment
};

class BandWithoutItsDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// With sway running, a display the program cannot open (forced X11 with no X server, or in a
// build without X11, a socket that is not there, a forced Wayland with no WAYLAND_DISPLAY) ends
// it with exit code 0 and one line that says so, and it never shows on sway.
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

}  // namespace
}  // namespace stripband::wayland_e2e
