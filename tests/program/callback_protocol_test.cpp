// The window toolkit's callback protocol, as any program written against it relies on: a
// callback's answer other than ContinueProcessing ends the message there and is the window
// procedure's result; ContinueProcessing lets the toolkit and DefWindowProcA go on.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/program_run.h"
#include "toolkit/window_toolkit.h"

namespace stripband::testing {
namespace {

constexpr UINT kAnswered = WM_USER + 1;  // the callback answers it with 7
constexpr char kClass[] = "ProtocolWindow";

LRESULT CALLBACK Callback(HWND, UINT message, WPARAM, LPARAM) {
  if (message == kAnswered) return 7;
  // Its own answer to the hit test: the whole window is the caption.
  if (message == WM_NCHITTEST) return HTCAPTION;
  return ContinueProcessing;
}

int ProtocolProgram() {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = ToolkitWindowProc;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.lpszClassName = kClass;
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, kClass, "", WS_POPUP | WS_THICKFRAME, 100, 100, 400, 200, NULL,
                                NULL, GetModuleHandleA(NULL), NULL);
  ShowWindow(window, SW_SHOWNORMAL);
  SetMessageCallback(window, Callback);
  ReportToTest("answered", {SendMessageA(window, kAnswered, 0, 0)});
  ReportToTest("hit test", {SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(300, 200))});
  ReportToTest("passed on", {SendMessageA(window, WM_MOUSEACTIVATE, 0, 0)});
  // A close request that the callback lets pass becomes the toolkit's close event.
  SendMessageA(window, WM_CLOSE, 0, 0);
  ReportToTest("after the close request", {WaitEvent(window), IsWindow(window)});
  DestroyWindow(window);
  UnregisterClassA(kClass, GetModuleHandleA(NULL));
  return 0;
}

TEST(CallbackProtocol, AnAnswerEndsTheMessageAndContinueProcessingGoesOn) {
  ProgramRun run({}, ProtocolProgram);
  const Ending& ending = run.WaitForEnd();
  ASSERT_EQ(ending.reports.size(), 4u);
  EXPECT_EQ(ending.reports[0].values, std::vector<int64_t>{7});
  EXPECT_EQ(ending.reports[1].values, std::vector<int64_t>{HTCAPTION});
  EXPECT_EQ(ending.reports[2].values, std::vector<int64_t>{MA_ACTIVATE}) << "DefWindowProcA's";
  EXPECT_EQ(ending.reports[3].values, (std::vector<int64_t>{WM_CLOSE, TRUE}));
}

}  // namespace
}  // namespace stripband::testing
