// The test driver itself: whatever the order in which a program's ending and the test's
// requests meet, the driver reads the ending whole.
#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace stripband::testing {
namespace {

// The program ends on its own while the test is not asking it anything, and is gone before the
// test's next request is sent: the request cannot reach it, but its ending must still be read.
TEST(ProgramRunEndings, AnEndingIsReadWhenTheNextRequestFindsTheProgramGone) {
  int end_now[2];
  ASSERT_EQ(pipe(end_now), 0);
  ProgramRun run({}, [&end_now] {
    ReportToTest("pid", {getpid()});
    std::thread([&end_now] {
      char byte;
      if (read(end_now[0], &byte, 1) == 1) ExitProcess(0);
    }).detach();
    MSG msg;
    for (;;) GetMessageA(&msg, NULL, 0, 0);
    return 1;
  });
  std::vector<Report> reports = run.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  const auto pid = static_cast<pid_t>(reports[0].values.at(0));

  ASSERT_EQ(write(end_now[1], "x", 1), 1);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);  // gone, not yet reaped
  close(end_now[0]);
  close(end_now[1]);

  EXPECT_FALSE(run.Running());
  const Ending& ending = run.WaitForEnd();
  EXPECT_TRUE(ending.called_exit);
  EXPECT_EQ(ending.exit_code, 0);
}

// A program that ends before the test's first request is answered: its report and its exit
// race the constructor's request. Many runs, so that both orders occur.
TEST(ProgramRunEndings, AProgramThatEndsAtOnceIsReadWhole) {
  constexpr int kRuns = 300;
  for (int i = 0; i < kRuns; ++i) {
    ProgramRun run({}, [] {
      ReportToTest("started", {});
      ExitProcess(0);
      return 1;
    });
    EXPECT_FALSE(run.Running());
    const Ending& ending = run.WaitForEnd();
    ASSERT_TRUE(ending.called_exit) << "run " << i;
    ASSERT_EQ(ending.exit_code, 0) << "run " << i;
    ASSERT_EQ(ending.reports.size(), 1u) << "run " << i;
  }
}

}  // namespace
}  // namespace stripband::testing
