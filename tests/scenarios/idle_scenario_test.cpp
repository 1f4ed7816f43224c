// The band left alone costs nothing, on every desktop of desktops.cpp: while it waits it makes
// no system call and never runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "tests/scenarios/desktops.h"
#include "tests/scenarios/scenario_desktop.h"
#include "tests/support/band_on_screen.h"
#include "tests/support/process_watch.h"

namespace stripband::scenarios {
namespace {

using namespace std::chrono_literals;
using testing::kBandTop;
using testing::ProcessState;
using testing::ReadProcessState;
using testing::SystemCalls;

constexpr auto kIdle = 2s;

struct IdleCase {
  const char* name;
  int pointer_moves;  // over the band at the start of the watch: the control
};
void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

class BandIdle : public ::testing::TestWithParam<std::tuple<DesktopRow, IdleCase>> {};

TEST_P(BandIdle, MakesNoSystemCallAndNeverRunsUntilSomethingHappens) {
  const auto& [row, c] = GetParam();
  std::unique_ptr<ScenarioDesktop> desktop = row.make();
  ASSERT_EQ(desktop->Start({}), "");
  ASSERT_EQ(desktop->StartBand(), "");
  // The pointer over the band first, so that the watch starts with the band at rest after it.
  ASSERT_TRUE(desktop->Step(100, kBandTop + 30));
  ASSERT_TRUE(desktop->BringToRest()) << "the band never came to rest";

  const pid_t pid = desktop->band().pid();
  auto act = [&] {
    // Each handled before the next, so that each is a wake-up of its own.
    for (int i = 0; i < c.pointer_moves; ++i) {
      ASSERT_TRUE(desktop->Step(100 + 40 * i, kBandTop + 10 + i % 2));
    }
  };
  ProcessState before = ReadProcessState(pid);
  act();
  std::this_thread::sleep_for(kIdle);
  ProcessState after = ReadProcessState(pid);
  int calls = SystemCalls(desktop->directory(), pid, kIdle, act);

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
  EXPECT_TRUE(desktop->band().Running());
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandIdle,
                         ::testing::Combine(::testing::ValuesIn(Desktops()),
                                            ::testing::Values(IdleCase{"Plain", 0},
                                                              IdleCase{"PointerMoves", 5})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace stripband::scenarios
