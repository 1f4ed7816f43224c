// A scaled X11 desktop: its scale read from the resources, logical and physical pixels, and the
// picture drawn larger.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/x11/x11_scale.h"

namespace platform::display::x11 {
namespace {

// One resources string, as given to ScaleOfResources, and the scale it must give in quarters; 4 is
// 100 % and 8 is 200 %.
struct ResourcesCase {
  const char* what;
  std::string resources;
  int quarters;
};

// Quarters come to Xft.dpi / 24, rounded to the nearest with halves up: 120 / 24 = 5, 108 / 24 =
// 4.5 gives 5, and 107.9 gives 4. A value below 96, or one that does not read whole as a number,
// gives 4. Anything past 480 gives 20.
TEST(X11Scale, IsXftDpiOver96ToTheNearestQuarter) {
  const ResourcesCase cases[] = {
      {"none", "", 4},
      {"96", "Xft.dpi:\t96\n", 4},
      {"120: 125 %", "Xft.dpi:\t120\n", 5},
      {"144: 150 %", "Xft.dpi:\t144\n", 6},
      {"192: 200 %", "Xft.dpi:\t192\n", 8},
      {"among others, spaced", "Xcursor.size: 48\n  Xft.dpi :  192 \nXft.hinting: 1\n", 8},
      {"the last one given", "Xft.dpi: 144\nXft.dpi: 192\n", 8},
      {"a fraction", "Xft.dpi: 191.9\n", 8},
      {"halfway between two quarters rounds up: 108", "Xft.dpi: 108\n", 5},
      {"just under halfway", "Xft.dpi: 107.9\n", 4},
      {"below 96", "Xft.dpi: 72\n", 4},
      {"just below 96", "Xft.dpi: 95.9\n", 4},
      {"zero", "Xft.dpi: 0\n", 4},
      {"negative", "Xft.dpi: -192\n", 4},
      {"unreadable", "Xft.dpi: large\n", 4},
      {"a number and more", "Xft.dpi: 192dpi\n", 4},
      {"empty", "Xft.dpi:\n", 4},
      {"another resource's name", "Xft.dpiX: 192\nMyXft.dpi: 192\n", 4},
      {"without its end of line", "Xft.dpi: 192", 8},
      {"the most: 480, 500 %", "Xft.dpi: 480\n", 20},
      {"past the most", "Xft.dpi: 492\n", 20},
      {"far past it", "Xft.dpi: 1e300\n", 20},
  };
  for (const ResourcesCase& c : cases) {
    EXPECT_EQ(ScaleOfResources(c.resources).quarters(), c.quarters) << c.what;
  }
}

struct PlaceCase {
  int quarters;
  Rect logical;
  Rect physical;
};

// At 5 quarters, 2 × 1.25 = 2.5 comes to 2, so the 1 × 1 rectangle at (1, 1) stays 1 × 1.
TEST(X11Scale, PlacesAndSizesRoundDownEachOnItsOwn) {
  const PlaceCase cases[] = {
      {4, {0, 511, 1920, 561}, {0, 511, 1920, 561}},
      {8, {0, 511, 1920, 561}, {0, 1022, 3840, 1122}},
      // 691 × 1.5 = 1036.5, and the height 50 × 1.5 = 75 from there.
      {6, {316, 691, 2236, 741}, {474, 1036, 3354, 1111}},
      {5, {1, 1, 2, 2}, {1, 1, 2, 2}},
      {6, {-3, -1, 0, 0}, {-5, -2, -1, -1}},  // left of and above the primary monitor
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(Scale(c.quarters).ToPhysical(c.logical), c.physical) << c.quarters << " quarters";
  }
}

// The expected values are physical × 4 / quarters rounded down: at 6 quarters, pixel 4 gives 16 /
// 6 = 2.67 and so logical 2.
TEST(X11Scale, APhysicalPixelIsInTheLogicalOneThatHoldsIt) {
  const Scale half_again(6);
  // Logical 1 covers physical 1.5 to 3: pixels 1 (most of it in logical 0) and 2.
  const int logical_of[] = {0, 0, 1, 2, 2, 3};
  for (int physical = 0; physical < 6; ++physical) {
    EXPECT_EQ(half_again.ToLogical(physical), logical_of[physical]) << physical;
  }
  EXPECT_EQ(Scale(8).ToLogical(3839), 1919);
  // -1 × 4 / 8 = -0.5 rounds down to -1, not toward zero, so pixels left of the origin map to
  // negative logical pixels.
  EXPECT_EQ(Scale(8).ToLogical(-1), -1) << "left of the primary monitor";
  // 3840 × 4 / 6 = 2560 exactly, with nothing to round.
  EXPECT_EQ(Scale(6).ToLogical(3840), 2560);
}

// Every row is a copy of `row`, so column x has colour row[x] all the way down. The constant alpha
// 200 lets the tests check that scaling carries it over.
Picture Columns(std::vector<uint32_t> row, int height) {
  Picture picture{.width = static_cast<int>(row.size()), .height = height, .constant_alpha = 200};
  for (int y = 0; y < height; ++y)
    picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
  return picture;
}

// At 8 quarters each source pixel becomes a 2 × 2 block. Since all rows are alike, scaled pixel
// (x, y) must equal source column x / 2 of the first row.
TEST(X11Scale, AtAWholeScaleEachPixelIsABlockOfItsOwnColour) {
  const Picture picture = Columns({0xFF102030, 0x80402010, 0x00000000}, 2);
  const Picture scaled = ScaledPicture(picture, Scale(8));
  ASSERT_EQ(scaled.width, 6);
  ASSERT_EQ(scaled.height, 4);
  EXPECT_EQ(scaled.constant_alpha, 200);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(scaled.pixels[static_cast<size_t>(y) * 6 + x], picture.pixels[x / 2])
          << x << "," << y;
    }
  }
}

TEST(X11Scale, BetweenWholeScalesItIsDrawnSmoothly) {
  // A plain picture stays plain; an edge between two colours gets pixels between them.
  const Picture plain = Columns({0xB5B49E11, 0xB5B49E11, 0xB5B49E11, 0xB5B49E11}, 4);
  const Picture scaled_plain = ScaledPicture(plain, Scale(6));
  ASSERT_EQ(scaled_plain.width, 6);
  ASSERT_EQ(scaled_plain.height, 6);
  for (uint32_t pixel : scaled_plain.pixels) EXPECT_EQ(pixel, 0xB5B49E11u);

  // Two black columns then two white, scaled by 1.5 to 6 columns, so the black-white edge falls
  // inside a scaled pixel.
  const Picture edge = Columns({0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}, 1);
  const Picture scaled = ScaledPicture(edge, Scale(6));
  ASSERT_EQ(scaled.width, 6);
  EXPECT_EQ(scaled.pixels.front(), 0xFF000000u);
  EXPECT_EQ(scaled.pixels.back(), 0xFFFFFFFFu);
  int between = 0;
  for (uint32_t pixel : scaled.pixels) {
    // Red sits in bits 16 to 23. A value strictly between 0 and 255 can only come from mixing the
    // black and the white.
    const uint32_t red = pixel >> 16 & 0xFF;
    between += red > 0 && red < 255;
    EXPECT_EQ(pixel >> 24, 0xFFu) << "opaque stays opaque";
  }
  EXPECT_GE(between, 1) << "the edge is blended";
}

// A width of 10 still doubles to 20 at 8 quarters, though there are no pixels to scale.
TEST(X11Scale, APictureWithoutItsPixelsStaysWithout) {
  const Picture scaled = ScaledPicture(Picture{.width = 10, .height = 4}, Scale(8));
  EXPECT_EQ(scaled.width, 20);
  EXPECT_TRUE(scaled.pixels.empty());
}

}  // namespace
}  // namespace platform::display::x11
