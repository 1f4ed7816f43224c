// The band on an X desktop that runs no compositing manager, under each window manager that
// runs so: what is beneath shows through it as it changes, a press between its pixels still
// reaches it, and a compositing manager that comes or goes changes how it shows at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"
#include "tests/scenarios/desktops.h"
#include "tests/support/process_watch.h"

namespace stripband::e2e {
namespace {

using testing::Showing;
using Clock = std::chrono::steady_clock;

constexpr Rgb kWhite{255, 255, 255};

class SeeThrough : public ::testing::TestWithParam<WindowManager> {
 protected:
  void SetUp() override {
    ASSERT_EQ(desktop_.Start({.window_manager = GetParam(), .compositor = false}), "");
    band_ = std::make_unique<Band>(desktop_);
    auto shown = band_->WaitShown();
    ASSERT_TRUE(shown) << "the band never appeared; stderr: " << band_->Stderr();
    window_ = shown->window;
    // The server draws the pointer into the screen: it waits away from the band.
    ASSERT_TRUE(MoveTo(1900, 1060));
  }

  bool MoveTo(int x, int y) {
    return desktop_.Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  }
  bool Button(const char* action, int button) {
    return desktop_.Xdotool({action, std::to_string(button)});
  }

  // How long until the screen shows the band at its start as `showing` says, over `q`; nothing
  // when it never does.
  std::optional<std::chrono::milliseconds> TimeUntilShown(Clock::time_point since, Rgb q,
                                                          Showing showing) {
    Screen screen;
    if (!Eventually([&] {
          screen = desktop_.Capture();
          return !RowNotShownOver(screen, q, showing).has_value();
        })) {
      ADD_FAILURE() << "row " << RowNotShownOver(screen, q, showing).value_or(0) << "; "
                    << testing::CellNotShownOver(screen, q);
      return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  }

  // A point of the band's client area where the desktop shows through, from the screen.
  std::optional<std::pair<int, int>> PointBetweenItsPixels() {
    Screen screen = desktop_.Capture();
    for (int x = 100; x < 200 && screen.width > 0; ++x) {
      if (Rgb::Of(screen.At(x, kBandTop + 20)) == kWhite) return std::pair{x, kBandTop + 20};
    }
    return std::nullopt;
  }

  // The band answers, and then neither runs nor wakes for a while.
  void ExpectIdle(const std::string& after) {
    ASSERT_TRUE(desktop_.Ping(window_)) << after;
    desktop_.Sync();
    ASSERT_TRUE(Eventually([&] { return testing::AtRestInItsWait(band_->process().pid()); }))
        << after;
    const testing::ProcessState before = testing::ReadProcessState(band_->process().pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const testing::ProcessState later = testing::ReadProcessState(band_->process().pid());
    EXPECT_EQ(later.switches - before.switches, 0) << "wake-ups while idle, " << after;
    EXPECT_EQ(later.run_ns - before.run_ns, 0u) << "time on a processor while idle, " << after;
  }

  XDesktop desktop_;
  std::unique_ptr<Band> band_;
  XWindow window_ = 0;
};

TEST_P(SeeThrough, TheDesktopBeneathShowsThroughAsItIsRepainted) {
  ASSERT_TRUE(TimeUntilShown(Clock::now(), kWhite, Showing::kSeeThrough));
  for (uint32_t colour : {0x3060C0u, 0x000000u}) {
    const Clock::time_point painted = Clock::now();
    ASSERT_TRUE(desktop_.PaintBackground(colour));
    auto seen = TimeUntilShown(painted, Rgb::Of(colour), Showing::kSeeThrough);
    ASSERT_TRUE(seen) << "the desktop repainted was not seen through the band";
    RecordProperty("seen_through_after_ms_" + std::to_string(colour),
                   std::to_string(seen->count()));
    std::printf("repainted %06X: seen through the band after %lld ms\n", colour,
                static_cast<long long>(seen->count()));
  }
  ASSERT_TRUE(desktop_.Xdotool({"key", "a"}));
  band_->ExpectEndsWithZero();
}

TEST_P(SeeThrough, APressBetweenItsPixelsReachesIt) {
  auto between = PointBetweenItsPixels();
  ASSERT_TRUE(between) << "no pixel of the band lets the desktop through";
  auto [x, y] = *between;
  ASSERT_TRUE(MoveTo(x, y));
  ASSERT_TRUE(Button("click", 1));
  for (int to = y - 5; to >= y - 30; to -= 5) ASSERT_TRUE(MoveTo(x, to));
  ASSERT_TRUE(Eventually([&] { return band_->Top() < kBandTop - 20; }))
      << "the band was not picked up and carried: its top is at " << band_->Top();
  ASSERT_TRUE(Button("click", 1));
  ASSERT_TRUE(desktop_.Ping(window_));
  const int top = band_->Top();

  // Beneath shows through where the band now lies, and a right press there ends it.
  ASSERT_TRUE(MoveTo(1900, 1060));
  std::optional<int> hole;
  Eventually([&] {
    Screen screen = desktop_.Capture();
    for (int at = x; at < x + 16 && screen.width > 0 && !hole; ++at) {
      if (Rgb::Of(screen.At(at, top + 20)) == kWhite) hole = at;
    }
    return hole.has_value();
  });
  ASSERT_TRUE(hole) << "nothing shows through the band where it was put down";
  ASSERT_TRUE(MoveTo(*hole, top + 20));
  ASSERT_TRUE(Button("click", 3));
  band_->ExpectEndsWithZero();
}

TEST_P(SeeThrough, ACompositingManagerThatComesOrGoesChangesHowItShows) {
  ASSERT_TRUE(TimeUntilShown(Clock::now(), kWhite, Showing::kSeeThrough));
  ExpectIdle("see-through");
  for (Showing showing : {Showing::kBlended, Showing::kSeeThrough, Showing::kBlended}) {
    const bool start = showing == Showing::kBlended;
    // From the moment the compositing manager's selection changes hands, as the band hears it.
    ASSERT_TRUE(start ? desktop_.StartCompositor() : desktop_.StopCompositor());
    const Clock::time_point changed = Clock::now();
    auto seen = TimeUntilShown(changed, kWhite, showing);
    ASSERT_TRUE(seen) << (start ? "composed" : "see-through") << " once picom "
                      << (start ? "started" : "stopped");
    std::printf("picom %s: the band shown %s after %lld ms\n", start ? "started" : "stopped",
                start ? "blended" : "see-through", static_cast<long long>(seen->count()));
    ExpectIdle(start ? "blended" : "see-through again");
  }
  ASSERT_TRUE(desktop_.Xdotool({"key", "a"}));
  band_->ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SeeThrough,
                         ::testing::ValuesIn(scenarios::X11WindowManagersWithoutCompositor()),
                         [](const auto& info) { return Under(info.param); });

}  // namespace
}  // namespace stripband::e2e
