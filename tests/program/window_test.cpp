// The band's window as the user and the system see it after start-up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/ico_image.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

struct GeometryCase {
  int screen_width;
  int screen_height;
  RECT created;  // the window as CreateWindowExA made it
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << c.screen_width << " x " << c.screen_height << " screen";
}

class WindowGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The window as CreateWindowExA made it, read from the first WM_SIZE and WM_MOVE it got.
RECT CreatedRect(const std::vector<TraceEntry>& trace, int frame) {
  // right and bottom first hold the window's width and height, and become edges only at the end.
  RECT rect{};
  bool sized = false, moved = false;
  for (const TraceEntry& entry : trace) {
    if (entry.kind != TraceEntry::Kind::kDelivered) continue;
    // WM_SIZE gives the client size; adding the border on both sides gives the window size. Only
    // the first of each message counts, the one from the creation.
    if (entry.message == WM_SIZE && !sized) {
      rect.right = LOWORD(entry.lparam) + 2 * frame;
      rect.bottom = HIWORD(entry.lparam) + 2 * frame;
      sized = true;
    } else if (entry.message == WM_MOVE && !moved) {
      // WM_MOVE gives the client origin as signed 16-bit values; stepping back by the border gives
      // the window's corner.
      rect.left = static_cast<SHORT>(LOWORD(entry.lparam)) - frame;
      rect.top = static_cast<SHORT>(HIWORD(entry.lparam)) - frame;
      moved = true;
    }
  }
  // With frame 4, a WM_SIZE of 1912 × 50 and a WM_MOVE of (4, 515) give {0, 511, 1920, 569}.
  rect.right += rect.left;
  rect.bottom += rect.top;
  return rect;
}

TEST_P(WindowGeometry, IsCreatedCentredAndThenTakesThePicturesSizeInPlace) {
  const GeometryCase& c = GetParam();
  ProgramRun run({.width = c.screen_width, .height = c.screen_height, .frame = 4});
  // The trace from start-up holds the creation's messages.
  RECT created = CreatedRect(run.TakeTrace(), 4);
  EXPECT_EQ(created.left, c.created.left);
  EXPECT_EQ(created.top, c.created.top);
  EXPECT_EQ(created.right, c.created.right);
  EXPECT_EQ(created.bottom, c.created.bottom);

  WindowState window = run.OnlyWindow();
  EXPECT_EQ(window.rect.left, c.created.left);
  EXPECT_EQ(window.rect.top, c.created.top);
  // After start-up the window is 1920 × 50 at the corner where it was created, however wide it was
  // made.
  EXPECT_EQ(window.rect.right - window.rect.left, 1920);
  EXPECT_EQ(window.rect.bottom - window.rect.top, 50);
  EXPECT_EQ(window.client.left, c.created.left + 4);
  EXPECT_EQ(window.client.top, c.created.top + 4);
  EXPECT_EQ(window.client.right - window.client.left, 1912);
  EXPECT_EQ(window.client.bottom - window.client.top, 42);
}

// The created window is 1928 × 58, clamped to the screen and then centred: on 2560 × 1440 that
// gives (2560 − 1928) / 2 = 316 and (1440 − 58) / 2 = 691; on 1920 × 1080 the width clamps to
// 1920, and (1080 − 58) / 2 = 511.
INSTANTIATE_TEST_SUITE_P(Screens, WindowGeometry,
                         ::testing::Values(GeometryCase{1920, 1080, {0, 511, 1920, 569}},
                                           GeometryCase{2560, 1440, {316, 691, 2244, 749}},
                                           GeometryCase{1920, 1200, {0, 571, 1920, 629}},
                                           GeometryCase{1366, 768, {0, 355, 1366, 413}},
                                           // Odd room: the centring truncates.
                                           GeometryCase{2561, 1441, {316, 691, 2244, 749}},
                                           // Lower than the window: clamped to the screen.
                                           GeometryCase{1920, 40, {0, 0, 1920, 40}}),
                         [](const auto& info) {
                           // Parameter names may hold only letters, digits and underscores, so the
                           // size is spelled as Screen1920x1080.
                           return "Screen" + std::to_string(info.param.screen_width) + "x" +
                                  std::to_string(info.param.screen_height);
                         });

TEST(Window, IsAShownActiveTopmostLayeredPopupWithASizingBorderAndNoTitle) {
  ProgramRun run;
  WindowState window = run.OnlyWindow();
  EXPECT_EQ(window.class_name, "WindowClass_0");
  EXPECT_EQ(window.class_style, static_cast<UINT>(CS_DBLCLKS));
  EXPECT_EQ(window.style, static_cast<DWORD>(WS_POPUP | WS_THICKFRAME | WS_VISIBLE));
  EXPECT_EQ(window.ex_style, static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_LAYERED));
  EXPECT_EQ(window.title, "");
  EXPECT_TRUE(window.visible);
  // Active and holding the keyboard focus right after start-up.
  EXPECT_TRUE(window.active);
  EXPECT_TRUE(window.focus);
}

// The taskbar entry shows the class icon: icon group 1's one 48 × 48 picture.
TEST(Window, ShowsIconGroupOneForItsTaskbarEntry) {
  ProgramRun run;
  WindowState window = run.OnlyWindow();
  EXPECT_EQ(window.icon_width, 48);
  EXPECT_EQ(window.icon_height, 48);
  const std::vector<uint32_t> expected = IcoPixels(STRIPBAND_ICON_PATH, 48);
  // Checked first, so that a failed read is reported as such and not as a mismatching picture.
  ASSERT_EQ(expected.size(), 48u * 48u);
  EXPECT_TRUE(window.icon == expected) << "not icon group 1's picture";
}

}  // namespace
}  // namespace stripband::testing
