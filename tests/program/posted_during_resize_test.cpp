// What other programs post to the band while a resize from its border runs, and numbers beyond
// the message range: the band keeps every rule, ends on a close request once the button is
// released, and leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/band_rules.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// Each posted message carries the top-edge point as its lparam.
struct Posted {
  UINT message;
  WPARAM wparam;
};

// kBorderPress presses the real button on the top edge; kPostedBorderPress posts the frame press
// HTTOP with no button held.
enum class Resize { kNone, kBorderPress, kPostedBorderPress };

struct PostedCase {
  std::string name;
  // Width of the sizing border in pixels.
  int frame;
  Resize resize;
  std::vector<Posted> posted;
};
void PrintTo(const PostedCase& c, std::ostream* os) { *os << c.name; }

class PostedDuringResize : public ::testing::TestWithParam<PostedCase> {};

TEST_P(PostedDuringResize, TheReleaseAndACloseRequestEndTheBandCleanly) {
  const PostedCase& c = GetParam();
  ProgramRun run({.frame = c.frame});
  BandRules rules(run);
  const RECT band = rules.Band().rect;
  // Screen coordinates of the band's top row, 300 columns in, packed x low and y high as frame
  // mouse messages carry them.
  const LPARAM top_edge = MAKELPARAM(band.left + 300, band.top);
  // The pointer goes there first so that a real press lands on the top edge.
  run.MovePointer(band.left + 300, band.top);
  if (c.resize == Resize::kBorderPress) run.Press(Mouse::kLeft);
  if (c.resize == Resize::kPostedBorderPress) {
    run.PostToWindow(rules.Band().hwnd, WM_NCLBUTTONDOWN, HTTOP, top_edge);
  }
  // Check returns an empty string while no rule of the band is broken.
  ASSERT_EQ(rules.Check(), "");
  ASSERT_EQ(rules.Resizing(), c.resize != Resize::kNone);
  for (const Posted& posted : c.posted) {
    run.PostToWindow(rules.Band().hwnd, posted.message, posted.wparam, top_edge);
    // Between posts the pointer drags 10 columns right and 5 rows above the top edge.
    run.MovePointer(band.left + 310, band.top - 5);
    ASSERT_EQ(rules.Check(), "") << "after message " << posted.message;
  }

  // The release ends the resize in all three kinds, including a posted press that never held the
  // button.
  run.Release(Mouse::kLeft);
  ASSERT_EQ(rules.Check(), "");
  EXPECT_FALSE(rules.Resizing()) << "the release did not end the resize";
  ASSERT_TRUE(rules.Running());
  run.CloseFromTaskbar();
  // The leftovers after the ending are checked here.
  ASSERT_EQ(rules.Check(), "");  // the ending's leftovers included
  EXPECT_FALSE(rules.Running()) << "the close request did not end it";
  EXPECT_EQ(rules.HowItEnded(), EndedBy::kClose);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PostedDuringResize,
    ::testing::Values(
        PostedCase{"NcDestroyOutsideAResize", 4, Resize::kNone, {{WM_NCDESTROY, 0}}},
        PostedCase{"NcDestroyInABorderDrag", 4, Resize::kBorderPress, {{WM_NCDESTROY, 0}}},
        PostedCase{"DestroyThenNcDestroyInABorderDrag",
                   4,
                   Resize::kBorderPress,
                   {{WM_DESTROY, 0}, {WM_NCDESTROY, 0}}},
        PostedCase{"NcDestroyInAPostedResize", 4, Resize::kPostedBorderPress, {{WM_NCDESTROY, 0}}},
        PostedCase{"BorderPressesInAPostedResize",
                   0,
                   Resize::kPostedBorderPress,
                   {{WM_NCLBUTTONDOWN, HTTOP}, {WM_NCLBUTTONDOWN, HTBOTTOMLEFT}}},
        PostedCase{"SizeCommandInABorderDrag",
                   4,
                   Resize::kBorderPress,
                   {{WM_SYSCOMMAND, SC_SIZE + 6}, {WM_NCLBUTTONDOWN, HTTOP}}}),
    [](const auto& info) { return info.param.name; });

// The documented message numbers end at 0xFFFF; above, the system reserves them. A number there
// whose low word is one the band or the default window procedure acts on is not that message.

struct BeyondCase {
  std::string name;
  UINT message;
  WPARAM wparam;
  bool to_window;  // else to the program's thread
};
void PrintTo(const BeyondCase& c, std::ostream* os) { *os << c.name; }

class BeyondTheMessageRange : public ::testing::TestWithParam<BeyondCase> {};

TEST_P(BeyondTheMessageRange, IsNotTheMessageOfItsLowWord) {
  const BeyondCase& c = GetParam();
  // A plain run with default settings.
  ProgramRun run;
  BandRules rules(run);
  const WindowState before = rules.Band();
  // Over the client area, where a left press would pick the band up.
  const LPARAM client = MAKELPARAM(10, 10);
  if (c.to_window) {
    // The same client-area point is used whether the number goes to the window or to the thread.
    run.PostToWindow(before.hwnd, c.message, c.wparam, client);
  } else {
    run.PostToProgramThread(c.message, c.wparam, client);
  }
  ASSERT_EQ(rules.Check(), "");
  ASSERT_TRUE(rules.Running()) << "it ended";
  EXPECT_FALSE(rules.Resizing());
  EXPECT_FALSE(rules.Carried());
  // Two moves 20 rows apart on the client area: had the number been taken as a left press, the
  // band would follow and its top change.
  run.MovePointer(before.client.left + 100, before.client.top + 10);
  run.MovePointer(before.client.left + 100, before.client.top + 30);
  ASSERT_EQ(rules.Check(), "");
  EXPECT_EQ(rules.Band().rect.top, before.rect.top) << "the band moved";

  run.Chord({'Q'});
  ASSERT_EQ(rules.Check(), "");
  // The Q chord is still expected to end it as a character.
  EXPECT_EQ(rules.HowItEnded(), EndedBy::kCharacter);
}

// Each number keeps a real message in its low word and sets some bits above it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, BeyondTheMessageRange,
    ::testing::Values(BeyondCase{"Char", 0x10000 | WM_CHAR, 'a', true},
                      BeyondCase{"CharToThread", 0x10000 | WM_CHAR, 'a', false},
                      BeyondCase{"CharHighBits", 0xFFFF0000 | WM_CHAR, 'a', true},
                      BeyondCase{"RightPress", 0x10000 | WM_RBUTTONDOWN, 0, true},
                      BeyondCase{"RightPressToThread", 0x20000 | WM_RBUTTONDOWN, 0, false},
                      BeyondCase{"Close", 0x10000 | WM_CLOSE, 0, true},
                      BeyondCase{"CloseToThread", 0x80000000 | WM_CLOSE, 0, false},
                      BeyondCase{"LeftPress", 0x10000 | WM_LBUTTONDOWN, MK_LBUTTON, true},
                      BeyondCase{"BorderPress", 0x10000 | WM_NCLBUTTONDOWN, HTTOP, true},
                      BeyondCase{"SizeCommand", 0x10000 | WM_SYSCOMMAND, SC_SIZE + 3, true},
                      BeyondCase{"CloseCommand", 0x10000 | WM_SYSCOMMAND, SC_CLOSE, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace stripband::testing
