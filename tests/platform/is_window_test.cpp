// IsWindow: a handle names a window from its creation to its destruction, both messages that
// bracket its life included, and nothing after or before, not even once later windows came.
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
        // A handle is never given again: one kept past its window never names a later one.
        HWND later = CreateWindowExA(0, kTestClass, "", WS_POPUP, 0, 0, 10, 10, NULL, NULL,
                                     GetModuleHandleA(NULL), NULL);
        ReportToTest("after another creation", {IsWindow(hwnd), IsWindow(later), later != hwnd});
      }}};
  ProgramRun run({}, Entry(program));
  RunStep(run, run.OnlyWindow().hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  EXPECT_EQ(*Find(reports, "creating"), std::vector<int64_t>{TRUE});
  EXPECT_EQ(*Find(reports, "alive"), (std::vector<int64_t>{TRUE, FALSE, FALSE}));
  EXPECT_EQ(*Find(reports, "destroying"), std::vector<int64_t>{TRUE});
  EXPECT_EQ(*Find(reports, "destroyed"), std::vector<int64_t>{FALSE});
  EXPECT_EQ(*Find(reports, "after another creation"), (std::vector<int64_t>{FALSE, TRUE, TRUE}));
}

}  // namespace
}  // namespace stripband::testing
