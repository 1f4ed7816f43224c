// IsWindow: a handle names a window from its creation to its destruction, both messages that
// bracket its life included, and nothing after or before.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

TEST(IsWindow, HoldsFromCreationToDestruction) {
  TestProgram program{
      .hook = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_NCCREATE) ReportToTest("creating", {IsWindow(hwnd)});
        if (message == WM_NCDESTROY) ReportToTest("destroying", {IsWindow(hwnd)});
        return std::nullopt;
      },
      .steps = {[](HWND hwnd) {
        ReportToTest("alive",
                     {IsWindow(hwnd), IsWindow(NULL), IsWindow(reinterpret_cast<HWND>(0x7777))});
        DestroyWindow(hwnd);
        ReportToTest("destroyed", {IsWindow(hwnd)});
      }}};
  ProgramRun run({}, Entry(program));
  RunStep(run, run.OnlyWindow().hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  EXPECT_EQ(*Find(reports, "creating"), std::vector<int64_t>{TRUE});
  EXPECT_EQ(*Find(reports, "alive"), (std::vector<int64_t>{TRUE, FALSE, FALSE}));
  EXPECT_EQ(*Find(reports, "destroying"), std::vector<int64_t>{TRUE});
  EXPECT_EQ(*Find(reports, "destroyed"), std::vector<int64_t>{FALSE});
}

}  // namespace
}  // namespace stripband::testing
