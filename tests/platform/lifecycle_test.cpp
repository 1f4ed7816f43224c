// Classes and windows coming and going, and the thread's queue: registration rules,
// DestroyWindow's messages, WM_QUIT ending GetMessageA, and where messages can be posted.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// Hands every message to DefWindowProcA, so windows of the classes registered here get only
// default handling.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Sets only the procedure, this module's instance and the name, leaving every other field zero;
// RegisterClassA's atom comes back, and 0 means the registration was refused.
ATOM Register(const char* name) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = PlainProc;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.lpszClassName = name;
  return RegisterClassA(&window_class);
}

// A 100 by 100 popup at the screen's origin with no parent or menu; CreateWindowExA returns NULL
// when the class name matches no registered class.
HWND Create(const char* class_name) {
  return CreateWindowExA(0, class_name, "", WS_POPUP, 0, 0, 100, 100, NULL, NULL,
                         GetModuleHandleA(NULL), NULL);
}

// The window the class calls below create and destroy, in the program's process.
HWND alpha_window = nullptr;

// Each call in order, as the program made it, with what it returned.
struct ClassCall {
  // Label of the report; the test checks the program's reports carry these labels in this same
  // order.
  std::string what;
  // Runs in the program and yields the value reported; bool results are reported as 0 or 1.
  std::function<int64_t()> call;
  // Whether the reported value is expected to be nonzero.
  bool succeeds;
};

// The expected outcomes show class names matching without regard to case: "ALPHA" collides with
// "Alpha", and "alpha" both creates an Alpha window and names Alpha for UnregisterClassA. A class
// cannot be unregistered while one of its windows exists, and an unregistered name can be
// registered again.
TEST(WindowClasses, RegisterOnceAndUnregisterOnlyWithoutWindows) {
  const std::vector<ClassCall> calls = {
      {"register Alpha", [] { return Register("Alpha"); }, true},
      {"register ALPHA again", [] { return Register("ALPHA"); }, false},
      {"register Beta", [] { return Register("Beta"); }, true},
      {"create an Alpha window", [] { return (alpha_window = Create("alpha")) != nullptr; }, true},
      {"unregister alpha with its window alive",
       [] { return UnregisterClassA("alpha", GetModuleHandleA(NULL)); }, false},
      {"create a window of no class", [] { return Create("Gamma") != nullptr; }, false},
      {"destroy the Alpha window", [] { return DestroyWindow(alpha_window); }, true},
      {"unregister Alpha", [] { return UnregisterClassA("Alpha", GetModuleHandleA(NULL)); }, true},
      {"unregister Alpha again", [] { return UnregisterClassA("Alpha", GetModuleHandleA(NULL)); },
       false},
      {"create an Alpha window after", [] { return Create("Alpha") != nullptr; }, false},
      {"register Gamma", [] { return Register("Gamma"); }, true},
      {"register Alpha anew", [] { return Register("Alpha"); }, true},
  };
  // Every call runs in order inside the program, and each result goes out as its own report, so
  // reports[i] belongs to calls[i]; returning 0 ends the program.
  ProgramRun run({}, [&calls] {
    for (const ClassCall& call : calls) ReportToTest(call.what, {call.call()});
    return 0;
  });
  const Ending& ending = run.WaitForEnd();
  // One report per call: fewer would mean the program stopped partway through the list.
  ASSERT_EQ(ending.reports.size(), calls.size());
  std::vector<int64_t> atoms;
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].what);
    EXPECT_EQ(ending.reports[i].what, calls[i].what);
    // Only whether the first value is nonzero is compared, since atoms and BOOLs differ in value
    // but agree on zero as failure.
    EXPECT_EQ(ending.reports[i].values[0] != 0, calls[i].succeeds);
    // Successful registrations in list order are Alpha, Beta, Gamma and Alpha anew, so atoms[0]
    // belongs to the unregistered first Alpha and only indices 1 to 3 are compared below.
    if (calls[i].what.starts_with("register") && calls[i].succeeds) {
      atoms.push_back(ending.reports[i].values[0]);
    }
  }
  // Beta, Gamma and the new Alpha live side by side: each has its own atom.
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_NE(atoms[1], atoms[2]);
  EXPECT_NE(atoms[1], atoms[3]);
  EXPECT_NE(atoms[2], atoms[3]);
  // Beta, Gamma and the second Alpha are still registered when the program ends: 3.
  EXPECT_EQ(ending.classes, 3);
}

// A window created with WS_VISIBLE is shown, and activated, by its creation.
TEST(CreateWindow, WithWsVisibleShowsTheWindow) {
  // The style carries WS_VISIBLE while show is false, so the visible, active window checked below
  // is credited to the style.
  ProgramRun run({}, Entry({.style = WS_POPUP | WS_THICKFRAME | WS_VISIBLE, .show = false}));
  WindowState window = run.OnlyWindow();
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.active);
  EXPECT_TRUE(window.style & WS_VISIBLE);
  std::vector<UINT> delivered = Delivered(run.TakeTrace());
  // Exactly one WM_SHOWWINDOW: showing the window through its style does not send it twice.
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), static_cast<UINT>(WM_SHOWWINDOW)), 1);
}

// DestroyWindow: the window is hidden and gives up activation and focus, then hears
// WM_DESTROY and WM_NCDESTROY last; what was posted to it is never delivered.

TEST(DestroyWindow, HidesDeactivatesThenDestroysAndDropsItsQueuedMessages) {
  // A private message, posted before the window is destroyed so that it sits in the queue when the
  // window goes.
  constexpr UINT kPending = WM_USER + 5;
  // Step 0 posts kPending, destroys the window, then tries the dead handle again: a second
  // DestroyWindow, GetWindowRect and a new post must all return FALSE, and no window may be left
  // active.
  TestProgram program{.steps = {[](HWND hwnd) {
                        PostMessageA(hwnd, kPending, 0, 0);
                        ReportToTest("destroy", {DestroyWindow(hwnd)});
                        RECT rect;
                        ReportToTest("after", {DestroyWindow(hwnd), GetWindowRect(hwnd, &rect),
                                               PostMessageA(hwnd, kPending, 0, 0),
                                               GetActiveWindow() == nullptr});
                      }}};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  // Runs step 0 in the program with the window's handle; the program's report and trace are
  // collected after.
  RunStep(run, hwnd, 0);
  std::vector<TraceEntry> all = run.TakeTrace();
  // all keeps the whole trace for the check that kPending is never retrieved; trace is StepTrace's
  // narrower part of it, used for the order of the window's messages.
  std::vector<TraceEntry> trace = StepTrace(all);

  std::vector<UINT> seen;
  for (const TraceEntry& entry : trace) {
    // Every message seen during the step is addressed to the one window being destroyed.
    EXPECT_EQ(entry.hwnd, hwnd);
    seen.push_back(entry.message);
  }
  // At least two entries, so that seen.size() - 2 below cannot wrap around.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(seen.back(), static_cast<UINT>(WM_NCDESTROY));
  size_t destroy = seen.size() - 2;
  // A message missing from seen makes find return end, whose index seen.size() is not below
  // destroy, so absence fails the check just as a late arrival does.
  for (UINT before : {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE,
                      WM_ACTIVATEAPP, WM_KILLFOCUS}) {
    auto at = std::find(seen.begin(), seen.end(), before);
    EXPECT_LT(static_cast<size_t>(at - seen.begin()), destroy) << "message " << before;
  }
  // The activation messages must all announce the loss: WA_INACTIVE in WM_ACTIVATE, FALSE in
  // WM_NCACTIVATE and WM_ACTIVATEAPP.
  for (const TraceEntry& entry : trace) {
    if (entry.message == WM_ACTIVATE) {
      EXPECT_EQ(LOWORD(entry.wparam), WA_INACTIVE);
    }
    if (entry.message == WM_NCACTIVATE || entry.message == WM_ACTIVATEAPP) {
      EXPECT_EQ(entry.wparam, static_cast<uint64_t>(FALSE));
    }
  }
  // Checked over the whole run, not just the step: kPending was queued for the window and must
  // never be taken from the queue.
  for (UINT retrieved : Retrieved(all)) EXPECT_NE(retrieved, kPending);

  std::vector<Report> reports = run.TakeReports();
  EXPECT_EQ(*Find(reports, "destroy"), std::vector<int64_t>{TRUE});
  // In the order the step reported them: second DestroyWindow, GetWindowRect, PostMessageA, no
  // active window.
  EXPECT_EQ(*Find(reports, "after"), (std::vector<int64_t>{FALSE, FALSE, FALSE, TRUE}));
  EXPECT_TRUE(run.Windows().empty());
}

// GetMessageA returns FALSE for WM_QUIT, wherever it was posted, after what came before it.

struct QuitCase {
  // Becomes the suffix of the test's name through the generator in INSTANTIATE_TEST_SUITE_P.
  std::string name;
  // true posts WM_QUIT to the window's handle, false to the program's thread.
  bool to_window;
};
// gtest prints a parameter with this, so failures name the case rather than dumping its bytes.
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitMessage : public ::testing::TestWithParam<QuitCase> {};

// The exit code is WM_QUIT's wParam, 42 here. In both cases the message is retrieved but never
// dispatched, even when it was addressed to a window.
TEST_P(QuitMessage, EndsTheStandardLoopWithItsCode) {
  ProgramRun run({}, Entry({}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  // Drops the creation's trace, so the only entry retrieved afterwards must be WM_QUIT itself.
  run.TakeTrace();
  if (GetParam().to_window) {
    run.PostToWindow(hwnd, WM_QUIT, 42, 0);
  } else {
    run.PostToProgramThread(WM_QUIT, 42, 0);
  }
  const Ending& ending = run.WaitForEnd();
  EXPECT_TRUE(ending.called_exit);
  EXPECT_EQ(ending.exit_code, 42);
  EXPECT_EQ(Retrieved(ending.trace), std::vector<UINT>{WM_QUIT});
  EXPECT_TRUE(Delivered(ending.trace).empty()) << "WM_QUIT was dispatched";
}

INSTANTIATE_TEST_SUITE_P(Targets, QuitMessage,
                         ::testing::Values(QuitCase{"ToThread", false}, QuitCase{"ToWindow", true}),
                         [](const auto& info) { return info.param.name; });

// The queue holds WM_USER + 1, WM_QUIT carrying 7, then WM_USER + 2. The loop takes WM_USER + 1,
// ends on WM_QUIT, and never retrieves WM_USER + 2, which sits behind it.
TEST(QuitMessage, ComesAfterWhatWasPostedBeforeIt) {
  TestProgram program{.steps = {[](HWND hwnd) {
                        PostMessageA(hwnd, WM_USER + 1, 0, 0);
                        // A NULL window posts to the calling thread's queue.
                        PostMessageA(NULL, WM_QUIT, 7, 0);
                        PostMessageA(hwnd, WM_USER + 2, 0, 0);
                      }}};
  ProgramRun run({}, Entry(program));
  // Drops the earlier trace, so the retrieved list starts with the step's own kRunStep.
  run.TakeTrace();
  RunStep(run, run.OnlyWindow().hwnd, 0);
  const Ending& ending = run.WaitForEnd();
  EXPECT_EQ(ending.exit_code, 7);
  std::vector<UINT> retrieved = Retrieved(ending.trace);
  EXPECT_EQ(retrieved, (std::vector<UINT>{kRunStep, WM_USER + 1, WM_QUIT}));
}

// Posting: to a thread without a queue, to a window that does not exist, to no window.

TEST(Posting, FailsWithoutARecipientAndPostsToTheThreadWithoutAWindow) {
  // Each post's BOOL is reported under its own label; only the two NULL or live-window posts are
  // expected to succeed.
  TestProgram program{.steps = {[](HWND hwnd) {
                        ReportToTest("to an unknown thread",
                                     {PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0)});
                        ReportToTest("to a window that never was",
                                     {PostMessageA(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0)});
                        // A NULL handle makes this a thread message: it succeeds with no window to
                        // receive it.
                        ReportToTest("to no window", {PostMessageA(NULL, WM_USER + 3, 0, 0)});
                        ReportToTest("to the window", {PostMessageA(hwnd, WM_USER + 4, 0, 0)});
                      }}};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.TakeTrace();
  RunStep(run, hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  EXPECT_EQ(*Find(reports, "to an unknown thread"), std::vector<int64_t>{FALSE});
  EXPECT_EQ(*Find(reports, "to a window that never was"), std::vector<int64_t>{FALSE});
  EXPECT_EQ(*Find(reports, "to no window"), std::vector<int64_t>{TRUE});
  EXPECT_EQ(*Find(reports, "to the window"), std::vector<int64_t>{TRUE});

  // What the message loop did after the step: it took both posted messages from the queue.
  std::vector<TraceEntry> trace = run.TakeTrace();
  std::vector<TraceEntry> posted;
  // Keeps only the two posted messages, in trace order, whatever their kind.
  for (const TraceEntry& entry : trace) {
    if (entry.message == WM_USER + 3 || entry.message == WM_USER + 4) posted.push_back(entry);
  }
  // The thread message is taken but reaches no window procedure; the window's is dispatched.
  ASSERT_EQ(posted.size(), 3u);
  // The thread message is retrieved with no window (hwnd 0), and the trace has no delivery for it.
  EXPECT_EQ(posted[0].kind, TraceEntry::Kind::kRetrieved);
  EXPECT_EQ(posted[0].hwnd, 0u);
  EXPECT_EQ(posted[1].kind, TraceEntry::Kind::kRetrieved);
  EXPECT_EQ(posted[1].hwnd, hwnd);
  // WM_USER + 4 is retrieved for the window and then delivered to its procedure as a posted, not
  // sent, message.
  EXPECT_EQ(posted[2].kind, TraceEntry::Kind::kDelivered);
  EXPECT_FALSE(posted[2].sent);
}

// Messages whose lParam points into the sender's memory cannot be posted, to a window or to the
// thread: the receiver would read whatever lies at that address by then. Their neighbours can.

struct PostedMessage {
  // Label of the program's report for this message.
  const char* name;
  UINT message;
  // Whether both posts, to the window and to the thread, are expected to succeed.
  bool posts;
};

// The refused messages carry a pointer to a structure in lParam (CREATESTRUCT, NCCALCSIZE_PARAMS,
// MINMAXINFO, WINDOWPOS, RECT); WM_MOVE, WM_SIZE and WM_NCHITTEST pack coordinates into lParam,
// and WM_USER is the program's own.
const PostedMessage kPostedMessages[] = {
    {"WM_CREATE", WM_CREATE, false},
    {"WM_NCCREATE", WM_NCCREATE, false},
    {"WM_NCCALCSIZE", WM_NCCALCSIZE, false},
    {"WM_GETMINMAXINFO", WM_GETMINMAXINFO, false},
    {"WM_WINDOWPOSCHANGING", WM_WINDOWPOSCHANGING, false},
    {"WM_WINDOWPOSCHANGED", WM_WINDOWPOSCHANGED, false},
    {"WM_SIZING", WM_SIZING, false},
    {"WM_MOVING", WM_MOVING, false},
    {"WM_MOVE", WM_MOVE, true},
    {"WM_SIZE", WM_SIZE, true},
    {"WM_NCHITTEST", WM_NCHITTEST, true},
    {"WM_USER", WM_USER, true},
};

TEST(Posting, RefusesMessagesThatCarryAPointer) {
  // Each message is posted twice with the same lParam, once to the window and once to the thread;
  // both results go in one report, in that order.
  TestProgram program{.steps = {[](HWND hwnd) {
                        for (const PostedMessage& posted : kPostedMessages) {
                          ReportToTest(posted.name,
                                       {PostMessageA(hwnd, posted.message, 0, 0x1234),
                                        PostMessageA(NULL, posted.message, 0, 0x1234)});
                        }
                      }}};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.TakeTrace();
  RunStep(run, hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  std::vector<UINT> retrieved = Retrieved(run.TakeTrace());
  for (const PostedMessage& posted : kPostedMessages) {
    SCOPED_TRACE(posted.name);
    // Both posts agree: {TRUE, TRUE} for messages that post, {FALSE, FALSE} for refused ones.
    std::vector<int64_t> expected(2, posted.posts ? TRUE : FALSE);
    EXPECT_EQ(*Find(reports, posted.name), expected);
    // An accepted message is retrieved twice, once from each post; a refused one never reaches the
    // queue.
    EXPECT_EQ(std::count(retrieved.begin(), retrieved.end(), posted.message), posted.posts ? 2 : 0);
  }
  // Attempting refused posts did not end or crash the program.
  ASSERT_TRUE(run.Running());
}

// Memory the program lost by the time it ended fails the run, with LeakSanitizer's report:
// the process ends with _exit, which would skip the sanitizer's own check at exit.

void* volatile held_block = nullptr;

// Several blocks, so that a copy of the last pointer left in a register or on the stack cannot
// hide them all.
void LoseBlocks() {
  // Each allocation overwrites the pointer to the one before, and the final store clears the last,
  // leaving 16 blocks of 64 bytes unreachable.
  for (int i = 0; i < 16; ++i) held_block = std::malloc(64);
  held_block = nullptr;
}

// Allocated and freed, so nothing remains at the exit.
void FreeABlock() {
  held_block = std::malloc(64);
  std::free(held_block);
  held_block = nullptr;
}

// The block stays reachable through the global, so LeakSanitizer counts it as held, not lost.
void HoldABlock() { held_block = std::malloc(64); }

struct ExitMemory {
  // Names the test case through the generator and PrintTo.
  std::string name;
  // Runs in the program just before it returns and exits.
  void (*before_exit)();
  // Whether the ending is expected to report lost memory and one failure.
  bool leaks;
};
void PrintTo(const ExitMemory& c, std::ostream* os) { *os << c.name; }

class EndingLeaks : public ::testing::TestWithParam<ExitMemory> {};

// Failures raised on this thread while the run is built and ended are intercepted, so the expected
// leak failure is counted in failures instead of failing the test; Lost must produce exactly one,
// carrying LeakSanitizer's report, and the other cases none.
TEST_P(EndingLeaks, FailTheRunOnlyWhenMemoryIsLost) {
  // Without LeakSanitizer there is no leak report to expect, so the cases would fail for the wrong
  // reason.
  if (!LeaksCheckedAtEndings()) GTEST_SKIP() << "a build without LeakSanitizer";
  const ExitMemory& memory = GetParam();
  // An optional lets the run be constructed inside the intercepting scope and still be read after
  // that scope closes.
  std::optional<ProgramRun> run;
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    run.emplace(DesktopSettings{}, [&memory] {
      memory.before_exit();
      return 0;
    });
    // Waiting inside the scope makes the leak failure arrive while the interceptor is still
    // installed.
    run->WaitForEnd();
  }
  // Read again after the interceptor is gone, so checks that fail here count against this test as
  // usual.
  const Ending& ending = run->WaitForEnd();
  EXPECT_TRUE(ending.called_exit);
  EXPECT_EQ(ending.leaked, memory.leaks);
  ASSERT_EQ(failures.size(), memory.leaks ? 1 : 0);
  if (memory.leaks) {
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("LeakSanitizer"),
              std::string::npos)
        << "the failure does not carry the report";
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, EndingLeaks,
                         ::testing::Values(ExitMemory{"Lost", LoseBlocks, true},
                                           ExitMemory{"Freed", FreeABlock, false},
                                           ExitMemory{"HeldByAGlobal", HoldABlock, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace stripband::testing
