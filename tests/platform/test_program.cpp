// The layer tests' program: its window procedure and message loop, and the test side's helpers
// that run its steps and read what it reported.
#include "tests/platform/test_program.h"

#include <cstring>

namespace stripband::testing {
namespace {

// The program runs in a process of its own, so plain globals hold it.
TestProgram* program = nullptr;
// Made only when the program lists accelerators; while it stays null, the loop below never calls
// TranslateAcceleratorA.
HACCEL accelerators = nullptr;

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The step's index travels in wparam. An index past the last step is not run and falls through
  // to the hook and DefWindowProcA like any other message.
  if (message == kRunStep && wparam < program->steps.size()) {
    program->steps[wparam](hwnd);
    return 0;
  }
  // A hook's answer ends the message with that result; std::nullopt passes it on to
  // DefWindowProcA.
  if (program->hook) {
    if (std::optional<LRESULT> answer = program->hook(hwnd, message, wparam, lparam)) {
      return *answer;
    }
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

int Run() {
  WNDCLASSA window_class = {};
  window_class.style = program->class_style;
  window_class.lpfnWndProc = TestWindowProc;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.lpszClassName = kTestClass;
  RegisterClassA(&window_class);
  const RECT& r = program->rect;
  HWND hwnd = CreateWindowExA(0, kTestClass, "", program->style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
  // Exit code 100 tells the test side the window was never made, before any message loop ran.
  if (!hwnd) return 100;
  if (program->show) ShowWindow(hwnd, SW_SHOWNORMAL);
  if (!program->accelerators.empty()) {
    accelerators = CreateAcceleratorTableA(program->accelerators.data(),
                                           static_cast<int>(program->accelerators.size()));
  }
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0)) {
    // A message the accelerator table turned into a command is neither translated nor dispatched a
    // second time.
    if (accelerators && TranslateAcceleratorA(hwnd, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // GetMessageA returned 0 for WM_QUIT, whose wParam is the exit code given to PostQuitMessage.
  return static_cast<int>(msg.wParam);
}

}  // namespace

std::function<int()> Entry(TestProgram test_program) {
  // The lambda owns its copy of the program, and the global points at that copy for as long as Run
  // runs.
  return [test_program]() mutable {
    program = &test_program;
    return Run();
  };
}

void RunStep(ProgramRun& run, uint64_t hwnd, int step) {
  run.PostToWindow(hwnd, kRunStep, static_cast<WPARAM>(step), 0);
}

// Keeps the delivered entries after the last delivery of kRunStep, so the result is empty when no
// step was delivered. For example, delivered kRunStep, delivered A, another kind of entry,
// delivered B gives A, B.
std::vector<TraceEntry> StepTrace(const std::vector<TraceEntry>& trace) {
  size_t begin = trace.size();
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].kind == TraceEntry::Kind::kDelivered && trace[i].message == kRunStep) {
      begin = i + 1;
    }
  }
  std::vector<TraceEntry> delivered;
  for (size_t i = begin; i < trace.size(); ++i) {
    if (trace[i].kind == TraceEntry::Kind::kDelivered) delivered.push_back(trace[i]);
  }
  return delivered;
}

// Only the first report with this name counts; std::nullopt when there is none.
std::optional<std::vector<int64_t>> Find(const std::vector<Report>& reports, const char* what) {
  for (const Report& report : reports) {
    if (report.what == what) return report.values;
  }
  return std::nullopt;
}

}  // namespace stripband::testing
