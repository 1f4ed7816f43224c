// How the band ends, and everything that must not end it: keys, presses, close requests and
// whatever other programs post to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/band_rules.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// Drives the band program through a simulated desktop and checks each way it must end or must keep
// running. Typed characters and client-area right presses end it, close requests end it through a
// single shutdown, and other keys, border presses, posted messages and typing while inactive leave
// it unchanged. Most suites build their run through BandTest, which drops the start-up trace so
// that later TakeTrace calls and Ending traces hold only what the test provoked. The helpers
// filter those traces by kind and message number, and the checks compare end times and recorded
// sleeps with kRightPressPause and kThePause. Most cases that must not end the program finish by
// typing a letter, which shows the band still works.
constexpr WORD kNextControl = 64001;
constexpr WORD kPreviousControl = 64002;
// Simulated milliseconds between a client-area right press and the end; the checks read it from
// the run's clock, not from wall time.
constexpr uint32_t kRightPressPause = 200;

// The pause before a right press ends the program: one sleep, with the system timer raised to
// its finest resolution, 1 ms, for its length.
using Sleeps = std::vector<std::pair<uint32_t, uint32_t>>;
// Compared with Ending::sleeps by exact equality, so a second sleep or any other resolution fails
// the check.
const Sleeps kThePause = {{kRightPressPause, 1}};

// Number of times message occurs in the list; 0 for an empty list.
size_t Count(const std::vector<UINT>& messages, UINT message) {
  return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

// Keeps only entries that reached a window procedure, in trace order. A message the loop retrieved
// but never dispatched does not appear here.
std::vector<TraceEntry> DeliveredOf(const std::vector<TraceEntry>& trace, UINT message) {
  std::vector<TraceEntry> found;
  for (const TraceEntry& entry : trace) {
    if (entry.kind == TraceEntry::Kind::kDelivered && entry.message == message) {
      found.push_back(entry);
    }
  }
  return found;
}

// Compares the handle, both style words, all four edges of the outer rect, visibility and
// activation. The client rect is not compared, so a change only there still counts as the same
// window.
bool SameWindow(const WindowState& a, const WindowState& b) {
  return a.hwnd == b.hwnd && a.style == b.style && a.ex_style == b.ex_style &&
         a.rect.left == b.rect.left && a.rect.top == b.rect.top && a.rect.right == b.rect.right &&
         a.rect.bottom == b.rect.bottom && a.visible == b.visible && a.active == b.active;
}

// A band that has started on the default desktop; the start-up trace is already taken.
class BandTest {
 protected:
  // OnlyWindow is read before the trace is taken, so window_ is the start-up state that every
  // later SameWindow check compares with.
  explicit BandTest(const DesktopSettings& settings = {}) : run_(settings) {
    window_ = run_.OnlyWindow();
    run_.TakeTrace();
  }

  // The band is still there, as it was, and still ends on a typed letter.
  void ExpectStillRunningAndEndsOnALetter() {
    // ASSERT returns from this helper alone, so it never types into a program that has already
    // ended.
    ASSERT_TRUE(run_.Running()) << "the program ended";
    EXPECT_TRUE(SameWindow(run_.OnlyWindow(), window_)) << "the window changed";
    // Typing a full chord and then ending without faults shows that the earlier input left the
    // band able to end normally.
    run_.Chord({'Q'});
    EXPECT_EQ(EndingFaults(run_.WaitForEnd()), "");
  }

  ProgramRun run_;
  WindowState window_;
};

// Keys that type a character end the program at once.

struct EndingKey {
  std::string name;
  std::vector<BYTE> chord;
  UINT typed;  // the character of the WM_CHAR that ends it
};
void PrintTo(const EndingKey& c, std::ostream* os) { *os << c.name; }

// Combines BandTest's started program with gtest's parameter access; every case starts with
// default desktop settings.
class TypedCharacter : public BandTest, public ::testing::TestWithParam<EndingKey> {};

TEST_P(TypedCharacter, EndsAtOnceWithAnOrderlyShutdown) {
  const EndingKey& key = GetParam();
  uint32_t before = run_.Now();
  // Only key-downs are sent, in chord order and with no releases. The program must end on the
  // WM_CHAR that the last key types.
  for (BYTE vk : key.chord) run_.KeyDown(vk);
  const Ending& ending = run_.WaitForEnd();
  EXPECT_EQ(EndingFaults(ending), "");
  // Equal times mean no simulated time passed between the key-downs and the end, so any sleep
  // fails this check.
  EXPECT_EQ(ending.time, before) << "the program paused before ending";

  // Each key-down came back first as WM_KEYDOWN; the character it typed ended the loop.
  std::vector<UINT> expected(key.chord.size(), WM_KEYDOWN);
  // For ShiftLetter the chord has two keys, so the loop must retrieve exactly WM_KEYDOWN,
  // WM_KEYDOWN, WM_CHAR, with nothing after the character.
  expected.push_back(WM_CHAR);
  EXPECT_EQ(Retrieved(ending.trace), expected);
  std::vector<TraceEntry> chars = DeliveredOf(ending.trace, WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  // wparam holds the translated character: Shift+B must give 'B', and Ctrl+A must give 1.
  EXPECT_EQ(chars[0].wparam, key.typed);
  EXPECT_EQ(chars[0].hwnd, window_.hwnd);
}

// The lambda names each case after its name field, so names must stay unique and use only
// characters that gtest allows in test names.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedCharacter,
    ::testing::Values(EndingKey{"Letter", {'A'}, 'a'}, EndingKey{"Digit", {'7'}, '7'},
                      EndingKey{"Enter", {VK_RETURN}, 13}, EndingKey{"Esc", {VK_ESCAPE}, 27},
                      EndingKey{"Backspace", {VK_BACK}, 8}, EndingKey{"Space", {VK_SPACE}, ' '},
                      EndingKey{"ShiftLetter", {VK_SHIFT, 'B'}, 'B'},
                      EndingKey{"Punctuation", {VK_OEM_COMMA}, ','},
                      EndingKey{"CtrlI", {VK_CONTROL, 'I'}, 9},
                      EndingKey{"CtrlA", {VK_CONTROL, 'A'}, 1}),
    [](const auto& info) { return info.param.name; });

// Keys that type nothing, and keys the accelerators take, leave the band running.

struct QuietKey {
  std::string name;
  std::vector<BYTE> chord;
  WORD command;  // the accelerator command it gives, 0 for none
};
void PrintTo(const QuietKey& c, std::ostream* os) { *os << c.name; }

class QuietKeys : public BandTest, public ::testing::TestWithParam<QuietKey> {};

TEST_P(QuietKeys, DoNotEndTheProgram) {
  const QuietKey& key = GetParam();
  // Chord presses and releases the keys, so the trace also holds whatever the releases produce.
  run_.Chord(key.chord);
  ASSERT_TRUE(run_.Running());
  std::vector<TraceEntry> trace = run_.TakeTrace();
  // No WM_CHAR may even be retrieved, because a retrieved character is what ends the loop.
  EXPECT_EQ(Count(Retrieved(trace), WM_CHAR), 0u);

  std::vector<TraceEntry> commands = DeliveredOf(trace, WM_COMMAND);
  if (key.command == 0) {
    EXPECT_TRUE(commands.empty());
  } else {
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wparam), key.command);
    // In a WM_COMMAND, a high word of 1 in wparam marks an accelerator and 0 marks a menu.
    EXPECT_EQ(HIWORD(commands[0].wparam), 1) << "not from an accelerator";
    // The command must arrive as a sent message, not one retrieved from the queue.
    EXPECT_TRUE(commands[0].sent);
    // The accelerator took the key: it was neither translated nor dispatched.
    for (const TraceEntry& down : DeliveredOf(trace, WM_KEYDOWN)) {
      // Only Tab is checked here, so for ShiftTab the Shift key-down may still be dispatched while
      // the Tab key-down must not.
      EXPECT_NE(down.wparam, static_cast<uint64_t>(VK_TAB)) << "Tab was dispatched";
    }
  }
  ExpectStillRunningAndEndsOnALetter();
}

std::vector<QuietKey> QuietKeyTable() {
  std::vector<QuietKey> keys = {
      {"Tab", {VK_TAB}, kNextControl},
      {"ShiftTab", {VK_SHIFT, VK_TAB}, kPreviousControl},
      {"Left", {VK_LEFT}, 0},
      {"Right", {VK_RIGHT}, 0},
      {"Up", {VK_UP}, 0},
      {"Down", {VK_DOWN}, 0},
      {"Delete", {VK_DELETE}, 0},
      {"Insert", {VK_INSERT}, 0},
      {"Home", {VK_HOME}, 0},
      {"End", {VK_END}, 0},
      {"PageUp", {VK_PRIOR}, 0},
      {"PageDown", {VK_NEXT}, 0},
      {"Shift", {VK_SHIFT}, 0},
      {"Ctrl", {VK_CONTROL}, 0},
      {"Alt", {VK_MENU}, 0},
      {"AltLetter", {VK_MENU, 'X'}, 0},
      {"CtrlAltLetter", {VK_CONTROL, VK_MENU, 'X'}, 0},
      {"CapsLock", {VK_CAPITAL}, 0},
      {"NumLock", {VK_NUMLOCK}, 0},
  };
  // Appends F1 to F12: n = 1 gives VK_F1 named "F1", and n = 12 gives VK_F1 + 11 named "F12".
  for (int n = 1; n <= 12; ++n) {
    keys.push_back({"F" + std::to_string(n), {static_cast<BYTE>(VK_F1 + n - 1)}, 0});
  }
  return keys;
}

// The table is built once, when the suite is registered, and each case gets its own copy.
INSTANTIATE_TEST_SUITE_P(Keys, QuietKeys, ::testing::ValuesIn(QuietKeyTable()),
                         [](const auto& info) { return info.param.name; });

class BandKeys : public BandTest, public ::testing::Test {};

TEST_F(BandKeys, AltWithALetterComesBackAsSystemCharacter) {
  // Alt held with X comes back as two WM_SYSKEYDOWN and a WM_SYSCHAR. Only WM_CHAR ends the loop,
  // so the system character leaves the band running.
  run_.Chord({VK_MENU, 'X'});
  std::vector<UINT> retrieved = Retrieved(run_.TakeTrace());
  // Checking the size first keeps the iterator arithmetic on the next line inside the vector.
  ASSERT_GE(retrieved.size(), 3u);
  EXPECT_EQ(std::vector<UINT>(retrieved.begin(), retrieved.begin() + 3),
            (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR}));
  EXPECT_EQ(Count(retrieved, WM_CHAR), 0u);
  ExpectStillRunningAndEndsOnALetter();
}

TEST_F(BandKeys, ALetterAfterCapsLockStillEnds) {
  // A full Caps Lock chord turns the lock on, so the bare A key-down types capital 'A'. The end
  // still comes from the character, whatever its case.
  run_.Chord({VK_CAPITAL});
  run_.KeyDown('A');
  const Ending& ending = run_.WaitForEnd();
  EXPECT_EQ(EndingFaults(ending), "");
  std::vector<TraceEntry> chars = DeliveredOf(ending.trace, WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wparam, static_cast<uint64_t>('A'));
}

// A right press ends the program after a pause, but only on the client area.

struct RightPress {
  std::string name;
  // Border width given to the desktop settings. With 0, the NoBorderTopLeft case expects a press
  // at the outer corner to land on the client area and end the program.
  int frame;
  // Picks the press point from the window as it is after start-up, so each point follows wherever
  // the window was placed.
  std::function<POINT(const WindowState&)> where;
  bool ends;
};
void PrintTo(const RightPress& c, std::ostream* os) { *os << c.name; }

// Not derived from BandTest, because each case must start its own run with its own frame setting.
class RightPresses : public ::testing::TestWithParam<RightPress> {};

TEST_P(RightPresses, EndOnlyOnTheClientAreaAfterAPause) {
  const RightPress& press = GetParam();
  ProgramRun run({.frame = press.frame});
  WindowState window = run.OnlyWindow();
  POINT point = press.where(window);
  // The pointer is moved and its trace dropped before the clock is read, so only the press is
  // measured.
  run.MovePointer(point.x, point.y);
  run.TakeTrace();
  uint32_t before = run.Now();
  run.Press(Mouse::kRight);

  if (press.ends) {
    const Ending& ending = run.WaitForEnd();
    EXPECT_EQ(EndingFaults(ending), "");
    // The end may come at least kRightPressPause after the press; the next line checks that this
    // time was spent in exactly one sleep.
    EXPECT_GE(ending.time - before, kRightPressPause) << "no pause before the end";
    EXPECT_EQ(ending.sleeps, kThePause) << "not one sleep with the timer resolution raised";
    std::vector<UINT> retrieved = Retrieved(ending.trace);
    ASSERT_FALSE(retrieved.empty());
    // The right press must be the last message the loop took, so nothing retrieved during or after
    // the pause ended the program.
    EXPECT_EQ(retrieved.back(), static_cast<UINT>(WM_RBUTTONDOWN));
    return;
  }
  ASSERT_TRUE(run.Running()) << "a press on the sizing border ended the program";
  // An unchanged clock means the border press caused no sleep at all.
  EXPECT_EQ(run.Now(), before);
  std::vector<UINT> retrieved = Retrieved(run.TakeTrace());
  // A press on the frame arrives as WM_NCRBUTTONDOWN. Exactly one of those and no WM_RBUTTONDOWN
  // shows the point fell outside the client area.
  EXPECT_EQ(Count(retrieved, WM_NCRBUTTONDOWN), 1u);
  EXPECT_EQ(Count(retrieved, WM_RBUTTONDOWN), 0u);
  // The band still ends on a right press on its client area.
  run.Release(Mouse::kRight);
  run.Click(Mouse::kRight, window.client.left + 10, window.client.top + 10);
  EXPECT_EQ(EndingFaults(run.WaitForEnd()), "");
}

POINT ClientCentre(const WindowState& w) {
  return {(w.client.left + w.client.right) / 2, (w.client.top + w.client.bottom) / 2};
}
POINT ClientTopLeft(const WindowState& w) { return {w.client.left, w.client.top}; }
// The client rect's right and bottom edges are exclusive, so subtracting 1 gives the last client
// pixel. RightColumn uses client.right itself, the first pixel past the client area.
POINT ClientBottomRight(const WindowState& w) { return {w.client.right - 1, w.client.bottom - 1}; }
POINT OuterTopRow(const WindowState& w) { return {w.rect.left + 300, w.rect.top}; }
// OuterTopRow and InnerTopRow take the first row of the outer rect and the last row above the
// client area. Both are expected to be border, not client.
POINT InnerTopRow(const WindowState& w) { return {w.rect.left + 300, w.client.top - 1}; }
POINT BottomRow(const WindowState& w) { return {w.rect.left + 300, w.rect.bottom - 1}; }
POINT LeftColumn(const WindowState& w) { return {w.rect.left, ClientCentre(w).y}; }
POINT RightColumn(const WindowState& w) { return {w.client.right, ClientCentre(w).y}; }
POINT TopLeftCorner(const WindowState& w) { return {w.rect.left, w.rect.top}; }

// With frame 8, InnerTopRow must still miss the client area while ClientTopLeft still ends the
// program, so the hit test has to follow the border's actual width.
INSTANTIATE_TEST_SUITE_P(
    Points, RightPresses,
    ::testing::Values(RightPress{"ClientCentre", 4, ClientCentre, true},
                      RightPress{"ClientTopLeft", 4, ClientTopLeft, true},
                      RightPress{"ClientBottomRight", 4, ClientBottomRight, true},
                      RightPress{"OuterTopRow", 4, OuterTopRow, false},
                      RightPress{"InnerTopRow", 4, InnerTopRow, false},
                      RightPress{"BottomRow", 4, BottomRow, false},
                      RightPress{"LeftColumn", 4, LeftColumn, false},
                      RightPress{"RightColumn", 4, RightColumn, false},
                      RightPress{"TopLeftCorner", 4, TopLeftCorner, false},
                      RightPress{"WideBorderInnerRow", 8, InnerTopRow, false},
                      RightPress{"WideBorderClientTopLeft", 8, ClientTopLeft, true},
                      RightPress{"NoBorderTopLeft", 0, TopLeftCorner, true}),
    [](const auto& info) { return info.param.name; });

// A close request, however it comes, becomes the loop's close event; the window stays until
// the shutdown destroys it.

struct CloseRequest {
  std::string name;
  // Issues the close request against the running program, given the window as it was after
  // start-up.
  std::function<void(ProgramRun&, const WindowState&)> request;
};
void PrintTo(const CloseRequest& c, std::ostream* os) { *os << c.name; }

class CloseRequests : public BandTest, public ::testing::TestWithParam<CloseRequest> {};

TEST_P(CloseRequests, EndThroughTheCloseEventAndTheShutdown) {
  uint32_t before = run_.Now();
  GetParam().request(run_, window_);
  const Ending& ending = run_.WaitForEnd();
  EXPECT_EQ(EndingFaults(ending), "");
  // A close, like a typed character, must end the program without any pause.
  EXPECT_EQ(ending.time, before) << "the program paused before ending";

  std::vector<TraceEntry> closes = DeliveredOf(ending.trace, WM_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].hwnd, window_.hwnd);
  // Destroyed once, by the shutdown: not from inside any message's handling, such as the
  // default window procedure's answer to WM_CLOSE.
  std::vector<TraceEntry> destroys = DeliveredOf(ending.trace, WM_DESTROY);
  ASSERT_EQ(destroys.size(), 1u);
  // Depth 0 means WM_DESTROY was delivered at the top level, not nested inside the handling of
  // another message.
  EXPECT_EQ(destroys[0].depth, 0u) << "the window was destroyed while a message was handled";
  // Both indexes keep the last match, and the WM_DESTROY match is of any kind. A destroy at index
  // 0 fails the EXPECT_LT below, because the loop must retrieve at least one message first.
  size_t last_retrieved = 0, destroy = 0;
  for (size_t i = 0; i < ending.trace.size(); ++i) {
    if (ending.trace[i].kind == TraceEntry::Kind::kRetrieved) last_retrieved = i;
    if (ending.trace[i].message == WM_DESTROY) destroy = i;
  }
  EXPECT_LT(last_retrieved, destroy)
      << "the window was destroyed before the loop took its last message";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseRequests,
    ::testing::Values(CloseRequest{"AltF4",
                                   [](ProgramRun& run, const WindowState&) {
                                     // Alt+F4 reaches the band only through the system's keyboard
                                     // handling, which turns it into a close request.
                                     run.Chord({VK_MENU, VK_F4});
                                   }},
                      CloseRequest{"Taskbar", [](ProgramRun& run,
                                                 const WindowState&) { run.CloseFromTaskbar(); }},
                      CloseRequest{"PostedByAnotherProgram",
                                   [](ProgramRun& run, const WindowState& window) {
                                     run.PostToWindow(window.hwnd, WM_CLOSE, 0, 0);
                                   }}),
    [](const auto& info) { return info.param.name; });

// The loop looks at neither the window nor the parameters of what it takes: whatever another
// program posts with one of the three numbers ends the program like the real thing.

struct PostedEnding {
  std::string name;
  bool to_window;  // else to the program's thread, without a window
  UINT message;
  // Simulated milliseconds expected between the post and the end: kRightPressPause for a right
  // press, 0 for the others.
  uint32_t pause;
};
void PrintTo(const PostedEnding& c, std::ostream* os) { *os << c.name; }

class PostedEndings : public BandTest, public ::testing::TestWithParam<PostedEnding> {};

TEST_P(PostedEndings, EndTheProgram) {
  const PostedEnding& posted = GetParam();
  uint32_t before = run_.Now();
  if (posted.to_window) {
    run_.PostToWindow(window_.hwnd, posted.message, 0, 0);
  } else {
    run_.PostToProgramThread(posted.message, 0, 0);
  }
  const Ending& ending = run_.WaitForEnd();
  EXPECT_EQ(EndingFaults(ending), "");
  // Exact equality: a posted right press must cost the pause and no more, and the other messages
  // must cost nothing.
  EXPECT_EQ(ending.time - before, posted.pause);
  // A non-zero pause must come from the one raised-resolution sleep, and a zero pause allows no
  // sleep at all.
  EXPECT_EQ(ending.sleeps, posted.pause ? kThePause : Sleeps{});
  // The only retrieved message is the posted one. A thread message has no window, yet it still
  // ends the loop.
  EXPECT_EQ(Retrieved(ending.trace), std::vector<UINT>{posted.message});
}

// Every case posts zero parameters, so even a right press with no coordinates ends the program
// after the pause.
INSTANTIATE_TEST_SUITE_P(Messages, PostedEndings,
                         ::testing::Values(PostedEnding{"CharToWindow", true, WM_CHAR, 0},
                                           PostedEnding{"CharToThread", false, WM_CHAR, 0},
                                           PostedEnding{"RightPressToThread", false, WM_RBUTTONDOWN,
                                                        kRightPressPause},
                                           PostedEnding{"CloseToThread", false, WM_CLOSE, 0}),
                         [](const auto& info) { return info.param.name; });

// Everything else that arrives is taken and dropped, and the band carries on as before.

struct Unexpected {
  std::string name;
  bool to_window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
void PrintTo(const Unexpected& c, std::ostream* os) { *os << c.name; }

class UnexpectedMessages : public BandTest, public ::testing::TestWithParam<Unexpected> {};

TEST_P(UnexpectedMessages, AreDroppedAndChangeNothing) {
  const Unexpected& posted = GetParam();
  if (posted.to_window) {
    run_.PostToWindow(window_.hwnd, posted.message, posted.wparam, posted.lparam);
  } else {
    run_.PostToProgramThread(posted.message, posted.wparam, posted.lparam);
  }
  ASSERT_TRUE(run_.Running()) << "the program ended";
  std::vector<TraceEntry> trace = run_.TakeTrace();
  // Exactly one retrieval of the posted number shows that the loop took the message off the queue
  // instead of leaving it there.
  EXPECT_EQ(Count(Retrieved(trace), posted.message), 1u) << "the loop did not take it";
  // Tab is still the accelerators' and types nothing.
  run_.Chord({VK_TAB});
  ExpectStillRunningAndEndsOnALetter();
}

// The cases cover WM_QUIT, commands carrying any id (including kNextControl), system commands,
// destruction and input messages, and numbers above 0xFFFF. Each must be taken once and change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Messages, UnexpectedMessages,
    ::testing::Values(Unexpected{"QuitToThread", false, WM_QUIT, 0, 0},
                      Unexpected{"QuitToWindow", true, WM_QUIT, 3, 0},
                      Unexpected{"NullToWindow", true, WM_NULL, 0, 0},
                      Unexpected{"UserToWindow", true, WM_USER + 1, 0x1234, -1},
                      Unexpected{"UserToThread", false, WM_USER + 7, 1, 2},
                      Unexpected{"RegisteredRange", true, 0xC123, 5, 6},
                      Unexpected{"BeyondMessageRange", true, 0x12345, 0, 0},
                      Unexpected{"CommandOtherId", true, WM_COMMAND, 1, 0},
                      Unexpected{"CommandHighId", true, WM_COMMAND, 0xFFFF, 0},
                      Unexpected{"CommandNextControl", true, WM_COMMAND, kNextControl, 0},
                      Unexpected{"CommandToThread", false, WM_COMMAND, 2, 0},
                      Unexpected{"SysCommandZero", true, WM_SYSCOMMAND, 0, 0},
                      Unexpected{"SysCommandOdd", true, WM_SYSCOMMAND, 0x1234, 0},
                      Unexpected{"SysCommandAllBits", true, WM_SYSCOMMAND, 0xFFF0, 0},
                      Unexpected{"SysCommandToThread", false, WM_SYSCOMMAND, SC_CLOSE, 0},
                      Unexpected{"TimerLike", true, 0x0113, 1, 0},
                      Unexpected{"SystemTimerLike", true, 0x0118, 0xFFFF, 0},
                      Unexpected{"TimerLikeToThread", false, 0x0113, 7, 0},
                      Unexpected{"DestroyToWindow", true, WM_DESTROY, 0, 0},
                      Unexpected{"NcDestroyToWindow", true, WM_NCDESTROY, 0, 0},
                      Unexpected{"KeyUpToWindow", true, WM_KEYUP, 'A', 0},
                      Unexpected{"SysCharToWindow", true, WM_SYSCHAR, 'x', 0},
                      Unexpected{"DeadCharToWindow", true, WM_DEADCHAR, 0xB4, 0},
                      Unexpected{"LeftReleaseToWindow", true, WM_LBUTTONUP, 0, MAKELPARAM(5, 5)},
                      Unexpected{"RightReleaseToWindow", true, WM_RBUTTONUP, 0, MAKELPARAM(5, 5)},
                      Unexpected{"MoveToWindow", true, WM_MOVE, 0, MAKELPARAM(-7, 9)},
                      Unexpected{"PaintToWindow", true, WM_PAINT, 0, 0}),
    [](const auto& info) { return info.param.name; });

// Posts 40 messages with numbers from WM_USER to 0x7FFF, alternating targets: even i goes to the
// thread, odd i to the window.
TEST(UnexpectedMessages, AStreamOfRandomUserMessagesIsDropped) {
  ProgramRun run;
  WindowState window = run.OnlyWindow();
  std::mt19937 random(20240611);  // fixed: every run posts the same stream
  std::uniform_int_distribution<UINT> number(WM_USER, 0x7FFF);
  // Values cover the signed 32-bit range before the casts, so a negative value reaches the
  // unsigned WPARAM as a large number.
  std::uniform_int_distribution<int64_t> value(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 40; ++i) {
    UINT message = number(random);
    auto wparam = static_cast<WPARAM>(value(random));
    auto lparam = static_cast<LPARAM>(value(random));
    // Names the current message in every failure output, so a failure shows which post stopped the
    // program.
    SCOPED_TRACE(::testing::Message() << "message " << message);
    if (i % 2) {
      run.PostToWindow(window.hwnd, message, wparam, lparam);
    } else {
      run.PostToProgramThread(message, wparam, lparam);
    }
    // ASSERT stops at the first post that ended the program, before anything more is posted to it.
    ASSERT_TRUE(run.Running());
  }
  EXPECT_TRUE(SameWindow(run.OnlyWindow(), window));
  run.Chord({'Q'});
  EXPECT_EQ(EndingFaults(run.WaitForEnd()), "");
}

// Keys belong to the foreground window: while another program has it, typing reaches nothing.

struct LostForeground {
  std::string name;
  std::function<void(ProgramRun&)> lose;
};
void PrintTo(const LostForeground& c, std::ostream* os) { *os << c.name; }

class TypingElsewhere : public BandTest, public ::testing::TestWithParam<LostForeground> {
 protected:
  // Adds one other top-level window, from 0,0 to 800,400. Index 0 in ActivateOtherWindow and the
  // click at 100,100 both land on it.
  TypingElsewhere() : BandTest({.other_windows = {{0, 0, 800, 400}}}) {}
};

TEST_P(TypingElsewhere, ChangesNothingUntilTheBandIsClickedAgain) {
  GetParam().lose(run_);
  // Precondition: the band must really have lost activation, or the keys below would end it.
  ASSERT_FALSE(run_.OnlyWindow().active);
  run_.TakeTrace();
  run_.Chord({'A'});
  run_.Chord({VK_RETURN});
  ASSERT_TRUE(run_.Running()) << "typing elsewhere ended the program";
  for (const TraceEntry& entry : run_.TakeTrace()) {
    // WM_KEYDOWN through WM_SYSDEADCHAR is the contiguous range of keyboard messages, so any key
    // message of any kind in the trace fails.
    EXPECT_TRUE(entry.message < WM_KEYDOWN || entry.message > WM_SYSDEADCHAR)
        << "keyboard message " << entry.message << " reached the program";
  }
  EXPECT_FALSE(run_.OnlyWindow().active);

  // A left click 100 pixels into the band's client area must make it active again without ending
  // it; the key-down after it must then end the program normally.
  run_.Click(Mouse::kLeft, window_.client.left + 100, window_.client.top + 10);
  EXPECT_TRUE(run_.OnlyWindow().active);
  run_.KeyDown('A');
  EXPECT_EQ(EndingFaults(run_.WaitForEnd()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TypingElsewhere,
    ::testing::Values(LostForeground{"SwitchedAway",
                                     [](ProgramRun& run) { run.ActivateOtherWindow(0); }},
                      LostForeground{"ClickedOtherWindow",
                                     [](ProgramRun& run) { run.Click(Mouse::kLeft, 100, 100); }}),
    [](const auto& info) { return info.param.name; });

// The accelerators take Tab only while the band is the active window: a Tab key message that
// another program posts to an inactive band is translated and dispatched like any other.

struct PostedTab {
  std::string name;
  bool band_active;
  bool to_thread;  // posted to the program's thread, without a window
};
void PrintTo(const PostedTab& c, std::ostream* os) { *os << c.name; }

class PostedTabs : public BandTest, public ::testing::TestWithParam<PostedTab> {
 protected:
  // The same other window as in TypingElsewhere gives the Inactive case somewhere to move
  // activation.
  PostedTabs() : BandTest({.other_windows = {{0, 0, 800, 400}}}) {}
};

TEST_P(PostedTabs, GoToTheAcceleratorsOnlyWhileTheBandIsActive) {
  const bool active = GetParam().band_active;
  if (!active) run_.ActivateOtherWindow(0);
  ASSERT_EQ(run_.OnlyWindow().active, active);
  run_.TakeTrace();
  if (GetParam().to_thread) {
    // Only the target differs between the branches, so any difference in outcome comes from the
    // window handle and the band's activation.
    run_.PostToProgramThread(WM_KEYDOWN, VK_TAB, 0x000F0001);
  } else {
    run_.PostToWindow(window_.hwnd, WM_KEYDOWN, VK_TAB, 0x000F0001);
  }
  ASSERT_TRUE(run_.Running());
  std::vector<TraceEntry> trace = run_.TakeTrace();
  EXPECT_EQ(Retrieved(trace), std::vector<UINT>{WM_KEYDOWN});
  std::vector<TraceEntry> commands = DeliveredOf(trace, WM_COMMAND);
  std::vector<TraceEntry> keys = DeliveredOf(trace, WM_KEYDOWN);
  if (active) {
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wparam), kNextControl);
    // ActiveToThread expects the command on the band's window too: a windowless Tab key-down taken
    // by the accelerators still produces a command for the band.
    EXPECT_EQ(commands[0].hwnd, window_.hwnd) << "the command went to another window";
    EXPECT_TRUE(keys.empty()) << "the accelerators' key was dispatched";
  } else {
    EXPECT_TRUE(commands.empty()) << "the accelerators took a key while the band was inactive";
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wparam, static_cast<uint64_t>(VK_TAB));
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, PostedTabs,
                         ::testing::Values(PostedTab{"Active", true, false},
                                           PostedTab{"Inactive", false, false},
                                           PostedTab{"ActiveToThread", true, true}),
                         [](const auto& info) { return info.param.name; });

// When the desktop refuses the window, the program ends at once and leaves nothing behind.

TEST(WindowRefused, EndsAtOnceWithNothingShownAndTheClassUnregistered) {
  DesktopSettings desktop{.refuse_windows = true};
  ProgramRun run(desktop);
  const Ending& ending = run.WaitForEnd();
  EXPECT_EQ(EndingFaults(ending), "");
  // The program must end at the desktop's start time, spending no simulated time once the window
  // is refused.
  EXPECT_EQ(ending.time, desktop.start_time);
  // No trace entry reached any window procedure, so the program never ran one.
  EXPECT_TRUE(Delivered(ending.trace).empty()) << "a window procedure ran";
  EXPECT_TRUE(Retrieved(ending.trace).empty()) << "a message loop ran";
}

}  // namespace
}  // namespace stripband::testing
