// The test driver itself: whatever the order in which a program's ending and the test's
// requests meet, the driver reads the ending whole.
#include "tests/support/program_run.h"

#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/headless/headless_display.h"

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

// The failures a run of an empty program adds, from the start to the ending.
std::vector<std::string> FailuresOfARun() {
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ProgramRun run({}, [] { return 0; });
    run.WaitForEnd();
  }
  std::vector<std::string> messages;
  for (int i = 0; i < failures.size(); ++i) {
    messages.push_back(failures.GetTestPartResult(i).message());
  }
  return messages;
}

ATOM RegisterHeldClass() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "Held";
  return RegisterClassA(&window_class);
}

// One thing the test process may hold: takes it and returns how to let it go.
struct HeldThing {
  const char* what;  // as the refusal counts it
  std::function<std::function<void()>()> take;
};

// A program started from a process that holds something of the layer would inherit it and count
// it as its own at its ending: no run starts while the test process holds one thing of a kind,
// and one does once it has let it go.
TEST(ProgramRunStart, RefusedWhileTheTestProcessHoldsAnythingOfTheLayer) {
  const HeldThing things[] = {
      {"1 windows",
       [] {
         platform::display::InstallDisplay(std::make_unique<platform::display::HeadlessDisplay>(
             platform::display::HeadlessSettings{}));
         RegisterHeldClass();
         HWND window = CreateWindowExA(0, "Held", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
         EXPECT_NE(window, nullptr);
         return [window] {
           DestroyWindow(window);
           UnregisterClassA("Held", GetModuleHandleA(nullptr));
           platform::display::InstallDisplay(nullptr);
         };
       }},
      {"1 classes",
       [] {
         EXPECT_NE(RegisterHeldClass(), 0);
         return [] { UnregisterClassA("Held", GetModuleHandleA(nullptr)); };
       }},
      {"1 accelerator tables",
       [] {
         ACCEL entry{FVIRTKEY, 'A', 1};
         HACCEL table = CreateAcceleratorTableA(&entry, 1);
         EXPECT_NE(table, nullptr);
         return [table] { DestroyAcceleratorTable(table); };
       }},
      {"1 timer periods",
       [] {
         EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
         return [] { timeEndPeriod(1); };
       }},
      {"1 bitmaps",
       [] {
         BITMAPINFO info{};
         info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
         info.bmiHeader.biWidth = 1;
         info.bmiHeader.biHeight = 1;
         info.bmiHeader.biPlanes = 1;
         info.bmiHeader.biBitCount = 32;
         info.bmiHeader.biCompression = BI_RGB;
         void* bits = nullptr;
         HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
         EXPECT_NE(bitmap, nullptr);
         return [bitmap] { DeleteObject(bitmap); };
       }},
      {"1 device contexts",
       [] {
         HDC dc = CreateCompatibleDC(nullptr);
         EXPECT_NE(dc, nullptr);
         return [dc] { DeleteDC(dc); };
       }},
  };
  for (const HeldThing& thing : things) {
    SCOPED_TRACE(thing.what);
    std::function<void()> let_go = thing.take();
    std::vector<std::string> refused = FailuresOfARun();
    let_go();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find(std::string("holds ") + thing.what), std::string::npos) << refused[0];
    EXPECT_EQ(FailuresOfARun(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace stripband::testing
