// The band on a scaled X11 desktop, one that announces its scale as Xft.dpi: shown larger, as
// Windows shows a program that is not DPI-aware, on a 3840 × 2160 screen with picom.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <string>

#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"
#include "tests/support/process_watch.h"

namespace stripband::e2e {
namespace {

using testing::ComposedRow;

constexpr Rgb kWhite{255, 255, 255};

class ScaledDesktop : public ::testing::Test {
 protected:
  void Open(int xft_dpi) {
    ASSERT_EQ(desktop_.Start({.screen = "3840x2160", .xft_dpi = xft_dpi}), "")
        << "the desktop could not start";
  }
  // Starts the band and waits until it shows as `width` × `height` at (`x`, `y`).
  void StartBandAt(int x, int y, int width, int height) {
    band_ = std::make_unique<Band>(desktop_);
    auto shown = band_->WaitShownAt(x, y, width, height);
    ASSERT_TRUE(shown) << "stderr: " << band_->Stderr();
    window_ = shown->window;
  }
  bool MoveTo(int x, int y) {
    return desktop_.Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  }
  bool Click(int button) { return desktop_.Xdotool({"click", std::to_string(button)}); }

  // A stretch of a carry: the pointer goes to row `to` in steps of `step` physical rows.
  struct Leg {
    int to;
    int step;
  };

  // Picks the band up at (x, y) and carries it along `legs`, each step on the band's client
  // area where the last one left it, and puts it down: its top then, or -1 when it did not do as
  // a step asks. The band keeps the pointer's logical offset from its top, as the first step
  // shows it, and refuses a step that would take its top past logical row 1 or 999, on a
  // desktop of `quarters` (4 is 100 %).
  int Carried(int quarters, int x, int y, std::initializer_list<Leg> legs) {
    auto logical = [&](int physical) { return physical * 4 / quarters; };
    auto physical = [&](int logical) { return logical * quarters / 4; };
    if (!MoveTo(x, y) || !Click(1) || !desktop_.Ping(window_)) return -1;
    int expected = band_->Top();
    std::optional<int> offset;
    for (const Leg& leg : legs) {
      while (y != leg.to) {
        y = std::abs(leg.to - y) < std::abs(leg.step) ? leg.to : y + leg.step;
        if (!MoveTo(x, y)) return -1;
        if (!offset) {
          const int start = expected;
          if (!Eventually([&] { return band_->Top() != start; })) {
            ADD_FAILURE() << "not carried to row " << y;
            return -1;
          }
          expected = band_->Top();
          offset = logical(y) - logical(expected);
          continue;
        }
        const int top = logical(y) - *offset;
        if (top >= 1 && top <= 999) expected = physical(top);
        if (!desktop_.Ping(window_) || !band_->WaitForTop(expected)) {
          ADD_FAILURE() << "with the pointer at row " << y << " the band's top is at "
                        << band_->Top() << ", not " << expected;
          return -1;
        }
      }
    }
    if (!Click(1) || !desktop_.Ping(window_)) return -1;
    return band_->Top();
  }

  XDesktop desktop_;
  std::unique_ptr<Band> band_;
  XWindow window_ = 0;
};

// The first physical row of the band at `top`, 3840 wide at 200 % over white, that does not
// show its band row's colour as Win32 blends it, within 1: band row k on rows 2k and 2k + 1.
std::optional<int> RowNotShownTwice(const Screen& screen, int top) {
  for (const ComposedRow& row : testing::kComposedRows) {
    for (int y : {top + 2 * row.row, top + 2 * row.row + 1}) {
      if (!Near(MostFrequent(screen, y, 3840), ShownOver(row, kWhite), 1)) return y;
    }
  }
  return std::nullopt;
}

TEST_F(ScaledDesktop, At200PercentTheBandIsTwiceAsLargeEveryRowTwiceAndCarriedWithinItsGates) {
  Open(192);
  // Twice its place (0, 511) and size on the 1920 × 1080 screen the program sees.
  StartBandAt(0, 1022, 3840, 100);
  ASSERT_TRUE(MoveTo(3830, 2150));
  Screen screen;
  EXPECT_TRUE(Eventually([&] {
    screen = desktop_.Capture();
    return !RowNotShownTwice(screen, 1022).has_value();
  })) << "physical row "
      << RowNotShownTwice(screen, 1022).value_or(-1) << " is not its band row's colour";

  // Logical rows 1 and 999: physical 2 and 1998. The press is 30 logical rows into the band,
  // and the pointer goes on past each gate, row by row near it; its top stops at each.
  EXPECT_EQ(Carried(8, 600, 1082, {{120, -20}, {20, -2}, {1960, 20}, {2100, 2}}), 1998);
  EXPECT_TRUE(MoveTo(600, 1500));
  EXPECT_TRUE(desktop_.Ping(window_));
  EXPECT_EQ(band_->Top(), 1998) << "moved after it was put down";
  ASSERT_TRUE(desktop_.Xdotool({"key", "q"}));
  band_->ExpectEndsWithZero();
}

struct EndingCase {
  const char* name;
  void (*end)(ScaledDesktop&, XDesktop&, XWindow);
};

class ScaledEnding : public ScaledDesktop, public ::testing::WithParamInterface<EndingCase> {
 public:
  bool RightPress(int x, int y) { return MoveTo(x, y) && Click(3); }
};

TEST_P(ScaledEnding, EndsWithExitCodeZero) {
  Open(192);
  StartBandAt(0, 1022, 3840, 100);
  GetParam().end(*this, desktop_, window_);
  band_->ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Endings, ScaledEnding,
                         ::testing::Values(EndingCase{"AKey",
                                                      [](ScaledDesktop&, XDesktop& d, XWindow) {
                                                        d.Xdotool({"key", "x"});
                                                      }},
                                           EndingCase{"ARightPressOnIt",
                                                      [](ScaledDesktop& t, XDesktop&, XWindow) {
                                                        // Past its first 1920 physical columns,
                                                        // which a band drawn small covers.
                                                        static_cast<ScaledEnding&>(t).RightPress(
                                                            3000, 1110);
                                                      }},
                                           EndingCase{"ACloseRequest",
                                                      [](ScaledDesktop&, XDesktop& d, XWindow w) {
                                                        d.SendDeleteWindow(w);
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScaledDesktop, At150PercentTheBandIsOneAndAHalfTimesAsLargeAndCarriedToItsUpperGate) {
  Open(144);
  // Its place (316, 691) on a 2560 × 1440 screen, times 1.5, rounded down.
  StartBandAt(474, 1036, 2880, 75);
  // Logical row 1: physical 1.5, rounded down.
  EXPECT_EQ(Carried(6, 1000, 1081, {{90, -15}, {10, -1}}), 1);
  ASSERT_TRUE(desktop_.Xdotool({"key", "q"}));
  band_->ExpectEndsWithZero();
}

TEST_F(ScaledDesktop, TheIdleBandMakesNoSystemCallAtAnyScale) {
  struct Case {
    int dpi;
    int x, y, width, height;
  };
  for (const Case& c : {Case{192, 0, 1022, 3840, 100}, Case{144, 474, 1036, 2880, 75}}) {
    SCOPED_TRACE(c.dpi);
    XDesktop desktop;
    ASSERT_EQ(desktop.Start({.screen = "3840x2160", .xft_dpi = c.dpi}), "");
    Band band(desktop);
    auto shown = band.WaitShownAt(c.x, c.y, c.width, c.height);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(desktop.Xdotool({"mousemove", "3830", "2150"}));
    // At rest once picom has painted the band (its first paint maps its window, which the band
    // hears of), and the band has heard its own answer to a ping.
    ASSERT_TRUE(Eventually([&] { return desktop.Capture().At(c.x + 10, c.y + 10) != 0xFFFFFF; }));
    ASSERT_TRUE(desktop.Ping(shown->window));
    desktop.Sync();
    const pid_t pid = band.process().pid();
    ASSERT_TRUE(Eventually([&] { return testing::AtRestInItsWait(pid); }));
    const testing::ProcessState before = testing::ReadProcessState(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const testing::ProcessState after = testing::ReadProcessState(pid);
    EXPECT_EQ(after.run_ns - before.run_ns, 0u) << "nanoseconds on a processor while idle";
    EXPECT_EQ(after.switches - before.switches, 0) << "wake-ups while idle";
    EXPECT_EQ(testing::SystemCalls(desktop.directory(), pid, std::chrono::seconds(2), [] {}), 0)
        << "system calls while idle; see " << desktop.directory();
    ASSERT_TRUE(desktop.Xdotool({"key", "q"}));
    band.ExpectEndsWithZero();
  }
}

TEST_F(ScaledDesktop, At100PercentNothingChanges) {
  for (int dpi : {96, 72}) {
    SCOPED_TRACE(dpi);
    XDesktop desktop;
    ASSERT_EQ(desktop.Start({.xft_dpi = dpi}), "");
    Band band(desktop);
    ASSERT_TRUE(band.WaitShown()) << "not 1920 × 50 at (0, 511)";
    ASSERT_TRUE(desktop.Xdotool({"key", "q"}));
    band.ExpectEndsWithZero();
  }
}

// GNOME on Wayland at 200 %: mutter either scales X11 windows itself, on an Xwayland screen of
// logical pixels, and GNOME then sets Xft.dpi to 96 (its factor for X clients, 1); or leaves
// them as they are, on a screen of physical pixels, and sets Xft.dpi to 192. Either way the band
// is scaled once.
struct MutterCase {
  const char* name;
  bool mutter_scales_x11;
  int xft_dpi;
  int x, y, width, height;  // on Xwayland's screen
};

class ScaledMutter : public ::testing::TestWithParam<MutterCase> {};

TEST_P(ScaledMutter, ScalesTheBandOnce) {
  const MutterCase& c = GetParam();
  XDesktop desktop;
  ASSERT_EQ(desktop.Start({.window_manager = WindowManager::kMutter,
                           .monitors = {"3840x2160"},
                           .monitor_scale = 2,
                           .mutter_scales_x11 = c.mutter_scales_x11,
                           .xft_dpi = c.xft_dpi}),
            "");
  Band band(desktop);
  ASSERT_TRUE(band.WaitShownAt(c.x, c.y, c.width, c.height));
  ASSERT_TRUE(desktop.Xdotool({"key", "q"}));
  band.ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ScaledMutter,
    ::testing::Values(MutterCase{"ItScalesX11Windows", true, 96, 0, 511, 1920, 50},
                      MutterCase{"ItLeavesX11Windows", false, 192, 0, 1022, 3840, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScaledDesktop, AScaleChangedWhileItRunsIsFollowed) {
  Open(96);
  // A 3840 × 2160 screen at 100 %: the band 1920 × 50, in its middle.
  StartBandAt(956, 1051, 1920, 50);
  const auto changed = std::chrono::steady_clock::now();
  desktop_.SetXftDpi(192);
  // Twice as large and drawn so, its corner where it was on the screen as far as the 1920 × 1080
  // screen the program now sees allows: physical row 1051 is in logical row 525, and the band, 1920
  // logical columns wide, goes to the left edge.
  std::optional<ClientWindow> where;
  EXPECT_TRUE(Eventually([&] {
    where = band_->Where();
    return where && where->width == 3840 && where->height == 100 && where->x == 0 &&
           where->y == 1050;
  })) << "the band is "
      << (where ? where->width : 0) << " × " << (where ? where->height : 0) << " at ("
      << (where ? where->x : 0) << ", " << (where ? where->y : 0) << ")";
  ASSERT_TRUE(where);
  ASSERT_TRUE(MoveTo(3830, 2150));
  Screen screen;
  // When the capture that showed it began: reading the screen takes a while of its own.
  auto seen = changed;
  EXPECT_TRUE(Eventually([&] {
    seen = std::chrono::steady_clock::now();
    screen = desktop_.Capture();
    return !RowNotShownTwice(screen, where->y).has_value();
  })) << "physical row "
      << RowNotShownTwice(screen, where->y).value_or(-1) << " is not its band row's colour";
  const auto took = seen - changed;
  std::printf(
      "drawn at twice its size by %lld ms after the change\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(Carried(8, 600, where->y + 60, {{120, -20}, {20, -2}}), 2);
  ASSERT_TRUE(desktop_.Xdotool({"key", "q"}));
  band_->ExpectEndsWithZero();
}

}  // namespace
}  // namespace stripband::e2e
