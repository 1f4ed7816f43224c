// What the band shows on the screen, and where it takes the mouse.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image/strip_image.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// Each row's plain pixel and what it adds to whatever lies beneath (R, G, B).
struct RowColour {
  // Offsets from kBandTop; each of rows 0 to 49 appears in exactly one entry of kRowColours, so
  // the loop below checks all 50 rows of the band's window once.
  std::vector<int> rows;
  // The artwork's alpha for these rows, 0 to 255; the test scales it by 120/255 into the fraction
  // of the desktop the band hides.
  int alpha;
  // The band's own share of each channel, so that shown = added + desktop level × (1 − opacity),
  // within one unit either way.
  double added_red, added_green, added_blue;
};

// Row 3 is the only entry with alpha 255 and no blue of its own, which the white-backdrop check
// further down relies on.
const RowColour kRowColours[] = {
    {{0, 4, 6, 8}, 181, 84.7, 74.4, 8.0},
    {{1}, 183, 85.6, 74.8, 8.0},
    {{2, 5, 7}, 182, 85.2, 74.8, 8.0},
    {{3}, 255, 15.5, 13.2, 0.0},
    {{9, 10, 13, 14}, 182, 85.2, 74.8, 8.5},
    {{11, 12, 16}, 181, 84.7, 74.4, 8.5},
    {{15}, 181, 84.7, 73.9, 8.5},
    {{17, 18}, 180, 84.2, 73.9, 8.9},
    {{19, 20, 23, 25, 26, 27, 29, 30, 32, 33, 34, 35}, 180, 84.2, 73.4, 8.9},
    {{21, 28}, 179, 83.8, 72.9, 8.9},
    {{22, 24, 31}, 181, 84.7, 73.9, 8.9},
    {{36, 38, 39}, 179, 83.8, 72.9, 9.4},
    {{37}, 180, 84.2, 73.4, 9.4},
    {{40, 41}, 178, 83.3, 72.5, 9.4},
    {{42, 43, 44}, 177, 82.8, 72.5, 9.4},
    {{45}, 176, 82.4, 72.0, 9.4},
    {{46}, 175, 81.9, 71.5, 8.9},
    {{47}, 174, 81.4, 71.1, 8.9},
    {{48}, 174, 81.4, 70.6, 8.9},
    {{49}, 173, 80.9, 70.6, 8.9},
};

// The stored artwork as straight R, G, B, A, top row first, read by libpng alone.
std::vector<uint8_t> ArtworkRgba() {
  // The simplified libpng API needs a zeroed png_image with its version set before the read
  // begins.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  // On a failed start the vector comes back empty, which the size assertion in the per-pixel test
  // then reports.
  if (!png_image_begin_read_from_memory(&image, StripArtworkPng, StripArtworkPngSize)) {
    return pixels;
  }
  // Asking for RGBA has libpng convert whatever the file stores into four straight,
  // unpremultiplied bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE gives width × height × 4 for this format with the default stride.
  pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 packs the rows tightly, top row first; a failed decode leaves an empty
  // vector rather than partial pixels.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  png_image_free(&image);
  return pixels;
}

// Rows kBandTop to kBandTop + 49 are the 50 rows of the band's window.
constexpr int kBandTop = 511;    // on a 1920 × 1080 screen
constexpr int kPlainColumn = 8;  // left of the first texture column, right of the edge

// level must equal each channel of colour, for example 255 for 0xFFFFFF, because the expected
// blends use level in place of the colour.
struct Backdrop {
  const char* name;
  uint32_t colour;
  int level;  // of each channel
};

class BandColours : public ::testing::TestWithParam<Backdrop> {};

TEST_P(BandColours, EveryRowShowsItsTintOverTheDesktop) {
  const Backdrop& backdrop = GetParam();
  ProgramRun run({.desktop_colour = backdrop.colour});
  ScreenImage screen = run.Screen();
  ASSERT_EQ(screen.width, 1920);
  for (const RowColour& colour : kRowColours) {
    // 65025 is 255², so this is (alpha / 255) × (120 / 255); for alpha 181 it is 21720 / 65025 ≈
    // 0.334.
    double opacity = colour.alpha * 120.0 / 65025.0;
    // Over white with alpha 181: 255 × 0.666 ≈ 169.8, so row 0's red should read about 84.7 +
    // 169.8 ≈ 254.5.
    double beneath = backdrop.level * (1.0 - opacity);
    for (int row : colour.rows) {
      SCOPED_TRACE(::testing::Message() << "row " << row);
      uint32_t pixel = screen.At(kPlainColumn, kBandTop + row);
      EXPECT_NEAR(ScreenImage::Red(pixel), colour.added_red + beneath, 1.0);
      EXPECT_NEAR(ScreenImage::Green(pixel), colour.added_green + beneath, 1.0);
      EXPECT_NEAR(ScreenImage::Blue(pixel), colour.added_blue + beneath, 1.0);
    }
  }
  // The line lacks blue: over white, its blue is the white beneath seen through the line's
  // opacity alone, 255 × (1 − 255 × 120 / 65025) = 135 exactly, whatever the rounding.
  if (backdrop.level == 255) {
    // Row 3 is the opaque, blue-free row of kRowColours.
    EXPECT_EQ(ScreenImage::Blue(screen.At(kPlainColumn, kBandTop + 3)), 135);
  }
  // Around the band the desktop shows untouched.
  EXPECT_EQ(screen.At(kPlainColumn, kBandTop - 1), backdrop.colour);
  EXPECT_EQ(screen.At(kPlainColumn, kBandTop + 50), backdrop.colour);
  // HasFailure covers every failure of this test so far; the screenshot is kept only then.
  if (::testing::Test::HasFailure()) {
    screen.SavePng(std::string("band-over-") + backdrop.name + ".png");
  }
}

// Every pixel of the band, its ends and edge columns included, is its artwork pixel composed
// over the desktop: shown = P × 120 / 255 + Q × (1 − A × 120 / 65025), rounded either way.
TEST_P(BandColours, EveryPixelIsItsArtworkPixelOverTheDesktop) {
  const Backdrop& backdrop = GetParam();
  const std::vector<uint8_t> artwork = ArtworkRgba();
  // The artwork is 1920 × 80 RGBA, and only its first 50 rows are compared; an empty or short
  // decode stops the test here.
  ASSERT_EQ(artwork.size(), 1920u * 80 * 4);
  ProgramRun run({.desktop_colour = backdrop.colour});
  ScreenImage screen = run.Screen();
  ASSERT_EQ(screen.width, 1920);
  int wrong = 0;
  for (int row = 0; row < 50; ++row) {
    for (int x = 0; x < 1920; ++x) {
      // Index of pixel (x, row) in the tightly packed, top-first buffer, computed in size_t.
      const uint8_t* p = &artwork[(static_cast<size_t>(row) * 1920 + x) * 4];
      uint32_t pixel = screen.At(x, kBandTop + row);
      const int shown[] = {ScreenImage::Red(pixel), ScreenImage::Green(pixel),
                           ScreenImage::Blue(pixel)};
      for (int channel = 0; channel < 3; ++channel) {
        // The artwork colour is scaled by 120/255 alone, while the desktop is dimmed by the
        // pixel's own alpha times 120/255; for example P = 255 with A = 255 over black gives 120.
        double expected =
            p[channel] * 120.0 / 255.0 + backdrop.level * (1.0 - p[3] * 120.0 / 65025.0);
        // Every channel off by a unit or more is counted, but only the first five are reported so
        // a wholly wrong band does not flood the log.
        if (std::abs(shown[channel] - expected) >= 1.0 && ++wrong <= 5) {
          ADD_FAILURE() << "at (" << x << ", row " << row << ") channel " << channel << ": "
                        << shown[channel] << ", not " << expected;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "channels off";
}

// The name gives each instance its suffix and the saved screenshot its file name.
INSTANTIATE_TEST_SUITE_P(Desktops, BandColours,
                         ::testing::Values(Backdrop{"white", 0xFFFFFF, 255},
                                           Backdrop{"black", 0x000000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system keeps the band's picture: carried elsewhere, the band shows at its new place
// exactly what it showed before, and the desktop shows again where it was.
struct Carry {
  std::string name;
  DesktopSettings desktop;
  // In screen coordinates, a point lying on the band's client area.
  POINT press;  // on the client area
  int to_y;     // the pointer's row at the end
  // The window's left and top once the move ends; in every case below expected.y is to_y − 11.
  POINT expected;
};
// gtest prints the case by its name in messages instead of dumping the struct's bytes.
void PrintTo(const Carry& c, std::ostream* os) { *os << c.name; }

class CarriedPicture : public ::testing::TestWithParam<Carry> {};

TEST_P(CarriedPicture, ArrivesIntact) {
  const Carry& c = GetParam();
  ProgramRun run(c.desktop);
  RECT start = run.OnlyWindow().rect;
  ScreenImage before = run.Screen();
  run.Click(Mouse::kLeft, c.press.x, c.press.y);
  // The pointer travels in 5-row steps, starting at the press row itself.
  int step = c.press.y < c.to_y ? 5 : -5;
  for (int y = c.press.y;; y += step) {
    // Snaps the last step onto to_y so the loop ends there exactly: 525 toward 300 goes 525, 520,
    // …, 305, 300.
    if (std::abs(c.to_y - y) < 5) y = c.to_y;
    run.MovePointer(c.press.x, y);
    if (y == c.to_y) break;
  }
  RECT end = run.OnlyWindow().rect;
  ASSERT_EQ(end.left, c.expected.x);
  ASSERT_EQ(end.top, c.expected.y);
  ScreenImage after = run.Screen();
  int moved = 0, uncovered = 0;
  for (int row = 0; row < 50; ++row) {
    for (int x = 0; x < 1920; ++x) {
      int from_x = start.left + x, to_x = end.left + x;
      // Columns past either screen's width are skipped; rows are not bounds-checked.
      if (to_x < after.width && from_x < before.width &&
          after.At(to_x, end.top + row) != before.At(from_x, start.top + row)) {
        ++moved;
      }
      POINT old = {from_x, start.top + row};
      // The band covers part of its old place again when the move is short: down from 511 to 534,
      // rows 534 to 560 of the old place lie under the new one and are exempt.
      bool still_covered =
          old.y >= end.top && old.y < end.top + 50 && old.x >= end.left && old.x < end.left + 1920;
      if (old.x < after.width && !still_covered &&
          after.At(old.x, old.y) != c.desktop.desktop_colour) {
        ++uncovered;
      }
    }
  }
  EXPECT_EQ(moved, 0) << "pixels that differ at the new place";
  EXPECT_EQ(uncovered, 0) << "pixels of the old place that do not show the desktop";
  if (::testing::Test::HasFailure()) after.SavePng("carried-" + c.name + ".png");
}

INSTANTIATE_TEST_SUITE_P(
    Moves, CarriedPicture,
    ::testing::Values(
        Carry{"Up", {}, {104, 525}, 300, {0, 289}},
        Carry{"DownOverItsOldPlace", {}, {104, 525}, 545, {0, 534}},
        Carry{"OverBlack", {.desktop_colour = 0}, {104, 525}, 700, {0, 689}},
        Carry{"ToTheLeftEdge", {.width = 2560, .height = 1440}, {420, 705}, 600, {0, 589}}),
    [](const auto& info) { return info.param.name; });

// True once any message Delivered finds in the trace is a left press, on the client area or on the
// frame.
bool ReachedTheBand(const std::vector<TraceEntry>& trace) {
  for (UINT message : Delivered(trace)) {
    if (message == WM_LBUTTONDOWN || message == WM_NCLBUTTONDOWN) return true;
  }
  return false;
}

TEST(BandInput, APressAnywhereInsideTheRectangleReachesTheWindow) {
  // The four corners of the 1920 × 50 rectangle from row 511 to 560, plus two points inside it.
  const POINT kPoints[] = {{0, 511}, {1919, 511}, {0, 560}, {1919, 560}, {960, 514}, {5, 530}};
  for (POINT point : kPoints) {
    SCOPED_TRACE(::testing::Message() << "at " << point.x << ", " << point.y);
    ProgramRun run;
    // Drains the start-up messages, so that the next trace holds only what the click caused.
    run.TakeTrace();
    run.Click(Mouse::kLeft, point.x, point.y);
    EXPECT_TRUE(ReachedTheBand(run.TakeTrace()));
  }
}

TEST(BandInput, APressJustOutsideTheRectangleDoesNot) {
  // One row above and one row below the rectangle.
  const POINT kPoints[] = {{960, 510}, {960, 561}};
  for (POINT point : kPoints) {
    SCOPED_TRACE(::testing::Message() << "at " << point.x << ", " << point.y);
    ProgramRun run;
    run.TakeTrace();
    run.Click(Mouse::kLeft, point.x, point.y);
    EXPECT_FALSE(ReachedTheBand(run.TakeTrace()));
  }
}

TEST(MissingArtwork, TheBandShowsNothingAndLetsClicksThrough) {
  // The first bitmap the program asks for is the decoded artwork.
  ProgramRun run({.other_windows = {{0, 0, 1920, 1080}}, .failing_bitmaps = 1});
  WindowState window = run.OnlyWindow();
  EXPECT_EQ(window.rect.bottom - window.rect.top, 50);
  EXPECT_NE(window.ex_style & WS_EX_LAYERED, 0u);

  ScreenImage screen = run.Screen();
  // Row 100 lies outside the band and shows only the window beneath.
  uint32_t beneath = screen.At(960, 100);
  for (int row = 0; row < 50; ++row) EXPECT_EQ(screen.At(960, kBandTop + row), beneath);

  run.TakeTrace();
  run.Click(Mouse::kLeft, 960, 530);
  EXPECT_FALSE(ReachedTheBand(run.TakeTrace()));
  EXPECT_FALSE(run.OnlyWindow().active) << "the click went to the window beneath";
  // With the band inactive, the chord is expected to leave it running.
  run.Chord({'A'});
  EXPECT_TRUE(run.Running());
}

TEST(Shutdown, ReleasesBothPicturesAndEveryDeviceContext) {
  ProgramRun run;
  run.Chord({'Q'});
  // Counts of bitmaps and device contexts still held when the process ended are expected to be
  // zero.
  const Ending& ending = run.WaitForEnd();
  EXPECT_EQ(ending.exit_code, 0);
  EXPECT_EQ(ending.bitmaps, 0);
  EXPECT_EQ(ending.device_contexts, 0);
}

}  // namespace
}  // namespace stripband::testing
