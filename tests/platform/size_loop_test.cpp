// The resize loop as other programs can reach it: a size command posted while no button is
// held, a second one while a loop runs, messages posted meanwhile, and a close request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/test_program.h"
#include "user/input_state.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// TestProgram's window is {100, 100, 500, 300} with a 4-pixel border.
constexpr POINT kTopBorder = {300, 101};
constexpr POINT kClientPoint = {300, 200};

size_t CountDelivered(const std::vector<TraceEntry>& trace, UINT message) {
  size_t count = 0;
  for (UINT delivered : Delivered(trace)) count += delivered == message;
  return count;
}

// Where a message first reached the window procedure in the trace, or the trace's size.
size_t IndexOf(const std::vector<TraceEntry>& trace, UINT message) {
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].kind == TraceEntry::Kind::kDelivered && trace[i].message == message) return i;
  }
  return trace.size();
}

// Ways a resize loop begins: the user's press on the top border, which holds the button, and
// another program's post of what such a press or the window menu would send, without it.
enum class Start { kBorderPress, kPostedBorderPress, kPostedSizeCommand };
void PrintTo(Start start, std::ostream* os) {
  *os << (start == Start::kBorderPress         ? "BorderPress"
          : start == Start::kPostedBorderPress ? "PostedBorderPress"
                                               : "PostedSizeCommand");
}

void Begin(ProgramRun& run, uint64_t hwnd, Start start) {
  switch (start) {
    case Start::kBorderPress:
      run.MovePointer(kTopBorder.x, kTopBorder.y);
      run.Press(Mouse::kLeft);
      break;
    case Start::kPostedBorderPress:
      run.PostToWindow(hwnd, WM_NCLBUTTONDOWN, HTTOP, MAKELPARAM(kTopBorder.x, kTopBorder.y));
      break;
    case Start::kPostedSizeCommand:
      run.PostToWindow(hwnd, WM_SYSCOMMAND, SC_SIZE + 3, MAKELPARAM(kTopBorder.x, kTopBorder.y));
      break;
  }
}

struct Nesting {
  std::string name;
  Start first;
  Start second;  // posted while the first loop runs
};
void PrintTo(const Nesting& c, std::ostream* os) { *os << c.name; }

class SizeLoopNesting : public ::testing::TestWithParam<Nesting> {};

// One loop at a time: a second one would take the release the first waits for, and leave the
// first holding the mouse after it.
TEST_P(SizeLoopNesting, ASizeCommandDuringTheLoopStartsNoSecondOne) {
  const Nesting& c = GetParam();
  ProgramRun run({}, Entry({}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.MovePointer(kTopBorder.x, kTopBorder.y);
  run.TakeTrace();
  Begin(run, hwnd, c.first);
  run.MovePointer(kTopBorder.x, kTopBorder.y - 20);
  Begin(run, hwnd, c.second);
  run.MovePointer(kTopBorder.x, kTopBorder.y - 30);
  std::vector<TraceEntry> during = run.TakeTrace();
  EXPECT_EQ(CountDelivered(during, WM_SYSCOMMAND), 2u) << "the second command did not arrive";
  EXPECT_EQ(CountDelivered(during, WM_ENTERSIZEMOVE), 1u);
  EXPECT_EQ(CountDelivered(during, WM_EXITSIZEMOVE), 0u);
  EXPECT_EQ(run.OnlyWindow().rect.top, 70) << "the loop stopped following the pointer";

  run.Release(Mouse::kLeft);
  std::vector<TraceEntry> after = run.TakeTrace();
  EXPECT_EQ(CountDelivered(after, WM_EXITSIZEMOVE), 1u);
  EXPECT_EQ(CountDelivered(after, WM_ENTERSIZEMOVE), 0u);

  // The mouse is free again, and the next press on the border starts a loop of its own.
  run.MovePointer(kClientPoint.x, kClientPoint.y);
  EXPECT_GE(CountDelivered(run.TakeTrace(), WM_MOUSEMOVE), 1u) << "the mouse is still held";
  run.MovePointer(kTopBorder.x, 71);
  run.Press(Mouse::kLeft);
  EXPECT_EQ(CountDelivered(run.TakeTrace(), WM_ENTERSIZEMOVE), 1u);
  run.Release(Mouse::kLeft);
  EXPECT_EQ(CountDelivered(run.TakeTrace(), WM_EXITSIZEMOVE), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Posted, SizeLoopNesting,
    ::testing::Values(
        Nesting{"BorderPressInABorderDrag", Start::kBorderPress, Start::kPostedBorderPress},
        Nesting{"SizeCommandInABorderDrag", Start::kBorderPress, Start::kPostedSizeCommand},
        Nesting{"BorderPressInAPostedOne", Start::kPostedBorderPress, Start::kPostedBorderPress},
        Nesting{"SizeCommandInAPostedOne", Start::kPostedSizeCommand, Start::kPostedSizeCommand}),
    [](const auto& info) { return info.param.name; });

// A size command that the window sends itself while its loop runs, from a posted step that
// the loop dispatches.
TEST(SizeLoop, TheWindowsOwnSizeCommandDuringTheLoopStartsNoSecondOne) {
  TestProgram program{.steps = {[](HWND hwnd) {
                        ReportToTest("sent", {SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + 2, 0)});
                      }}};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  Begin(run, hwnd, Start::kBorderPress);
  RunStep(run, hwnd, 0);
  ASSERT_TRUE(Find(run.TakeReports(), "sent")) << "the loop did not dispatch the step";
  run.Release(Mouse::kLeft);
  std::vector<TraceEntry> trace = run.TakeTrace();
  EXPECT_EQ(CountDelivered(trace, WM_ENTERSIZEMOVE), 1u);
  EXPECT_EQ(CountDelivered(trace, WM_EXITSIZEMOVE), 1u);
  run.MovePointer(kClientPoint.x, kClientPoint.y);
  EXPECT_GE(CountDelivered(run.TakeTrace(), WM_MOUSEMOVE), 1u) << "the mouse is still held";
}

// Keys and buttons the loop takes read the same after it as outside one: a key that toggles, the
// character of a key's press (TranslateMessage's), and a press of the button the loop does not
// end on, which the next mouse move carries.
TEST(SizeLoop, KeysAndPressesItTakesReadAfterItAsOutsideOne) {
  struct After {
    size_t loops;
    bool caps_toggled, caps_down;
    int a_typed;
    bool right_held;
  };
  auto run_with = [](bool in_loop) {
    ProgramRun run({}, Entry({}));
    const POINT start = in_loop ? kTopBorder : kClientPoint;
    run.MovePointer(start.x, start.y);
    run.TakeTrace();
    run.Press(Mouse::kLeft);
    run.KeyDown(VK_CAPITAL);
    run.KeyUp(VK_CAPITAL);
    run.KeyDown('A');
    run.KeyUp('A');
    run.Press(Mouse::kRight);
    run.Release(Mouse::kLeft);
    run.MovePointer(kClientPoint.x, kClientPoint.y + 10);
    After after{};
    uint64_t move_keys = 0;
    for (const TraceEntry& entry : run.TakeTrace()) {
      after.loops +=
          entry.kind == TraceEntry::Kind::kDelivered && entry.message == WM_ENTERSIZEMOVE;
      if (entry.kind == TraceEntry::Kind::kDelivered && entry.message == WM_MOUSEMOVE) {
        move_keys = entry.wparam;
      }
    }
    const platform::user::KeyState keys = run.Peek(&platform::user::Input().keys);
    after.caps_toggled = keys.toggled[VK_CAPITAL];
    after.caps_down = keys.down[VK_CAPITAL];
    after.a_typed = keys.last_press[size_t{'A'}].character;
    after.right_held = (move_keys & MK_RBUTTON) != 0;
    return after;
  };
  const After outside = run_with(false);
  const After inside = run_with(true);
  EXPECT_EQ(outside.loops, 0u);
  EXPECT_EQ(inside.loops, 1u);
  EXPECT_TRUE(outside.caps_toggled);
  EXPECT_EQ(outside.a_typed, 'A');  // with Caps Lock on
  EXPECT_TRUE(outside.right_held);
  EXPECT_EQ(inside.caps_toggled, outside.caps_toggled);
  EXPECT_EQ(inside.caps_down, outside.caps_down);
  EXPECT_EQ(inside.a_typed, outside.a_typed);
  EXPECT_EQ(inside.right_held, outside.right_held);
}

// A loop that another program's post began holds the mouse without the button, dispatches what
// is posted meanwhile, and ends as a drag from the border does.

struct LoopEnding {
  std::string name;
  Start start;
  BYTE key;  // ends the loop instead of a click when not 0
  RECT result;
};
void PrintTo(const LoopEnding& c, std::ostream* os) { *os << c.name; }

class PostedSizeLoop : public ::testing::TestWithParam<LoopEnding> {};

TEST_P(PostedSizeLoop, HoldsTheMouseDispatchesPostedMessagesAndEnds) {
  constexpr UINT kPosted = WM_USER + 5;
  const LoopEnding& c = GetParam();
  ProgramRun run({}, Entry({}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.MovePointer(kTopBorder.x, kTopBorder.y);
  run.TakeTrace();
  Begin(run, hwnd, c.start);
  run.MovePointer(kTopBorder.x, kTopBorder.y - 41);
  run.MovePointer(kClientPoint.x, kTopBorder.y - 20);
  run.PostToWindow(hwnd, kPosted, 1, 2);
  std::vector<TraceEntry> during = run.TakeTrace();
  EXPECT_EQ(CountDelivered(during, WM_ENTERSIZEMOVE), 1u);
  EXPECT_EQ(CountDelivered(during, kPosted), 1u) << "the loop did not dispatch it";
  for (UINT message : {WM_MOUSEMOVE, WM_NCMOUSEMOVE}) {
    EXPECT_EQ(CountDelivered(during, message), 0u) << "message " << message << " got through";
  }

  if (c.key) {
    run.KeyDown(c.key);
    run.KeyUp(c.key);
  } else {
    run.Press(Mouse::kLeft);
    run.Release(Mouse::kLeft);
  }
  EXPECT_EQ(CountDelivered(run.TakeTrace(), WM_EXITSIZEMOVE), 1u);
  WindowState window = run.OnlyWindow();
  EXPECT_EQ(window.rect.left, c.result.left);
  EXPECT_EQ(window.rect.top, c.result.top);
  EXPECT_EQ(window.rect.right, c.result.right);
  EXPECT_EQ(window.rect.bottom, c.result.bottom);
  run.MovePointer(kClientPoint.x, kClientPoint.y);
  EXPECT_GE(CountDelivered(run.TakeTrace(), WM_MOUSEMOVE), 1u) << "the mouse is still held";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PostedSizeLoop,
    ::testing::Values(
        LoopEnding{"BorderPressThenClick", Start::kPostedBorderPress, 0, {100, 80, 500, 300}},
        LoopEnding{"SizeCommandThenClick", Start::kPostedSizeCommand, 0, {100, 80, 500, 300}},
        LoopEnding{
            "BorderPressThenEnter", Start::kPostedBorderPress, VK_RETURN, {100, 80, 500, 300}},
        LoopEnding{
            "SizeCommandThenEsc", Start::kPostedSizeCommand, VK_ESCAPE, {100, 100, 500, 300}}),
    [](const auto& info) { return info.param.name; });

// A close request ends the loop at once, the size as it is, and then reaches the window as the
// close command: on Windows the taskbar that sends it takes the mouse from the loop first.

class CloseDuringSizeLoop : public ::testing::TestWithParam<Start> {};

TEST_P(CloseDuringSizeLoop, EndsTheLoopThenReachesTheWindow) {
  TestProgram program{.hook = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_CLOSE) return 0;  // the window stays, to be looked at
    return std::nullopt;
  }};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.MovePointer(kTopBorder.x, kTopBorder.y);
  Begin(run, hwnd, GetParam());
  run.MovePointer(kTopBorder.x, kTopBorder.y - 30);
  run.TakeTrace();
  run.CloseFromTaskbar();

  std::vector<TraceEntry> trace = run.TakeTrace();
  size_t exit = IndexOf(trace, WM_EXITSIZEMOVE);
  size_t command = IndexOf(trace, WM_SYSCOMMAND);
  size_t close = IndexOf(trace, WM_CLOSE);
  ASSERT_LT(exit, trace.size()) << "the loop did not end";
  ASSERT_LT(close, trace.size()) << "the window was not asked to close";
  EXPECT_LT(exit, command);
  EXPECT_LT(command, close);
  EXPECT_EQ(trace[command].wparam & 0xFFF0, static_cast<uint64_t>(SC_CLOSE));
  EXPECT_EQ(trace[close].depth, 1u) << "asked to close inside the loop";
  EXPECT_EQ(CountDelivered(trace, WM_CLOSE), 1u);
  EXPECT_EQ(run.OnlyWindow().rect.top, 70) << "the size was not kept";

  // Over: the release that follows is the pointer's again, and starts nothing.
  run.Release(Mouse::kLeft);
  run.MovePointer(kClientPoint.x, kClientPoint.y);
  trace = run.TakeTrace();
  EXPECT_GE(CountDelivered(trace, WM_MOUSEMOVE), 1u) << "the mouse is still held";
  EXPECT_EQ(CountDelivered(trace, WM_ENTERSIZEMOVE), 0u);
}

INSTANTIATE_TEST_SUITE_P(Starts, CloseDuringSizeLoop,
                         ::testing::Values(Start::kBorderPress, Start::kPostedBorderPress),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace stripband::testing
