// The band left alone costs nothing: while it waits it makes no system call and never runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/band_picture.h"
#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"
#include "tests/support/process_watch.h"

namespace stripband::e2e {
namespace {

using namespace std::chrono_literals;
using testing::AtRestInItsWait;
using testing::ProcessState;
using testing::ReadProcessState;
using testing::SystemCalls;

constexpr auto kIdle = 2s;

struct IdleCase {
  const char* name;
  WindowManager window_manager;
  int pointer_moves;  // over the band at the start of the watch: the control
};

class BandIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(BandIdle, MakesNoSystemCallAndNeverRunsUntilSomethingHappens) {
  const IdleCase& c = GetParam();
  XDesktop desktop;
  ASSERT_EQ(desktop.Start({.window_manager = c.window_manager}), "");
  Band band(desktop);
  auto shown = band.WaitShown();
  ASSERT_TRUE(shown) << band.Stderr();
  // The compositor starts redirecting, and maps its overlay window, only when it first paints:
  // a window mapped on the desktop, which the band hears of. Watch once the band is on the
  // screen and has handled all the desktop told it until then. (mutter composes its screen
  // before it shows a window.)
  if (desktop.CanCapture()) {
    ASSERT_TRUE(Eventually([&] {
      return !RowNotShownOver(desktop.Capture(), Rgb::Of(0xFFFFFF)).has_value();
    })) << "the band never showed on the screen";
  }
  // NOTE: the band answers a ping to the root window, and hears its own answer there as a window
  // of the root's: one more wake-up, which may come late. Once the server has sent it (a round
  // trip after the answer), the watch waits until the band has read all there was.
  ASSERT_TRUE(desktop.Ping(shown->window));
  desktop.Sync();
  pid_t pid = band.process().pid();
  ASSERT_TRUE(Eventually([&] { return AtRestInItsWait(pid); })) << "the band never came to rest";

  auto act = [&] {
    for (int i = 0; i < c.pointer_moves; ++i) {
      ASSERT_TRUE(desktop.Xdotool(
          {"mousemove", std::to_string(100 + 40 * i), std::to_string(kBandTop + 10 + i % 2)}));
    }
  };
  ProcessState before = ReadProcessState(pid);
  act();
  std::this_thread::sleep_for(kIdle);
  ProcessState after = ReadProcessState(pid);
  int calls = SystemCalls(desktop.directory(), pid, kIdle, act);

  if (c.pointer_moves == 0) {
    EXPECT_EQ(after.run_ns - before.run_ns, 0u) << "nanoseconds on a processor while idle";
    EXPECT_EQ(after.switches - before.switches, 0) << "wake-ups while idle";
    EXPECT_EQ(calls, 0) << "system calls while idle";
  } else {
    // The same watches see the work that pointer moves cause.
    EXPECT_GT(after.run_ns - before.run_ns, 0u);
    EXPECT_GE(after.switches - before.switches, 1);
    // The band may read several moves at once.
    EXPECT_GE(calls, 1);
  }
  EXPECT_TRUE(band.process().Running());
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandIdle,
                         ::testing::Values(IdleCase{"Plain", WindowManager::kNone, 0},
                                           IdleCase{"UnderOpenbox", WindowManager::kOpenbox, 0},
                                           IdleCase{"UnderMutter", WindowManager::kMutter, 0},
                                           IdleCase{"PointerMoves", WindowManager::kNone, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stripband::e2e
