// Window geometry: SetWindowPos and the messages it sends, the sizing border in
// AdjustWindowRectEx and GetSystemMetrics, client rectangles and MapWindowPoints.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// The rectangle is left, top, right, bottom: a 400 by 200 window whose client area starts kFrame
// pixels in from each edge, so its client origin is (104, 104) by default.
constexpr RECT kStart = {100, 100, 500, 300};  // TestProgram's window
constexpr int kFrame = 4;

// Keeps every entry for the message, of whatever kind, in trace order, so a count of the result is
// the number of times the message appears.
std::vector<TraceEntry> Of(const std::vector<TraceEntry>& trace, UINT message) {
  std::vector<TraceEntry> found;
  for (const TraceEntry& entry : trace) {
    if (entry.message == message) found.push_back(entry);
  }
  return found;
}

// Returns trace.size() when the message never appears, which is why callers check the index with
// ASSERT_LT before comparing positions.
size_t IndexOf(const std::vector<TraceEntry>& trace, UINT message) {
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].message == message) return i;
  }
  return trace.size();
}

// Compares field by field so that a failure names the edge that differs.
void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// Reports each WINDOWPOS the window procedure is given: x, y, cx, cy, flags.
std::optional<LRESULT> ReportWindowPos(HWND, UINT message, WPARAM, LPARAM lparam) {
  // Each report holds x, y, cx, cy, flags in that order, so index 4 is the flags that the tests
  // compare. The WINDOWPOS is only read here.
  if (message == WM_WINDOWPOSCHANGING || message == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
    ReportToTest(message == WM_WINDOWPOSCHANGING ? "changing" : "changed",
                 {pos->x, pos->y, pos->cx, pos->cy, pos->flags});
  }
  return std::nullopt;
}

// SetWindowPos on a shown window that another program's window has taken the foreground from.

struct PositionCase {
  std::string name;
  HWND insert_after;
  // Not a rectangle: left and top are x and y, right and bottom are cx and cy. Any of them may be
  // ignored under SWP_NOMOVE or SWP_NOSIZE.
  RECT requested;  // x, y, cx, cy as passed
  UINT flags;
  // A real rectangle, left, top, right, bottom. For "Move", 150, 120 with the 400 by 200 size kept
  // gives {150, 120, 550, 320}.
  RECT result;
  bool moved;    // WM_MOVE with the new client origin
  bool resized;  // WM_SIZE with the new client size
  bool activated;
  bool topmost;
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class SetWindowPosCases : public ::testing::TestWithParam<PositionCase> {};

TEST_P(SetWindowPosCases, SendsTheChangeAndItsConsequences) {
  const PositionCase& c = GetParam();
  TestProgram program{.hook = ReportWindowPos,
                      .steps = {[c](HWND hwnd) {
                        SetWindowPos(hwnd, c.insert_after, c.requested.left, c.requested.top,
                                     c.requested.right, c.requested.bottom, c.flags);
                      }}};
  // The other program's window gives the test something to hand the foreground to, so whether
  // SetWindowPos activates can be seen.
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}}, Entry(program));
  run.ActivateOtherWindow(0);
  uint64_t hwnd = run.OnlyWindow().hwnd;
  // Drops the reports from the window's creation, so the "changing" and "changed" found below come
  // from the step alone.
  run.TakeReports();
  RunStep(run, hwnd, 0);
  std::vector<TraceEntry> trace = StepTrace(run.TakeTrace());
  WindowState window = run.OnlyWindow();

  // WM_WINDOWPOSCHANGING with the request, then WM_WINDOWPOSCHANGED with the result.
  size_t changing = IndexOf(trace, WM_WINDOWPOSCHANGING);
  size_t changed = IndexOf(trace, WM_WINDOWPOSCHANGED);
  ASSERT_LT(changing, trace.size());
  ASSERT_LT(changed, trace.size());
  EXPECT_LT(changing, changed);
  std::vector<Report> reports = run.TakeReports();
  auto asked = Find(reports, "changing");
  auto done = Find(reports, "changed");
  ASSERT_TRUE(asked && done);
  // The flags passed by the caller must reach WM_WINDOWPOSCHANGING unaltered.
  EXPECT_EQ((*asked)[4], static_cast<int64_t>(c.flags));
  // WM_WINDOWPOSCHANGED gives the outcome as position and size. For "Resize", {100, 100, 400, 200}
  // becomes 100, 100, 300, 100.
  EXPECT_EQ(std::vector<int64_t>(done->begin(), done->begin() + 4),
            (std::vector<int64_t>{c.result.left, c.result.top, c.result.right - c.result.left,
                                  c.result.bottom - c.result.top}));

  ExpectRect(window.rect, c.result);
  std::vector<TraceEntry> moves = Of(trace, WM_MOVE);
  // Exactly one WM_MOVE when the origin changed and none otherwise, so a repeat or a spurious
  // message fails here.
  ASSERT_EQ(moves.size(), c.moved ? 1u : 0u);
  if (c.moved) {
    // The lparam packs the client origin as signed 16-bit words, hence the SHORT casts.
    // "MoveOffScreen" expects -50 + 4 = -46 and -30 + 4 = -26.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(moves[0].lparam)), c.result.left + kFrame);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(moves[0].lparam)), c.result.top + kFrame);
    EXPECT_GT(IndexOf(trace, WM_MOVE), changed) << "WM_MOVE before the change was made";
  }
  std::vector<TraceEntry> sizes = Of(trace, WM_SIZE);
  ASSERT_EQ(sizes.size(), c.resized ? 1u : 0u);
  if (c.resized) {
    // The client size is the window size less a border on each side. For "Resize", 300 - 8 = 292
    // and 100 - 8 = 92. Sizes are never negative, so LOWORD needs no cast.
    EXPECT_EQ(LOWORD(sizes[0].lparam), c.result.right - c.result.left - 2 * kFrame);
    EXPECT_EQ(HIWORD(sizes[0].lparam), c.result.bottom - c.result.top - 2 * kFrame);
  }

  EXPECT_EQ(window.active, c.activated);
  EXPECT_EQ(Of(trace, WM_ACTIVATE).size(), c.activated ? 1u : 0u);
  if (c.activated) {
    size_t activate = IndexOf(trace, WM_ACTIVATE);
    // Activation has to happen inside the change, after the request and before the result is
    // announced.
    EXPECT_TRUE(changing < activate && activate < changed) << "activated outside the change";
  }
  EXPECT_EQ((window.ex_style & WS_EX_TOPMOST) != 0, c.topmost);
}

// With neither z-order nor activation, these flags let only position and size vary.
constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;

// "SamePlaceAndSize" asks for the current geometry and expects no WM_MOVE or WM_SIZE.
// "TopmostIgnoredWithNoZOrder" shows that SWP_NOZORDER makes HWND_TOPMOST ineffective.
// "TopmostQuietly" and "TopmostAndActive" differ only in SWP_NOACTIVATE.
INSTANTIATE_TEST_SUITE_P(Calls, SetWindowPosCases,
                         ::testing::Values(PositionCase{"Move",
                                                        NULL,
                                                        {150, 120, 0, 0},
                                                        SWP_NOSIZE | kQuiet,
                                                        {150, 120, 550, 320},
                                                        true,
                                                        false,
                                                        false,
                                                        false},
                                           PositionCase{"MoveOffScreen",
                                                        NULL,
                                                        {-50, -30, 0, 0},
                                                        SWP_NOSIZE | kQuiet,
                                                        {-50, -30, 350, 170},
                                                        true,
                                                        false,
                                                        false,
                                                        false},
                                           PositionCase{"Resize",
                                                        NULL,
                                                        {0, 0, 300, 100},
                                                        SWP_NOMOVE | kQuiet,
                                                        {100, 100, 400, 200},
                                                        false,
                                                        true,
                                                        false,
                                                        false},
                                           PositionCase{"MoveAndResize",
                                                        NULL,
                                                        {10, 20, 200, 60},
                                                        kQuiet,
                                                        {10, 20, 210, 80},
                                                        true,
                                                        true,
                                                        false,
                                                        false},
                                           PositionCase{"SamePlaceAndSize",
                                                        NULL,
                                                        {100, 100, 400, 200},
                                                        kQuiet,
                                                        kStart,
                                                        false,
                                                        false,
                                                        false,
                                                        false},
                                           PositionCase{"Activate",
                                                        NULL,
                                                        {0, 0, 0, 0},
                                                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
                                                        kStart,
                                                        false,
                                                        false,
                                                        true,
                                                        false},
                                           PositionCase{"TopmostQuietly",
                                                        HWND_TOPMOST,
                                                        {0, 0, 0, 0},
                                                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE,
                                                        kStart,
                                                        false,
                                                        false,
                                                        false,
                                                        true},
                                           PositionCase{"TopmostAndActive",
                                                        HWND_TOPMOST,
                                                        {0, 0, 0, 0},
                                                        SWP_NOMOVE | SWP_NOSIZE,
                                                        kStart,
                                                        false,
                                                        false,
                                                        true,
                                                        true},
                                           PositionCase{"TopmostIgnoredWithNoZOrder",
                                                        HWND_TOPMOST,
                                                        {0, 0, 0, 0},
                                                        SWP_NOMOVE | SWP_NOSIZE | kQuiet,
                                                        kStart,
                                                        false,
                                                        false,
                                                        false,
                                                        false}),
                         [](const auto& info) { return info.param.name; });

// A screen change (a monitor went, or took another mode): a window that no longer lies wholly
// on the screen moves back onto it through SetWindowPos, its size kept, without activation;
// one larger than the screen keeps its top-left corner on it. One that still fits stays.

struct ScreenChangeCase {
  std::string name;
  // The screen's new size in pixels, with its origin at 0, 0.
  int width, height;  // the new screen
  RECT result;
};
void PrintTo(const ScreenChangeCase& c, std::ostream* os) { *os << c.name; }

class ScreenChangeCases : public ::testing::TestWithParam<ScreenChangeCase> {};

// The step reports the screen metrics. It runs only after the change, so it checks that
// GetSystemMetrics already sees the new size.
TEST_P(ScreenChangeCases, MovesAWindowThatNoLongerFitsBackOntoTheScreen) {
  const ScreenChangeCase& c = GetParam();
  TestProgram program{
      .hook = ReportWindowPos,
      .steps = {[](HWND) {
        ReportToTest("screen", {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
      }}};
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}}, Entry(program));
  run.ActivateOtherWindow(0);
  run.TakeTrace();
  // Clears what startup left, so the only "changing" report later is from the screen change.
  run.TakeReports();
  run.ChangeScreen(c.width, c.height);
  std::vector<TraceEntry> trace = run.TakeTrace();
  WindowState window = run.OnlyWindow();
  ExpectRect(window.rect, c.result);
  // Whether the window moved is derived from the expected corner. Since sizes are always kept,
  // WM_SIZE must never appear.
  const bool moved = c.result.left != kStart.left || c.result.top != kStart.top;
  EXPECT_EQ(Of(trace, WM_WINDOWPOSCHANGED).size(), moved ? 1u : 0u);
  EXPECT_EQ(Of(trace, WM_MOVE).size(), moved ? 1u : 0u);
  EXPECT_EQ(Of(trace, WM_SIZE).size(), 0u);
  EXPECT_FALSE(window.active);
  RunStep(run, window.hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  auto asked = Find(reports, "changing");
  // With no move there is no WM_WINDOWPOSCHANGING at all. With a move, its flags show it was a
  // SetWindowPos that kept size, z-order and activation.
  ASSERT_EQ(asked.has_value(), moved);
  if (moved) {
    EXPECT_EQ((*asked)[4], static_cast<int64_t>(SWP_NOSIZE | kQuiet));
  }
  auto screen = Find(reports, "screen");
  ASSERT_TRUE(screen);
  EXPECT_EQ(*screen, (std::vector<int64_t>{c.width, c.height}));
}

// "StillFits" is exactly the window's right and bottom edge. One pixel less moves it back by one,
// as in {99, 100, 499, 300}. A 300 by 150 screen cannot hold 400 by 200, so the corner goes to 0,
// 0 with the size kept.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenChangeCases,
    ::testing::Values(ScreenChangeCase{"StillFits", 500, 300, kStart},
                      ScreenChangeCase{"OneColumnShort", 499, 300, {99, 100, 499, 300}},
                      ScreenChangeCase{"OneRowShort", 500, 299, {100, 99, 500, 299}},
                      ScreenChangeCase{"SmallerThanTheWindow", 300, 150, {0, 0, 400, 200}}),
    [](const auto& info) { return info.param.name; });

// A desktop that keeps a window elsewhere (a new scale leaves it where it was on the screen):
// the window moves there through SetWindowPos as by a move of the program's own, its size kept,
// without activation; at the place it has, nothing happens.
struct PlacedCase {
  std::string name;
  POINT at;
};
void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.name; }

class PlacedCases : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedCases, TheWindowTakesThePlaceTheDesktopKeepsItAt) {
  const PlacedCase& c = GetParam();
  TestProgram program{.hook = ReportWindowPos};
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}}, Entry(program));
  run.ActivateOtherWindow(0);
  run.TakeTrace();
  // The desktop's placement must arrive as a move of the window, not as a change of screen or
  // size.
  run.PlaceByDesktop(c.at.x, c.at.y);
  std::vector<TraceEntry> trace = run.TakeTrace();
  WindowState window = run.OnlyWindow();
  // The size is always the starting 400 by 200. For "Elsewhere" at 40, 30 that gives {40, 30, 440,
  // 230}.
  const RECT expected{c.at.x, c.at.y, c.at.x + (kStart.right - kStart.left),
                      c.at.y + (kStart.bottom - kStart.top)};
  ExpectRect(window.rect, expected);
  const bool moved = c.at.x != kStart.left || c.at.y != kStart.top;
  EXPECT_EQ(Of(trace, WM_WINDOWPOSCHANGED).size(), moved ? 1u : 0u);
  EXPECT_EQ(Of(trace, WM_MOVE).size(), moved ? 1u : 0u);
  EXPECT_EQ(Of(trace, WM_SIZE).size(), 0u);
  EXPECT_FALSE(window.active);
}

// "OneRowDown" shows that a one-pixel difference already counts as a move. "WhereItIs" must
// produce no messages at all.
INSTANTIATE_TEST_SUITE_P(Places, PlacedCases,
                         ::testing::Values(PlacedCase{"Elsewhere", {40, 30}},
                                           PlacedCase{"OneRowDown", {100, 101}},
                                           PlacedCase{"WhereItIs", {kStart.left, kStart.top}}),
                         [](const auto& info) { return info.param.name; });

TEST(SetWindowPos, NotTopmostTakesTheWindowOutOfTheTopmostBand) {
  auto make_topmost = [](HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  auto make_ordinary = [](HWND hwnd) {
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  // Empty options: with no other window, both steps may also activate, and only the topmost bit is
  // checked.
  ProgramRun run({}, Entry({.steps = {make_topmost, make_ordinary}}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  RunStep(run, hwnd, 0);
  EXPECT_TRUE(run.OnlyWindow().ex_style & WS_EX_TOPMOST);
  RunStep(run, hwnd, 1);
  EXPECT_FALSE(run.OnlyWindow().ex_style & WS_EX_TOPMOST);
}

// The topmost state belongs to the z-order: SetWindowLongA neither clears nor sets it.
TEST(SetWindowLong, LeavesTheTopmostStateAlone) {
  auto make_topmost = [](HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  auto clear_extended = [](HWND hwnd) { SetWindowLongA(hwnd, GWL_EXSTYLE, 0); };
  auto make_ordinary = [](HWND hwnd) {
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  auto set_topmost_bit = [](HWND hwnd) { SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_TOPMOST); };
  ProgramRun run({},
                 Entry({.steps = {make_topmost, clear_extended, make_ordinary, set_topmost_bit}}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  // After step 1 the extended style was written as 0, yet the window must still report
  // WS_EX_TOPMOST.
  RunStep(run, hwnd, 0);
  RunStep(run, hwnd, 1);
  EXPECT_TRUE(run.OnlyWindow().ex_style & WS_EX_TOPMOST) << "cleared by SetWindowLongA";
  // Step 2 leaves the topmost band through the z-order, and step 3 then writes the bit. It must
  // not bring the window back.
  RunStep(run, hwnd, 2);
  RunStep(run, hwnd, 3);
  EXPECT_FALSE(run.OnlyWindow().ex_style & WS_EX_TOPMOST) << "set by SetWindowLongA";
}

// What the window procedure does to the WINDOWPOS of WM_WINDOWPOSCHANGING is what happens.

struct ChangingEdit {
  std::string name;
  // Applied to the WINDOWPOS of WM_WINDOWPOSCHANGING before the layer acts on it.
  std::function<void(WINDOWPOS&)> edit;
  RECT result;
  bool moved;
  bool resized;
};
void PrintTo(const ChangingEdit& c, std::ostream* os) { *os << c.name; }

class EditedChange : public ::testing::TestWithParam<ChangingEdit> {};

// Set by the program once it has shown its window; only later changes are edited.
bool edit_changes = false;

TEST_P(EditedChange, DecidesTheOutcome) {
  const ChangingEdit& c = GetParam();
  TestProgram program{
      .hook = [c](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message == WM_WINDOWPOSCHANGING && edit_changes) {
          // Edits the WINDOWPOS in place through lparam, so the edit is what the layer reads back.
          c.edit(*reinterpret_cast<WINDOWPOS*>(lparam));
        }
        return std::nullopt;
      },
      .steps = {[](HWND hwnd) {
        edit_changes = true;
        // Requests 150, 120 at 200 by 80 from the starting 100, 100 at 400 by 200. Each case's
        // result follows from this request and its edit.
        SetWindowPos(hwnd, NULL, 150, 120, 200, 80, SWP_NOZORDER | SWP_NOACTIVATE);
      }}};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  RunStep(run, hwnd, 0);
  std::vector<TraceEntry> trace = StepTrace(run.TakeTrace());
  ExpectRect(run.OnlyWindow().rect, c.result);
  EXPECT_EQ(Of(trace, WM_MOVE).size(), c.moved ? 1u : 0u);
  EXPECT_EQ(Of(trace, WM_SIZE).size(), c.resized ? 1u : 0u);
}

// "NoMove" keeps 100, 100 with the new size: {100, 100, 300, 180}. "NoSize" keeps 400 by 200 at
// 150, 120. "OtherSize" changes only cy, so the bottom becomes 120 + 50 = 170, and both WM_MOVE
// and WM_SIZE still come.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditedChange,
    ::testing::Values(
        ChangingEdit{"Untouched", [](WINDOWPOS&) {}, {150, 120, 350, 200}, true, true},
        ChangingEdit{"NoMove",
                     [](WINDOWPOS& pos) { pos.flags |= SWP_NOMOVE; },
                     {100, 100, 300, 180},
                     false,
                     true},
        ChangingEdit{"NoSize",
                     [](WINDOWPOS& pos) { pos.flags |= SWP_NOSIZE; },
                     {150, 120, 550, 320},
                     true,
                     false},
        ChangingEdit{"OtherPlace",
                     [](WINDOWPOS& pos) {
                       pos.x = 30;
                       pos.y = 40;
                     },
                     {30, 40, 230, 120},
                     true,
                     true},
        ChangingEdit{
            "OtherSize", [](WINDOWPOS& pos) { pos.cy = 50; }, {150, 120, 350, 170}, true, true}),
    [](const auto& info) { return info.param.name; });

// The sizing border: what AdjustWindowRectEx adds and what GetSystemMetrics says it is.

struct BorderCase {
  // The sizing border the run is given, which GetSystemMetrics must report.
  int frame;
  DWORD style;
  // What AdjustWindowRectEx must add on every side. Without WS_THICKFRAME this is 0 whatever the
  // frame.
  int grows_by;
};

// Gives names such as "Frame8NoSizingBorder". Frame and style together keep the five cases' names
// distinct.
std::string Describe(const BorderCase& c) {
  return "Frame" + std::to_string(c.frame) +
         ((c.style & WS_THICKFRAME) ? "SizingBorder" : "NoSizingBorder");
}

void PrintTo(const BorderCase& c, std::ostream* os) { *os << Describe(c); }

class AdjustWindowRect : public ::testing::TestWithParam<BorderCase> {};

TEST_P(AdjustWindowRect, GrowsTheClientRectangleByTheSizingBorder) {
  const BorderCase& c = GetParam();
  // The entry is a bare function, not a TestProgram, so no window exists. It reports and returns,
  // and the reports are read from the ending.
  ProgramRun run({.frame = c.frame}, [style = c.style] {
    RECT rect = {0, 0, 1920, 50};
    BOOL ok = AdjustWindowRectEx(&rect, style, FALSE, 0);
    ReportToTest("adjusted", {ok, rect.left, rect.top, rect.right, rect.bottom});
    ReportToTest("frame", {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)});
    return 0;
  });
  const Ending& ending = run.WaitForEnd();
  auto adjusted = Find(ending.reports, "adjusted");
  auto frame = Find(ending.reports, "frame");
  ASSERT_TRUE(adjusted && frame);
  int g = c.grows_by;
  // Grows outward from {0, 0, 1920, 50}. With g of 4 that gives {-4, -4, 1924, 54}, and the first
  // value is the call's result.
  EXPECT_EQ(*adjusted, (std::vector<int64_t>{TRUE, -g, -g, 1920 + g, 50 + g}));
  // The metric reports the frame even for the last case, whose style has no sizing border and so
  // does not grow.
  EXPECT_EQ(*frame, (std::vector<int64_t>{c.frame, c.frame}));
}

INSTANTIATE_TEST_SUITE_P(Borders, AdjustWindowRect,
                         ::testing::Values(BorderCase{4, WS_POPUP | WS_THICKFRAME, 4},
                                           BorderCase{0, WS_POPUP | WS_THICKFRAME, 0},
                                           BorderCase{8, WS_POPUP | WS_THICKFRAME, 8},
                                           BorderCase{1, WS_POPUP | WS_THICKFRAME, 1},
                                           BorderCase{8, WS_POPUP, 0}),
                         [](const auto& info) { return Describe(info.param); });

// Client rectangles and coordinate mapping follow the border, for any thickness.

class ClientArea : public ::testing::TestWithParam<int> {};

TEST_P(ClientArea, LiesInsideTheBorderAndMapsToTheScreen) {
  const int f = GetParam();
  TestProgram program{
      .steps = {[](HWND hwnd) {
        RECT client;
        GetClientRect(hwnd, &client);
        ReportToTest("client", {client.left, client.top, client.right, client.bottom});
        POINT points[2] = {{0, 0}, {10, 20}};
        // The return value packs the horizontal offset in its low word and the vertical offset in
        // its high word, both signed.
        int offset = MapWindowPoints(hwnd, NULL, points, 2);
        ReportToTest("to screen",
                     {points[0].x, points[0].y, points[1].x, points[1].y,
                      static_cast<SHORT>(LOWORD(offset)), static_cast<SHORT>(HIWORD(offset))});
        POINT back = {100, 100};
        // Screen 100, 100 is the window's corner, which lies f pixels above and left of its client
        // origin, so it maps to -f, -f.
        offset = MapWindowPoints(NULL, hwnd, &back, 1);
        ReportToTest("to client", {back.x, back.y, static_cast<SHORT>(LOWORD(offset)),
                                   static_cast<SHORT>(HIWORD(offset))});
        // Created without WS_VISIBLE, at 600, 400 with the same border. The offset between the two
        // clients is then -500, -300 whatever f is.
        HWND other = CreateWindowExA(0, kTestClass, "", WS_POPUP | WS_THICKFRAME, 600, 400, 200,
                                     100, NULL, NULL, GetModuleHandleA(NULL), NULL);
        POINT between = {0, 0};
        MapWindowPoints(hwnd, other, &between, 1);
        ReportToTest("between windows", {between.x, between.y});
        DestroyWindow(other);
      }}};
  ProgramRun run({.frame = f}, Entry(program));
  RunStep(run, run.OnlyWindow().hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  // The client rectangle starts at 0, 0 and loses 2f in each dimension. For f of 4 that is 392 by
  // 192.
  EXPECT_EQ(*Find(reports, "client"), (std::vector<int64_t>{0, 0, 400 - 2 * f, 200 - 2 * f}));
  int64_t origin = 100 + f;
  EXPECT_EQ(*Find(reports, "to screen"),
            (std::vector<int64_t>{origin, origin, origin + 10, origin + 20, origin, origin}));
  EXPECT_EQ(*Find(reports, "to client"), (std::vector<int64_t>{-f, -f, -origin, -origin}));
  EXPECT_EQ(*Find(reports, "between windows"), (std::vector<int64_t>{-500, -300}));

  WindowState window = run.OnlyWindow();
  // WindowState's client rectangle is in screen coordinates, inset by f from each edge of {100,
  // 100, 500, 300}.
  ExpectRect(window.client, {100 + f, 100 + f, 500 - f, 300 - f});
}

// The values 0, 4 and 8 are border thicknesses, named "Frame0", "Frame4" and "Frame8".
INSTANTIATE_TEST_SUITE_P(Borders, ClientArea, ::testing::Values(0, 4, 8),
                         [](const auto& info) { return "Frame" + std::to_string(info.param); });

}  // namespace
}  // namespace stripband::testing
