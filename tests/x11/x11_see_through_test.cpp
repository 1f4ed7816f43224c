// A layered picture as a server that composes nothing shows it: which pixels the window shows
// and in what colour, so that each tile mixes the picture and what is beneath as a compositor
// would blend them, in few bands of rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/x11/x11_see_through.h"

namespace platform::display::x11 {
namespace {

constexpr int kTile = kSeeThroughTile;

Picture Plain(int width, int height, uint32_t pixel, uint8_t constant_alpha) {
  return Picture{.width = width,
                 .height = height,
                 .pixels = std::vector<uint32_t>(static_cast<size_t>(width) * height, pixel),
                 .constant_alpha = constant_alpha};
}

// Whether each pixel of a `width` × `height` window is shown.
std::vector<bool> ShownPixels(const std::vector<Rect>& area, int width, int height) {
  std::vector<bool> shown(static_cast<size_t>(width) * height, false);
  for (const Rect& r : area) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        EXPECT_FALSE(shown[static_cast<size_t>(y) * width + x]) << "shown twice: " << x << "," << y;
        shown[static_cast<size_t>(y) * width + x] = true;
      }
    }
  }
  return shown;
}

int CountIn(const std::vector<bool>& shown, int width, Rect within) {
  int count = 0;
  for (int y = within.top; y < within.bottom; ++y) {
    for (int x = within.left; x < within.right; ++x)
      count += shown[static_cast<size_t>(y) * width + x];
  }
  return count;
}

// The opacity a compositor gives the pixel, in 1/256ths of a tile's pixels.
double Share(uint32_t alpha, uint8_t constant_alpha) {
  return 256.0 * alpha * constant_alpha / (255.0 * 255.0);
}

struct DensityCase {
  const char* what;
  uint32_t alpha;
  uint8_t constant_alpha;
  int shown;  // of each row's 16 pixels in a tile
};

TEST(X11SeeThrough, EachRowShowsItsOpacitysShareOfEveryTileInWholeColumns) {
  const DensityCase cases[] = {
      {"the band's rows", 181, 120, 5},       // 33.4 %: 5.35 columns
      {"the band's dark line", 255, 120, 8},  // 47.1 %: 7.53
      {"opaque", 255, 255, 16},
      {"the least that shows every column", 247, 255, 16},  // 15.50
      {"the most that does not", 246, 255, 15},             // 15.44
      {"the least that shows a column", 8, 255, 1},         // 0.50
      {"the most that shows none", 7, 255, 0},              // 0.44
      {"invisible: no constant alpha", 255, 0, 0},
      {"invisible: no alpha", 0, 255, 0},
  };
  for (const DensityCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int width = 4 * kTile, height = 2 * kTile;
    Picture picture = Plain(width, height, c.alpha << 24 | (c.alpha / 2) << 16, c.constant_alpha);
    std::vector<bool> shown = ShownPixels(SeeThroughArea(picture, width, height), width, height);
    EXPECT_LE(std::abs(c.shown - Share(c.alpha, c.constant_alpha) / 16), 0.5 + 1.0 / 16)
        << "the case itself";
    for (int y = 0; y < height; ++y) {
      for (int left = 0; left < width; left += kTile) {
        EXPECT_EQ(CountIn(shown, width, {left, y, left + kTile, y + 1}), c.shown)
            << "row " << y << " of the tile at " << left;
      }
    }
  }
}

TEST(X11SeeThrough, ATileCutShortShowsItsShareOfWhatItHas) {
  // The last tile of a window 53 columns wide has 5.
  Picture picture = Plain(kTile * 3 + 5, 3, 0xFF000000, 128);
  std::vector<bool> shown =
      ShownPixels(SeeThroughArea(picture, picture.width, 3), picture.width, 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(CountIn(shown, picture.width, {0, y, kTile, y + 1}), 8);
    EXPECT_EQ(CountIn(shown, picture.width, {3 * kTile, y, 3 * kTile + 5, y + 1}), 3)
        << "half of 5, rounded";
  }
}

TEST(X11SeeThrough, ARowOfMoreOpacityShowsEveryColumnOneOfLessShows) {
  // So that rows of different opacities differ in few columns, and a move uncovers little.
  std::vector<std::vector<bool>> rows;
  for (uint32_t alpha = 0; alpha <= 255; alpha += 5) {
    Picture picture = Plain(kTile, 1, alpha << 24, 255);
    rows.push_back(ShownPixels(SeeThroughArea(picture, kTile, 1), kTile, 1));
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    for (int x = 0; x < kTile; ++x) {
      EXPECT_TRUE(!rows[i - 1][x] || rows[i][x]) << "column " << x << " at alpha " << i * 5;
    }
  }
}

TEST(X11SeeThrough, PixelsWithoutAlphaAreNeverShownAndCountForNothing) {
  // Every other column has no alpha; the others are opaque and are all shown.
  const int width = 2 * kTile, height = kTile;
  Picture picture = Plain(width, height, 0, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 1; x < width; x += 2)
      picture.pixels[static_cast<size_t>(y) * width + x] = 0xFF102030;
  }
  std::vector<bool> shown = ShownPixels(SeeThroughArea(picture, width, height), width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(shown[static_cast<size_t>(y) * width + x], x % 2 == 1) << x << "," << y;
    }
  }
}

TEST(X11SeeThrough, OnlyWhatThePictureCoversIsShown) {
  Picture picture = Plain(20, 10, 0xFF000000, 255);
  std::vector<bool> shown = ShownPixels(SeeThroughArea(picture, 30, 15), 30, 15);
  EXPECT_EQ(CountIn(shown, 30, {0, 0, 20, 10}), 200);
  EXPECT_EQ(CountIn(shown, 30, {0, 0, 30, 15}), 200) << "nothing beyond the picture";
  EXPECT_TRUE(SeeThroughArea(Picture{.width = 20, .height = 10}, 20, 10).empty())
      << "a picture without its pixels shows nothing";
}

TEST(X11SeeThrough, TheAreaIsInBandsOfEqualRowsAndFewOfThem) {
  // The band's picture: its rows, with the dark line on the fourth, 1920 × 50, and the grain
  // of its stored picture: alphas a shade apart from pixel to pixel.
  const int width = 1920, height = 50;
  Picture picture = Plain(width, height, 0, 120);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t alpha = 179 + static_cast<uint32_t>((x * 7 + y * 13) % 5);
      picture.pixels[static_cast<size_t>(y) * width + x] = alpha << 24 | 0x00B49E11;
    }
  }
  for (int x = 0; x < width; ++x) picture.pixels[3 * width + x] = 0xFF211C00;
  std::vector<Rect> area = SeeThroughArea(picture, width, height);
  int bands = 0;
  for (size_t i = 0; i < area.size(); ++i) {
    const Rect& r = area[i];
    ASSERT_TRUE(r.left < r.right && r.top < r.bottom);
    if (i == 0 || r.top != area[i - 1].top) {
      ++bands;
      if (i > 0) {
        ASSERT_GE(r.top, area[i - 1].bottom) << "bands overlap";
      }
      continue;
    }
    ASSERT_EQ(r.bottom, area[i - 1].bottom) << "one band, one height";
    ASSERT_GT(r.left, area[i - 1].right) << "in order, apart, within a band";
  }
  // Rows of one opacity show one pattern: the band's picture is three bands, the rows above its
  // dark line, the line, and the rows below. A window beneath that draws is clipped to them,
  // and what that costs the server grows with their rectangles: one run for each pair of tiles
  // above and below the line, and the line whole.
  EXPECT_EQ(bands, 3);
  EXPECT_EQ(area.size(), static_cast<size_t>(2 * (width / (2 * kTile)) + 1));
  EXPECT_EQ(area[width / (2 * kTile)], (Rect{0, 3, width, 4})) << "the line, whole";
}

struct LineCase {
  const char* what;
  std::vector<uint32_t> alphas;  // of each row, from the top
  std::vector<int> shown;        // of each row's 16 pixels in a tile
};

TEST(X11SeeThrough, AThinLineShowsWholeAndAnythingElseAsItsOpacityGives) {
  // 120/255 of 255 is 47 %: 8 columns of 16 in dashes; 181 is 33 %: 5.
  const LineCase cases[] = {
      {"a line between fainter rows", {181, 255, 181}, {5, 16, 5}},
      {"the line of the band's picture", {181, 181, 181, 255, 181, 181}, {5, 5, 5, 16, 5, 5}},
      {"a line two rows thick", {181, 255, 255, 181}, {5, 8, 8, 5}},
      {"opaquer than the row above only", {181, 255, 255}, {5, 8, 8}},
      {"on the top edge", {255, 181, 181}, {8, 5, 5}},
      {"on the bottom edge", {181, 181, 255}, {5, 5, 8}},
      {"fainter than its neighbours", {255, 181, 255}, {8, 5, 8}},
      {"a row two columns opaquer than both neighbours", {181, 220, 181}, {5, 16, 5}},
      {"one a column opaquer: a shade, as of grain", {181, 219, 181}, {5, 6, 5}},
      {"a line at the least opacity that shows whole, a third", {32, 179, 32}, {1, 16, 1}},
      {"one just fainter", {32, 178, 32}, {1, 5, 1}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int width = 2 * kTile, height = static_cast<int>(c.alphas.size());
    Picture picture = Plain(width, height, 0, 120);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        picture.pixels[static_cast<size_t>(y) * width + x] = c.alphas[y] << 24;
    }
    std::vector<bool> shown = ShownPixels(SeeThroughArea(picture, width, height), width, height);
    for (int y = 0; y < height; ++y) {
      for (int left = 0; left < width; left += kTile) {
        EXPECT_EQ(CountIn(shown, width, {left, y, left + kTile, y + 1}), c.shown[y])
            << "row " << y << " of the tile at " << left;
      }
    }
  }
}

struct ColourCase {
  const char* what;
  uint32_t stored;
  uint32_t shown;
};

TEST(X11SeeThrough, ThePictureIsShownInItsStraightColoursOpaque) {
  const ColourCase cases[] = {
      {"a band row", 0xB5B49E11, 0xFFFEDF18},  // 180, 158, 17 over 181
      {"the dark line", 0xFF211C00, 0xFF211C00},
      {"the least alpha", 0x01010000, 0xFFFF0000},
      {"colour above its alpha", 0x10FF2010, 0xFFFFFFFF},
      {"no alpha", 0x00102030, 0x00000000},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> row(3, 0xDEADBEEF);
    SeeThroughRows(Plain(2, 1, c.stored, 120), 3, 0, row);
    EXPECT_EQ(row[0], c.shown) << std::hex << row[0];
    EXPECT_EQ(row[2], 0u) << "beyond the picture";
  }
}

TEST(X11SeeThrough, EachTileMixesAsTheCompositorBlends) {
  // The mean colour of each tile over white and over black, shown pixels in their straight
  // colour and the others beneath, against the compositor's blend of every pixel: within 8 of
  // 255, as whole columns of 16 come to within half a column of each row's share, and the line
  // shown whole is one row of the tile's 16.
  const int width = 64, height = 40;
  Picture picture = Plain(width, height, 0xB5B49E11, 120);
  for (int x = 0; x < width; ++x) picture.pixels[3 * width + x] = 0xFF211C00;
  for (int x = 0; x < width; ++x) picture.pixels[20 * width + x] = 0xB3B29B13;
  std::vector<bool> shown = ShownPixels(SeeThroughArea(picture, width, height), width, height);
  std::vector<uint32_t> colours(static_cast<size_t>(width) * height);
  SeeThroughRows(picture, width, 0, colours);
  for (int beneath : {0, 255}) {
    for (int top = 0; top < height; top += kTile) {
      for (int left = 0; left < width; left += kTile) {
        const int bottom = std::min(height, top + kTile);
        for (int shift : {16, 8, 0}) {
          double mixed = 0, blended = 0;
          for (int y = top; y < bottom; ++y) {
            for (int x = left; x < left + kTile; ++x) {
              const size_t i = static_cast<size_t>(y) * width + x;
              const uint32_t p = picture.pixels[i];
              mixed += shown[i] ? (colours[i] >> shift & 0xFF) : beneath;
              blended +=
                  (p >> shift & 0xFF) * 120 / 255.0 + beneath * (1 - (p >> 24) * 120 / 65025.0);
            }
          }
          const int pixels = (bottom - top) * kTile;
          EXPECT_NEAR(mixed / pixels, blended / pixels, 8.0)
              << "channel " << shift << " of the tile at " << left << "," << top << " over "
              << beneath;
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform::display::x11
