// Sleep on the desktop's clock, and the system timer resolution: periods raised and restored in
// pairs, and the finest one in force while the process sleeps.
#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/sleep.h"
#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"
#include "winmm/timer_period.h"

namespace stripband::testing {
namespace {

// One timer call, its label in the reports, and the result it must give.
struct TimerCall {
  std::string what;
  std::function<MMRESULT()> call;
  MMRESULT result;
};

// Period 0 is refused. Both raises of 5 count, so "end 5" ends only one of them. Ending 2, never
// raised, fails, and so does a second end of 1 once its single raise is gone, leaving one period
// outstanding.
TEST(TimerPeriods, EachEndMustNameAPeriodStillRaised) {
  const std::vector<TimerCall> calls = {
      {"begin 0", [] { return timeBeginPeriod(0); }, TIMERR_NOCANDO},
      {"begin 1", [] { return timeBeginPeriod(1); }, TIMERR_NOERROR},
      {"begin 5", [] { return timeBeginPeriod(5); }, TIMERR_NOERROR},
      {"begin 5 again", [] { return timeBeginPeriod(5); }, TIMERR_NOERROR},
      {"end 2, never raised", [] { return timeEndPeriod(2); }, TIMERR_NOCANDO},
      {"end 5", [] { return timeEndPeriod(5); }, TIMERR_NOERROR},
      {"end 1", [] { return timeEndPeriod(1); }, TIMERR_NOERROR},
      {"end 1 again", [] { return timeEndPeriod(1); }, TIMERR_NOCANDO},
  };
  TestProgram program{.steps = {[&calls](HWND) {
                        // Each result is reported under its own call's label, so the test side
                        // finds it by name and not by order.
                        for (const TimerCall& call : calls) ReportToTest(call.what, {call.call()});
                        ReportToTest("outstanding", {platform::winmm::OutstandingTimerPeriods()});
                      }}};
  ProgramRun run({}, Entry(program));
  RunStep(run, run.OnlyWindow().hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  for (const TimerCall& call : calls) {
    SCOPED_TRACE(call.what);
    // Comparing the optional with a vector fails as well when the report is missing.
    EXPECT_EQ(Find(reports, call.what.c_str()), std::vector<int64_t>{call.result});
  }
  EXPECT_EQ(Find(reports, "outstanding"), std::vector<int64_t>{1})
      << "the second 5 is still raised";
}

// Each sleep is recorded with the finest period raised at the time: 10 ms with none (0), 20 with
// 5, 30 with 1 and 5 raised (1), 40 with only 5 left.
TEST(Sleeping, AdvancesTheClockWithTheFinestPeriodRaisedMeanwhile) {
  TestProgram program{.steps = {[](HWND) {
                        Sleep(10);
                        timeBeginPeriod(5);
                        Sleep(20);
                        timeBeginPeriod(1);
                        Sleep(30);
                        timeEndPeriod(1);
                        Sleep(40);
                        timeEndPeriod(5);
                        std::vector<int64_t> slept;
                        for (const platform::kernel::SleepRecord& sleep :
                             platform::kernel::Sleeps()) {
                          slept.insert(slept.end(), {sleep.milliseconds, sleep.timer_period});
                        }
                        ReportToTest("slept", slept);
                        ReportToTest("outstanding", {platform::winmm::OutstandingTimerPeriods()});
                      }}};
  ProgramRun run({}, Entry(program));
  uint32_t before = run.Now();
  RunStep(run, run.OnlyWindow().hwnd, 0);
  // The desktop's clock moves by exactly the time slept: 10 + 20 + 30 + 40 = 100 ms.
  EXPECT_EQ(run.Now() - before, 100u);
  std::vector<Report> reports = run.TakeReports();
  // Pairs of milliseconds and period, flattened in the order the sleeps happened.
  EXPECT_EQ(Find(reports, "slept"), (std::vector<int64_t>{10, 0, 20, 5, 30, 1, 40, 5}));
  // Every raise was matched by an end, so none remain.
  EXPECT_EQ(Find(reports, "outstanding"), std::vector<int64_t>{0});
}

// The record keeps the latest sleeps: up to its size all of them, past it the oldest go.
TEST(Sleeping, TheRecordKeepsTheLatestSleeps) {
  using platform::kernel::kSleepsKept;
  struct Case {
    const char* what;
    int sleeps;
    // Sleep i lasts i ms, so each recorded length also names which sleep it was.
    int first_kept;  // each sleep lasts its number of milliseconds, from 1
  };
  const int kept = static_cast<int>(kSleepsKept);
  // With kSleepsKept = N, the second case makes N + 1 sleeps of 1 to N + 1 ms, and only the first
  // one is dropped, leaving 2 to N + 1.
  for (const Case& c :
       {Case{"as many as it keeps", kept, 1}, Case{"one more than it keeps", kept + 1, 2}}) {
    SCOPED_TRACE(c.what);
    TestProgram program{.steps = {[&c](HWND) {
                          for (int i = 1; i <= c.sleeps; ++i) Sleep(static_cast<DWORD>(i));
                          std::vector<int64_t> slept;
                          for (const platform::kernel::SleepRecord& sleep :
                               platform::kernel::Sleeps()) {
                            slept.push_back(sleep.milliseconds);
                          }
                          ReportToTest("slept", slept);
                        }}};
    ProgramRun run({}, Entry(program));
    RunStep(run, run.OnlyWindow().hwnd, 0);
    std::vector<int64_t> expected;
    // The expected record: every length from first_kept through the last sleep, oldest first.
    for (int i = c.first_kept; i <= c.sleeps; ++i) expected.push_back(i);
    EXPECT_EQ(Find(run.TakeReports(), "slept"), expected);
  }
}

}  // namespace
}  // namespace stripband::testing
