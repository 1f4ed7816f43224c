// The mouse: hit testing of a popup with a sizing border, double-clicks, activation by a
// click, and the resize loop a press on the border starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless/headless_display.h"
#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// TestProgram's window is {100, 100, 500, 300} with a 4-pixel border: the client area is
// {104, 104, 496, 296} on the screen.
constexpr POINT kClientOrigin = {104, 104};

// True for the client-area left and right presses and their double-clicks; non-client presses are
// left out.
bool IsDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
         message == WM_RBUTTONDBLCLK;
}

// The button-down messages the program took from its queue, in order.
std::vector<UINT> Downs(const std::vector<TraceEntry>& trace) {
  // Looks only at what was retrieved from the queue, whether or not a procedure later saw it.
  std::vector<UINT> downs;
  for (UINT message : Retrieved(trace)) {
    if (IsDown(message)) downs.push_back(message);
  }
  return downs;
}

// Returns a pointer into trace, or nullptr when no entry has both the kind and the message; by
// default only deliveries count.
const TraceEntry* First(const std::vector<TraceEntry>& trace, UINT message,
                        TraceEntry::Kind kind = TraceEntry::Kind::kDelivered) {
  for (const TraceEntry& entry : trace) {
    if (entry.kind == kind && entry.message == message) return &entry;
  }
  return nullptr;
}
// The entry lives in the trace: a temporary one would be gone before it is read.
const TraceEntry* First(std::vector<TraceEntry>&& trace, UINT message,
                        TraceEntry::Kind kind = TraceEntry::Kind::kDelivered) = delete;

// Counts only entries delivered to a window procedure, not ones merely retrieved.
size_t CountDelivered(const std::vector<TraceEntry>& trace, UINT message) {
  size_t count = 0;
  for (UINT delivered : Delivered(trace)) count += delivered == message;
  return count;
}

// A window that moves under a still pointer gets a mouse move at the pointer's place, as if the
// pointer had moved. Pointer input that comes before the program next waits tells that place
// itself, and no move for the window's change follows it.
struct MovedUnderCase {
  const char* name;
  // An index into program.steps.
  int step;                 // the program's step: it moves the window, and then...
  std::vector<UINT> after;  // what the program takes from its queue after the step
};
void PrintTo(const MovedUnderCase& c, std::ostream* out) { *out << c.name; }

class MovedUnder : public ::testing::TestWithParam<MovedUnderCase> {};

// The pointer rests at (300, 200) inside the window. Each step moves the window down 10 pixels
// under it. Step 0 does only that and gets one WM_MOUSEMOVE; step 1 also injects a left press and
// gets only the press; step 2 injects the pointer at (310, 200) and gets that single move, not a
// second one for the window's change.
TEST_P(MovedUnder, GetsAMoveThatNeverComesAfterLaterPointerInput) {
  using platform::display::Button;
  using platform::display::HeadlessDisplay;
  // SWP_NOSIZE, SWP_NOZORDER and SWP_NOACTIVATE leave size, stacking order and activation alone,
  // so only the top changes, from 100 to 110.
  auto move_window = [](HWND hwnd) {
    SetWindowPos(hwnd, NULL, 100, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // InjectButton and InjectPointer belong to HeadlessDisplay, so the current display is cast to
  // it.
  auto display = [] { return static_cast<HeadlessDisplay*>(&platform::display::CurrentDisplay()); };
  TestProgram program;
  program.steps = {
      move_window,
      [=](HWND hwnd) {
        move_window(hwnd);
        // Injected within the step, before the program next waits for input.
        display()->InjectButton(Button::kLeft, true);
      },
      [=](HWND hwnd) {
        move_window(hwnd);
        display()->InjectPointer({310, 200});
      },
  };
  ProgramRun run({}, Entry(program));
  run.MovePointer(300, 200);
  const uint64_t hwnd = run.OnlyWindow().hwnd;
  run.TakeTrace();
  RunStep(run, hwnd, GetParam().step);
  std::vector<UINT> after;
  // Only moves and left presses delivered during the step are compared; other messages the step
  // causes are ignored.
  for (UINT message : Delivered(StepTrace(run.TakeTrace()))) {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) after.push_back(message);
  }
  EXPECT_EQ(after, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Pointer, MovedUnder,
                         ::testing::Values(MovedUnderCase{"StillPointer", 0, {WM_MOUSEMOVE}},
                                           MovedUnderCase{"ThenAPress", 1, {WM_LBUTTONDOWN}},
                                           MovedUnderCase{"ThenAMove", 2, {WM_MOUSEMOVE}}),
                         [](const auto& info) { return std::string(info.param.name); });

// WM_NCHITTEST: the client area, the border's edges and its corners, and what the pointer's
// message then is.

struct HitCase {
  // A screen point, relative to the window {100, 100, 500, 300}.
  POINT point;
  // The hit code WM_NCHITTEST is expected to produce there.
  LRESULT hit;
};

// Right and bottom are exclusive, so the window spans x 100 to 499 and y 100 to 299; each 4-pixel
// band is probed at both ends, e.g. y 103 is still HTTOP while y 104 is client, and x 496 is
// HTRIGHT while x 495 is client. Where two bands cross, a corner code wins, as at (103, 103).
TEST(HitTest, SplitsThePopupIntoClientAreaEdgesAndCorners) {
  const HitCase cases[] = {
      {{300, 200}, HTCLIENT},   {{104, 104}, HTCLIENT},      {{495, 295}, HTCLIENT},
      {{300, 100}, HTTOP},      {{300, 103}, HTTOP},         {{300, 299}, HTBOTTOM},
      {{300, 296}, HTBOTTOM},   {{100, 200}, HTLEFT},        {{103, 200}, HTLEFT},
      {{499, 200}, HTRIGHT},    {{496, 200}, HTRIGHT},       {{100, 100}, HTTOPLEFT},
      {{499, 100}, HTTOPRIGHT}, {{100, 299}, HTBOTTOMLEFT},  {{499, 299}, HTBOTTOMRIGHT},
      {{103, 103}, HTTOPLEFT},  {{496, 296}, HTBOTTOMRIGHT},
  };
  ProgramRun run({}, Entry({}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  for (const HitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at (" << c.point.x << ", " << c.point.y << ")");
    // Clears the previous case's messages, so First finds this move's entries.
    run.TakeTrace();
    run.MovePointer(c.point.x, c.point.y);
    std::vector<TraceEntry> trace = run.TakeTrace();
    const TraceEntry* hit_test = First(trace, WM_NCHITTEST);
    ASSERT_NE(hit_test, nullptr);
    EXPECT_EQ(hit_test->hwnd, hwnd);
    // Hit testing is sent, not posted, with the screen point packed into lParam.
    EXPECT_TRUE(hit_test->sent);
    EXPECT_EQ(hit_test->lparam, MAKELPARAM(c.point.x, c.point.y));

    // In the client area the move arrives as WM_MOUSEMOVE in client coordinates, e.g. (300, 200)
    // becomes (196, 96); on the border it is WM_NCMOUSEMOVE with the hit code in wParam and the
    // screen point. Either way the other message is absent.
    if (c.hit == HTCLIENT) {
      const TraceEntry* move = First(trace, WM_MOUSEMOVE);
      ASSERT_NE(move, nullptr);
      EXPECT_EQ(move->lparam, MAKELPARAM(c.point.x - kClientOrigin.x, c.point.y - kClientOrigin.y))
          << "not in client coordinates";
      EXPECT_EQ(First(trace, WM_NCMOUSEMOVE), nullptr);
    } else {
      const TraceEntry* move = First(trace, WM_NCMOUSEMOVE);
      ASSERT_NE(move, nullptr);
      EXPECT_EQ(move->wparam, static_cast<uint64_t>(c.hit));
      EXPECT_EQ(move->lparam, MAKELPARAM(c.point.x, c.point.y)) << "not in screen coordinates";
      EXPECT_EQ(First(trace, WM_MOUSEMOVE), nullptr);
    }
  }
}

TEST(HitTest, APointerOutsideTheWindowReachesNothingOfIt) {
  ProgramRun run({}, Entry({}));
  run.TakeTrace();
  // One pixel past each side: x 99 and 500, y 99 and 300, since right and bottom are exclusive.
  for (POINT point : {POINT{99, 200}, POINT{500, 200}, POINT{300, 99}, POINT{300, 300}}) {
    run.MovePointer(point.x, point.y);
  }
  // Not even a hit test is sent when the pointer is outside the window.
  EXPECT_TRUE(run.TakeTrace().empty());
}

// Double-clicks: a second press of the same button soon enough and close enough to the first.

struct ClickPair {
  std::string name;
  UINT class_style;
  // Settings that change the double-click time or rectangle; empty braces keep the defaults.
  DesktopSettings desktop;
  Mouse first;
  Mouse second;
  // The wait between the two clicks, compared against the double-click time.
  uint32_t delay;
  // Where the second click lands, relative to the first at (300, 200).
  POINT offset;
  // The down message expected for the second click.
  UINT second_message;
};
void PrintTo(const ClickPair& c, std::ostream* os) { *os << c.name; }

class DoubleClicks : public ::testing::TestWithParam<ClickPair> {};

// The first click is always a plain press; the second becomes a double-click only with CS_DBLCLKS,
// the same button, a delay no longer than the set time, and an offset within reach on both axes.
TEST_P(DoubleClicks, ComeOnlyWithinTheTimeAndRectangle) {
  const ClickPair& c = GetParam();
  ProgramRun run(c.desktop, Entry({.class_style = c.class_style}));
  run.TakeTrace();
  run.Click(c.first, 300, 200);
  run.Wait(c.delay);
  run.Click(c.second, 300 + c.offset.x, 200 + c.offset.y);
  // The first press is plain, whichever button it uses.
  UINT first_down = c.first == Mouse::kLeft ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  EXPECT_EQ(Downs(run.TakeTrace()), (std::vector<UINT>{first_down, c.second_message}));
}

constexpr UINT kDbl = CS_DBLCLKS;
constexpr Mouse kL = Mouse::kLeft;
constexpr Mouse kR = Mouse::kRight;

// The bounds, read off the cases: by default 500 passes and 501 fails, 2 pixels pass and 3 fail on
// each axis in either direction; with a time of 900, a delay of 900 passes, and with 200, 201
// fails; a width or height of 10 lets 5 pixels pass and 6 fail. Different buttons never pair.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DoubleClicks,
    ::testing::Values(
        ClickPair{"SameSpotAtOnce", kDbl, {}, kL, kL, 0, {0, 0}, WM_LBUTTONDBLCLK},
        ClickPair{"AtTheTimeLimit", kDbl, {}, kL, kL, 500, {0, 0}, WM_LBUTTONDBLCLK},
        ClickPair{"PastTheTimeLimit", kDbl, {}, kL, kL, 501, {0, 0}, WM_LBUTTONDOWN},
        ClickPair{"TwoPixelsRight", kDbl, {}, kL, kL, 100, {2, 0}, WM_LBUTTONDBLCLK},
        ClickPair{"ThreePixelsRight", kDbl, {}, kL, kL, 100, {3, 0}, WM_LBUTTONDOWN},
        ClickPair{"TwoPixelsUp", kDbl, {}, kL, kL, 100, {0, -2}, WM_LBUTTONDBLCLK},
        ClickPair{"ThreePixelsUp", kDbl, {}, kL, kL, 100, {0, -3}, WM_LBUTTONDOWN},
        ClickPair{"TwoLeftTwoDown", kDbl, {}, kL, kL, 100, {-2, 2}, WM_LBUTTONDBLCLK},
        ClickPair{"ThreeLeft", kDbl, {}, kL, kL, 100, {-3, 0}, WM_LBUTTONDOWN},
        ClickPair{"LongerSetTime",
                  kDbl,
                  {.double_click_time = 900},
                  kL,
                  kL,
                  900,
                  {0, 0},
                  WM_LBUTTONDBLCLK},
        ClickPair{"ShorterSetTime",
                  kDbl,
                  {.double_click_time = 200},
                  kL,
                  kL,
                  201,
                  {0, 0},
                  WM_LBUTTONDOWN},
        ClickPair{"WiderSetRectangle",
                  kDbl,
                  {.double_click_width = 10},
                  kL,
                  kL,
                  0,
                  {5, 0},
                  WM_LBUTTONDBLCLK},
        ClickPair{"PastWiderSetRectangle",
                  kDbl,
                  {.double_click_width = 10},
                  kL,
                  kL,
                  0,
                  {6, 0},
                  WM_LBUTTONDOWN},
        ClickPair{"TallerSetRectangle",
                  kDbl,
                  {.double_click_height = 10},
                  kL,
                  kL,
                  0,
                  {0, 5},
                  WM_LBUTTONDBLCLK},
        ClickPair{"ClassWithoutDoubleClicks", 0, {}, kL, kL, 0, {0, 0}, WM_LBUTTONDOWN},
        ClickPair{"RightButton", kDbl, {}, kR, kR, 0, {0, 0}, WM_RBUTTONDBLCLK},
        ClickPair{"RightWithoutDoubleClicks", 0, {}, kR, kR, 0, {0, 0}, WM_RBUTTONDOWN},
        ClickPair{"LeftThenRight", kDbl, {}, kL, kR, 0, {0, 0}, WM_RBUTTONDOWN},
        ClickPair{"RightThenLeft", kDbl, {}, kR, kL, 0, {0, 0}, WM_LBUTTONDOWN}),
    [](const auto& info) { return info.param.name; });

// A double-click uses up its pair, so the third press starts over: plain, double, plain, double,
// plain.
TEST(DoubleClick, TheThirdQuickPressIsAPlainPressAgain) {
  ProgramRun run({}, Entry({.class_style = CS_DBLCLKS}));
  run.TakeTrace();
  for (int i = 0; i < 5; ++i) run.Click(Mouse::kLeft, 300, 200);
  EXPECT_EQ(Downs(run.TakeTrace()),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK,
                               WM_LBUTTONDOWN}));
}

// On the border a second quick press is a non-client double-click, whatever the class style.
TEST(DoubleClick, OnTheBorderComesWithoutCsDblClks) {
  // The class lacks CS_DBLCLKS, and (300, 101) lies in the top border band, HTTOP in the
  // hit-testing table.
  ProgramRun run({}, Entry({.class_style = 0}));
  run.TakeTrace();
  run.Click(Mouse::kRight, 300, 101);
  run.Click(Mouse::kRight, 300, 101);
  std::vector<UINT> downs;
  for (UINT message : Retrieved(run.TakeTrace())) {
    if (message == WM_NCRBUTTONDOWN || message == WM_NCRBUTTONDBLCLK) downs.push_back(message);
  }
  EXPECT_EQ(downs, (std::vector<UINT>{WM_NCRBUTTONDOWN, WM_NCRBUTTONDBLCLK}));
}

// A quick press on another window right beside the first is a press of its own.
TEST(DoubleClick, NeedsBothPressesOnOneWindow) {
  // The window is a plain WS_POPUP without the sizing border, so x 499 is its client area; the
  // second window starts at x 500. The two presses are a pixel apart, within the default reach,
  // yet both stay plain because they land on different windows.
  TestProgram program{.class_style = CS_DBLCLKS,
                      .style = WS_POPUP,
                      .steps = {[](HWND) {
                        HWND beside =
                            CreateWindowExA(0, kTestClass, "", WS_POPUP, 500, 100, 200, 200, NULL,
                                            NULL, GetModuleHandleA(NULL), NULL);
                        ShowWindow(beside, SW_SHOWNORMAL);
                      }}};
  ProgramRun run({}, Entry(program));
  RunStep(run, run.OnlyWindow().hwnd, 0);
  run.TakeTrace();
  run.Click(Mouse::kLeft, 499, 200);
  run.Click(Mouse::kLeft, 500, 200);
  EXPECT_EQ(Downs(run.TakeTrace()), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

// The first click sits at (300, 200). The second press comes with Shift held and one pixel away at
// (301, 201), so the double-click carries MK_LBUTTON with MK_SHIFT and the client point (197, 97).
TEST(DoubleClick, CarriesTheKeyFlagsAndClientPoint) {
  ProgramRun run({}, Entry({.class_style = CS_DBLCLKS}));
  run.Click(Mouse::kLeft, 300, 200);
  run.TakeTrace();
  run.KeyDown(VK_SHIFT);
  run.MovePointer(301, 201);
  run.Press(Mouse::kLeft);
  const std::vector<TraceEntry> trace = run.TakeTrace();
  const TraceEntry* dbl = First(trace, WM_LBUTTONDBLCLK);
  ASSERT_NE(dbl, nullptr);
  EXPECT_EQ(dbl->wparam, static_cast<uint64_t>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(dbl->lparam, MAKELPARAM(301 - kClientOrigin.x, 201 - kClientOrigin.y));
}

// A press on an inactive window asks it with WM_MOUSEACTIVATE whether to activate it, and
// whether the press itself goes on.

struct ActivationCase {
  std::string name;
  LRESULT answer;  // 0: DefWindowProcA's
  // Whether the window ends up active.
  bool activated;
  // Whether the window procedure receives WM_LBUTTONDOWN after the answer.
  bool press_delivered;
};
void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class ClickActivation : public ::testing::TestWithParam<ActivationCase> {};

// The hook answers WM_MOUSEACTIVATE only with a nonzero answer, leaving the default case to
// default handling. The other window is activated first so the test window starts inactive.
// WM_MOUSEACTIVATE must name the window itself in wParam and pack HTCLIENT and WM_LBUTTONDOWN into
// lParam; activation comes as WA_CLICKACTIVE, and the ...ANDEAT answers drop the press.
TEST_P(ClickActivation, FollowsTheWindowsAnswer) {
  const ActivationCase& c = GetParam();
  TestProgram program{
      .hook = [answer = c.answer](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_MOUSEACTIVATE && answer != 0) return answer;
        return std::nullopt;
      }};
  // The other window's rectangle lies right of the test window and does not overlap it, so the
  // pointer at (300, 200) stays over the test window.
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.ActivateOtherWindow(0);
  ASSERT_FALSE(run.OnlyWindow().active);
  run.MovePointer(300, 200);
  run.TakeTrace();
  run.Press(Mouse::kLeft);
  std::vector<TraceEntry> trace = run.TakeTrace();

  const TraceEntry* ask = First(trace, WM_MOUSEACTIVATE);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->wparam, hwnd) << "not the top-level window";
  EXPECT_EQ(LOWORD(ask->lparam), HTCLIENT);
  EXPECT_EQ(HIWORD(ask->lparam), WM_LBUTTONDOWN);
  EXPECT_EQ(run.OnlyWindow().active, c.activated);
  const TraceEntry* activate = First(trace, WM_ACTIVATE);
  ASSERT_EQ(activate != nullptr, c.activated);
  if (activate) {
    EXPECT_EQ(LOWORD(activate->wparam), WA_CLICKACTIVE);
  }
  EXPECT_EQ(CountDelivered(trace, WM_LBUTTONDOWN), c.press_delivered ? 1u : 0u);
}

// The default case expects the same outcome as an explicit MA_ACTIVATE.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClickActivation,
    ::testing::Values(ActivationCase{"Default", 0, true, true},
                      ActivationCase{"Activate", MA_ACTIVATE, true, true},
                      ActivationCase{"ActivateAndEat", MA_ACTIVATEANDEAT, true, false},
                      ActivationCase{"NoActivate", MA_NOACTIVATE, false, true},
                      ActivationCase{"NoActivateAndEat", MA_NOACTIVATEANDEAT, false, false}),
    [](const auto& info) { return info.param.name; });

// (300, 101) is HTTOP, so the question carries the non-client right press; with the default answer
// the window activates and still receives the press.
TEST(ClickActivation, APressOnTheBorderNamesTheNonClientMessage) {
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}}, Entry({}));
  run.ActivateOtherWindow(0);
  run.MovePointer(300, 101);
  run.TakeTrace();
  run.Press(Mouse::kRight);
  std::vector<TraceEntry> trace = run.TakeTrace();
  const TraceEntry* ask = First(trace, WM_MOUSEACTIVATE);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(LOWORD(ask->lparam), HTTOP);
  EXPECT_EQ(HIWORD(ask->lparam), WM_NCRBUTTONDOWN);
  EXPECT_TRUE(run.OnlyWindow().active);
  EXPECT_EQ(CountDelivered(trace, WM_NCRBUTTONDOWN), 1u);
}

// The window starts active, so the click goes straight through without WM_MOUSEACTIVATE.
TEST(ClickActivation, AnActiveWindowIsNotAsked) {
  ProgramRun run({}, Entry({}));
  ASSERT_TRUE(run.OnlyWindow().active);
  run.TakeTrace();
  run.Click(Mouse::kLeft, 300, 200);
  std::vector<TraceEntry> trace = run.TakeTrace();
  EXPECT_EQ(CountDelivered(trace, WM_MOUSEACTIVATE), 0u);
  EXPECT_EQ(CountDelivered(trace, WM_LBUTTONDOWN), 1u);
}

// A left press on the sizing border: the default window procedure runs a modal resize loop
// that keeps the pointer until the button comes up.

struct ResizeCase {
  std::string name;
  // Where the left button goes down, on the sizing border.
  POINT press;
  // Pointer positions visited while the button is held; the last one sets the size.
  std::vector<POINT> moves;
  BYTE key;  // ends the loop instead of the release when not 0
  // The window's rectangle once the loop has ended.
  RECT result;
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ResizeLoop : public ::testing::TestWithParam<ResizeCase> {};

// While the loop runs, the window gets WM_SYSCOMMAND with SC_SIZE, one WM_ENTERSIZEMOVE and, after
// any movement, WM_SIZING; the pointer's and the 'A' key's messages never reach the procedure.
// Ending by release or key then sends WM_EXITSIZEMOVE once and leaves the expected rectangle.
TEST_P(ResizeLoop, ResizesByTheDragAndHoldsTheMouseUntilItEnds) {
  const ResizeCase& c = GetParam();
  ProgramRun run({}, Entry({}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.MovePointer(c.press.x, c.press.y);
  run.TakeTrace();
  run.Press(Mouse::kLeft);
  for (POINT point : c.moves) run.MovePointer(point.x, point.y);
  // Pressing and releasing 'A' inside the loop checks that keys other than the ending ones neither
  // end it nor get through.
  run.KeyDown('A');
  run.KeyUp('A');

  std::vector<TraceEntry> during = run.TakeTrace();
  const TraceEntry* command = First(during, WM_SYSCOMMAND);
  ASSERT_NE(command, nullptr);
  // SC_ commands use only the upper bits of wParam, so the low four are masked off before
  // comparing.
  EXPECT_EQ(command->wparam & 0xFFF0, static_cast<uint64_t>(SC_SIZE));
  EXPECT_EQ(CountDelivered(during, WM_ENTERSIZEMOVE), 1u);
  EXPECT_EQ(CountDelivered(during, WM_EXITSIZEMOVE), 0u) << "the loop ended early";
  // With no movement, any number of WM_SIZING is accepted, zero included.
  EXPECT_GE(CountDelivered(during, WM_SIZING), c.moves.size() ? 1u : 0u);
  for (UINT message : {WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_LBUTTONUP, WM_NCLBUTTONUP, WM_KEYDOWN,
                       WM_KEYUP, WM_CHAR}) {
    EXPECT_EQ(CountDelivered(during, message), 0u) << "message " << message << " got through";
  }

  // Escape and Enter end the loop while the button is still down; otherwise the release ends it.
  if (c.key) {
    run.KeyDown(c.key);
    run.KeyUp(c.key);
  } else {
    run.Release(Mouse::kLeft);
  }
  std::vector<TraceEntry> after = run.TakeTrace();
  EXPECT_EQ(CountDelivered(after, WM_EXITSIZEMOVE), 1u);
  WindowState window = run.OnlyWindow();
  EXPECT_EQ(window.hwnd, hwnd);
  EXPECT_EQ(window.rect.left, c.result.left);
  EXPECT_EQ(window.rect.top, c.result.top);
  EXPECT_EQ(window.rect.right, c.result.right);
  EXPECT_EQ(window.rect.bottom, c.result.bottom);

  // Over: the pointer's messages reach the window procedure again.
  if (c.key) run.Release(Mouse::kLeft);
  // 20 pixels into the client area, so the move lands on client space rather than the border.
  run.MovePointer(window.client.left + 20, window.client.top + 20);
  EXPECT_GE(CountDelivered(run.TakeTrace(), WM_MOUSEMOVE), 1u);
}

// The dragged edge follows the pointer's offset from the press: RightEdge 499 to 549 gives right
// 500 + 50 = 550, TopEdge 101 to 81 gives top 80, BottomEdge 298 to 258 gives bottom 260,
// TopLeftCorner moves both to (90, 70). Motion along the edge is ignored, as in PointerFarOutside,
// where y 700 leaves bottom 300; Escape restores the starting rectangle and Enter keeps the
// dragged one.
INSTANTIATE_TEST_SUITE_P(
    Drags, ResizeLoop,
    ::testing::Values(
        ResizeCase{"RightEdge", {499, 200}, {{520, 210}, {549, 220}}, 0, {100, 100, 550, 300}},
        ResizeCase{"LeftEdge", {100, 200}, {{60, 200}}, 0, {60, 100, 500, 300}},
        ResizeCase{"TopEdge", {300, 101}, {{300, 81}}, 0, {100, 80, 500, 300}},
        ResizeCase{"BottomEdge", {300, 298}, {{300, 258}}, 0, {100, 100, 500, 260}},
        ResizeCase{"BottomRightCorner", {499, 299}, {{529, 339}}, 0, {100, 100, 530, 340}},
        ResizeCase{"TopLeftCorner", {101, 101}, {{91, 71}}, 0, {90, 70, 500, 300}},
        ResizeCase{"PointerFarOutside", {499, 200}, {{899, 700}}, 0, {100, 100, 900, 300}},
        ResizeCase{"NoMovement", {499, 200}, {}, 0, {100, 100, 500, 300}},
        ResizeCase{"EscCancels", {499, 200}, {{549, 200}}, VK_ESCAPE, {100, 100, 500, 300}},
        ResizeCase{"EnterKeeps", {499, 200}, {{549, 200}}, VK_RETURN, {100, 100, 550, 300}}),
    [](const auto& info) { return info.param.name; });

// A click and a move in the client area start no loop, and both the click's move and the later one
// reach the procedure.
TEST(ResizeLoop, IsNotStartedByAPressOnTheClientArea) {
  ProgramRun run({}, Entry({}));
  run.TakeTrace();
  run.Click(Mouse::kLeft, 300, 200);
  run.MovePointer(320, 220);
  std::vector<TraceEntry> trace = run.TakeTrace();
  EXPECT_EQ(CountDelivered(trace, WM_ENTERSIZEMOVE), 0u);
  EXPECT_GE(CountDelivered(trace, WM_MOUSEMOVE), 2u);
}

}  // namespace
}  // namespace stripband::testing
