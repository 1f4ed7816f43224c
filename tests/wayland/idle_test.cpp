// The band left alone on a Wayland desktop (sway, KWin) costs nothing: while it waits it makes
// no system call and never runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {
namespace {

constexpr auto kIdle = 2s;

struct IdleCase {
  const char* name;
  int pointer_moves;  // over the band at the start of the watch: the control
};

class BandIdle : public ::testing::TestWithParam<std::tuple<DesktopKind, IdleCase>> {};

TEST_P(BandIdle, MakesNoSystemCallAndNeverRunsUntilSomethingHappens) {
  const auto& [kind, c] = GetParam();
  std::unique_ptr<Desktop> owned = MakeDesktop(kind);
  Desktop& desktop = *owned;
  ASSERT_EQ(desktop.Start(0xFFFFFF), "");
  Band band(desktop);
  ASSERT_TRUE(band.WaitShownAt(kBandTop, Rgb{255, 255, 255})) << band.Stderr();
  // The pointer over the band first, so that the watch starts with the band at rest after it.
  ProcessState entered = ReadProcessState(band.pid());
  ASSERT_TRUE(desktop.MoveTo(100, kBandTop + 30));
  ASSERT_TRUE(WokeAndWaits(desktop, band.pid(), entered));

  pid_t pid = band.pid();
  auto act = [&] {
    // Each handled before the next, so that each is a wake-up of its own.
    for (int i = 0; i < c.pointer_moves; ++i) {
      ProcessState moving = ReadProcessState(band.pid());
      ASSERT_TRUE(desktop.MoveTo(100 + 40 * i, kBandTop + 10 + i % 2));
      ASSERT_TRUE(WokeAndWaits(desktop, band.pid(), moving));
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
    EXPECT_GE(calls, c.pointer_moves);
  }
  EXPECT_TRUE(band.process().Running());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, BandIdle,
    ::testing::Combine(::testing::Values(DesktopKind::kSway, DesktopKind::kKwin),
                       ::testing::Values(IdleCase{"Plain", 0}, IdleCase{"PointerMoves", 5})),
    [](const auto& info) {
      return std::string(NameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace stripband::wayland_e2e
