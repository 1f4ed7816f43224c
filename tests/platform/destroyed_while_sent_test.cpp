// A window procedure may destroy a window, its own or another, while the layer is in the middle
// of sending it something: creating a window, moving it, turning the pointer into a message,
// activating on a click, running the resize loop. The layer stops acting on the window that
// went, goes on with the rest, and the program runs on.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// What makes the layer send the cue.
enum class Path {
  kCreation,       // the program creates a second, shown window
  kMove,           // the program moves its window with SetWindowPos
  kPointerMove,    // the pointer comes over the window
  kInactiveClick,  // a press on the window while another program's is active
  kBorderDrag,     // a press on the sizing border, a move, the release
};

enum class Which { kFirst, kSecond };

struct DestroyCase {
  std::string name;
  Path path;
  UINT cue;     // the message whose handling destroys a window
  Which hears;  // the window that gets the cue
  Which goes;   // the window it destroys
  // What the call the program made returned: CreateWindowExA gave a window, SetWindowPos TRUE.
  std::optional<bool> call_succeeds;
};
void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

// In the program's process.
DestroyCase plan;
bool armed = false;
HWND first_window = nullptr;
HWND second_window = nullptr;

std::optional<LRESULT> DestroyOnCue(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (!first_window) first_window = hwnd;
  if (message == WM_NCCREATE && hwnd != first_window) second_window = hwnd;
  HWND hears = plan.hears == Which::kFirst ? first_window : second_window;
  if (!armed || message != plan.cue || hwnd != hears) return std::nullopt;
  armed = false;
  DestroyWindow(plan.goes == Which::kFirst ? first_window : second_window);
  return std::nullopt;
}

// The steps: arm, and for the paths the program starts itself, make the call.
std::vector<Step> Steps() {
  return {
      [](HWND) { armed = true; },
      [](HWND) {
        armed = true;
        HWND made = CreateWindowExA(0, kTestClass, "", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 600,
                                    400, 200, 100, NULL, NULL, GetModuleHandleA(NULL), NULL);
        ReportToTest("call", {made != NULL});
      },
      [](HWND hwnd) {
        armed = true;
        ReportToTest("call", {SetWindowPos(hwnd, NULL, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER)});
      }};
}

// TestProgram's window is {100, 100, 500, 300} with a 4-pixel border.
constexpr POINT kClientPoint = {300, 200};
constexpr POINT kLeftBorder = {101, 200};

void Follow(ProgramRun& run, uint64_t hwnd, Path path) {
  switch (path) {
    case Path::kCreation:
      RunStep(run, hwnd, 1);
      break;
    case Path::kMove:
      RunStep(run, hwnd, 2);
      break;
    case Path::kPointerMove:
      RunStep(run, hwnd, 0);
      run.MovePointer(kClientPoint.x, kClientPoint.y);
      break;
    case Path::kInactiveClick:
      run.ActivateOtherWindow(0);
      run.MovePointer(kClientPoint.x, kClientPoint.y);
      RunStep(run, hwnd, 0);
      run.Press(Mouse::kLeft);
      run.Release(Mouse::kLeft);
      break;
    case Path::kBorderDrag:
      run.MovePointer(kLeftBorder.x, kLeftBorder.y);
      RunStep(run, hwnd, 0);
      run.Press(Mouse::kLeft);
      run.MovePointer(kLeftBorder.x - 20, kLeftBorder.y);
      run.Release(Mouse::kLeft);
      break;
  }
}

class DestroyedWhileSent : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(DestroyedWhileSent, TheLayerLeavesTheWindowAloneAndTheProgramRunsOn) {
  const DestroyCase& c = GetParam();
  plan = c;  // copied into the program's process by the fork
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}},
                 Entry({.hook = DestroyOnCue, .steps = Steps()}));
  const uint64_t first = run.OnlyWindow().hwnd;
  run.TakeTrace();
  Follow(run, first, c.path);
  // And then the user clicks where the window was, over whatever is left.
  run.Click(Mouse::kLeft, kClientPoint.x, kClientPoint.y);
  ASSERT_TRUE(run.Running()) << "the program ended inside the layer";

  std::vector<TraceEntry> trace = run.TakeTrace();
  std::map<uint64_t, size_t> destroyed_at;  // a window's WM_NCDESTROY in the trace
  for (size_t i = 0; i < trace.size(); ++i) {
    const TraceEntry& entry = trace[i];
    if (entry.kind != TraceEntry::Kind::kDelivered) continue;
    if (auto gone = destroyed_at.find(entry.hwnd); gone != destroyed_at.end()) {
      ADD_FAILURE() << "message " << entry.message << " reached window " << entry.hwnd
                    << " after its WM_NCDESTROY";
    }
    if (entry.message == WM_NCDESTROY) destroyed_at.emplace(entry.hwnd, i);
  }
  ASSERT_EQ(destroyed_at.size(), 1u) << "the cue never came, or more than one window went";
  const uint64_t victim = destroyed_at.begin()->first;
  EXPECT_EQ(victim == first, c.goes == Which::kFirst);

  std::vector<WindowState> windows = run.Windows();
  for (const WindowState& window : windows) EXPECT_NE(window.hwnd, victim);
  const bool two_made = c.path == Path::kCreation;
  EXPECT_EQ(windows.size(), two_made ? 1u : 0u);
  if (c.call_succeeds) {
    EXPECT_EQ(*Find(run.TakeReports(), "call"), std::vector<int64_t>{*c.call_succeeds});
  }

  run.PostToProgramThread(WM_QUIT, 7, 0);
  const Ending& ending = run.WaitForEnd();
  EXPECT_TRUE(ending.called_exit);
  EXPECT_EQ(ending.exit_code, 7) << "a loop of the layer took the quit message";
  EXPECT_EQ(ending.windows, static_cast<int>(windows.size()));
  EXPECT_EQ(ending.surfaces, ending.windows) << "the display kept a surface of no window";
}

constexpr Which kFirst = Which::kFirst;
constexpr Which kSecond = Which::kSecond;

INSTANTIATE_TEST_SUITE_P(
    Cues, DestroyedWhileSent,
    ::testing::Values(
        // CreateWindowExA of a shown second window: it goes at each step of its creation, and
        // the first one goes while it loses activation to it.
        DestroyCase{"CreationNcCreate", Path::kCreation, WM_NCCREATE, kSecond, kSecond, false},
        DestroyCase{"CreationNcCalcSize", Path::kCreation, WM_NCCALCSIZE, kSecond, kSecond, false},
        DestroyCase{"CreationCreate", Path::kCreation, WM_CREATE, kSecond, kSecond, false},
        DestroyCase{"CreationSize", Path::kCreation, WM_SIZE, kSecond, kSecond, false},
        DestroyCase{"CreationMove", Path::kCreation, WM_MOVE, kSecond, kSecond, false},
        DestroyCase{"CreationShowWindow", Path::kCreation, WM_SHOWWINDOW, kSecond, kSecond, false},
        DestroyCase{"CreationPosChanging", Path::kCreation, WM_WINDOWPOSCHANGING, kSecond, kSecond,
                    false},
        DestroyCase{"CreationNcActivate", Path::kCreation, WM_NCACTIVATE, kSecond, kSecond, false},
        DestroyCase{"CreationActivate", Path::kCreation, WM_ACTIVATE, kSecond, kSecond, false},
        DestroyCase{"CreationSetFocus", Path::kCreation, WM_SETFOCUS, kSecond, kSecond, false},
        DestroyCase{"CreationPosChanged", Path::kCreation, WM_WINDOWPOSCHANGED, kSecond, kSecond,
                    false},
        DestroyCase{"CreationFirstKillsFocusOfItself", Path::kCreation, WM_KILLFOCUS, kFirst,
                    kFirst, true},
        DestroyCase{"CreationFirstDeactivatesItself", Path::kCreation, WM_NCACTIVATE, kFirst,
                    kFirst, true},
        DestroyCase{"CreationFirstDeactivatedDestroysTheSecond", Path::kCreation, WM_NCACTIVATE,
                    kFirst, kSecond, false},
        DestroyCase{"CreationFirstLosesActivationDestroysTheSecond", Path::kCreation, WM_ACTIVATE,
                    kFirst, kSecond, false},
        DestroyCase{"CreationFirstKillsFocusOfTheSecond", Path::kCreation, WM_KILLFOCUS, kFirst,
                    kSecond, false},
        // SetWindowPos: before the change, after it, and in the default handling after it.
        DestroyCase{"MovePosChanging", Path::kMove, WM_WINDOWPOSCHANGING, kFirst, kFirst, false},
        DestroyCase{"MovePosChanged", Path::kMove, WM_WINDOWPOSCHANGED, kFirst, kFirst, true},
        DestroyCase{"MoveMove", Path::kMove, WM_MOVE, kFirst, kFirst, true},
        // The pointer's message: the hit test and the cursor.
        DestroyCase{"PointerHitTest", Path::kPointerMove, WM_NCHITTEST, kFirst, kFirst, {}},
        DestroyCase{"PointerSetCursor", Path::kPointerMove, WM_SETCURSOR, kFirst, kFirst, {}},
        // A click on the inactive window: its question, then each message of its activation.
        DestroyCase{
            "ClickMouseActivate", Path::kInactiveClick, WM_MOUSEACTIVATE, kFirst, kFirst, {}},
        DestroyCase{"ClickActivateApp", Path::kInactiveClick, WM_ACTIVATEAPP, kFirst, kFirst, {}},
        DestroyCase{"ClickNcActivate", Path::kInactiveClick, WM_NCACTIVATE, kFirst, kFirst, {}},
        DestroyCase{"ClickActivate", Path::kInactiveClick, WM_ACTIVATE, kFirst, kFirst, {}},
        DestroyCase{"ClickSetFocus", Path::kInactiveClick, WM_SETFOCUS, kFirst, kFirst, {}},
        DestroyCase{"ClickSetCursor", Path::kInactiveClick, WM_SETCURSOR, kFirst, kFirst, {}},
        // The resize loop: its command, its start, each step of a move, its end.
        DestroyCase{"DragSizeCommand", Path::kBorderDrag, WM_SYSCOMMAND, kFirst, kFirst, {}},
        DestroyCase{"DragEnterSizeMove", Path::kBorderDrag, WM_ENTERSIZEMOVE, kFirst, kFirst, {}},
        DestroyCase{"DragSizing", Path::kBorderDrag, WM_SIZING, kFirst, kFirst, {}},
        DestroyCase{"DragPosChanging", Path::kBorderDrag, WM_WINDOWPOSCHANGING, kFirst, kFirst, {}},
        DestroyCase{"DragSize", Path::kBorderDrag, WM_SIZE, kFirst, kFirst, {}},
        DestroyCase{"DragCaptureChanged", Path::kBorderDrag, WM_CAPTURECHANGED, kFirst, kFirst, {}},
        DestroyCase{"DragExitSizeMove", Path::kBorderDrag, WM_EXITSIZEMOVE, kFirst, kFirst, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace stripband::testing
