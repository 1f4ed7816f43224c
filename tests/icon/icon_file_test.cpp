// The program's icon, resources/strip.ico, read from the file: one 48 x 48, 32-bit image in
// the BITMAPINFOHEADER form with its AND mask. It and the larger icons the build draws for Linux
// desktops (64, 128 and 256 pixels) show the one design, as an application icon should look: a
// tile with soft rounded corners and a shadow beneath, opaque in the middle, a pale bar with a
// dark double-headed arrow. The generator makes the very same bytes every time.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef STRIP_ICO_PATH
#error "STRIP_ICO_PATH must name resources/strip.ico"
#endif
#ifndef MAKE_ICON_PATH
#error "MAKE_ICON_PATH must name the built generator"
#endif
#ifndef STRIPBAND_ICON_DIR
#error "STRIPBAND_ICON_DIR must name the built icons' folder (SIZExSIZE/stripband.png)"
#endif

#include "tests/support/file_bytes.h"

namespace stripband::testing {
namespace {

constexpr int kSide = 48;
constexpr size_t kDirectorySize = 6 + 16;
constexpr size_t kImageSize = 9640;
constexpr size_t kColourSize = 9216;
constexpr size_t kMaskStride = 8;

struct Rgba {
  int r, g, b, a;
  int Luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
  bool operator==(const Rgba&) const = default;
};

// A square picture, top row first, straight alpha.
struct Picture {
  int side = 0;
  std::vector<Rgba> pixels;
  Rgba At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * side + x); }
};

// The .ico's one image. Picture row 0 is the top; the file stores the bottom row first.
Picture IcoPicture(const std::vector<uint8_t>& ico) {
  Picture picture{kSide, {}};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const size_t at = kDirectorySize + 40 + (static_cast<size_t>(kSide - 1 - y) * kSide + x) * 4;
      picture.pixels.push_back({ico.at(at + 2), ico.at(at + 1), ico.at(at), ico.at(at + 3)});
    }
  }
  return picture;
}

// A square RGBA PNG; empty, with a test failure, when the file is not one.
Picture PngPicture(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return {};
  }
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGBA)) << path;
  EXPECT_EQ(png.width, png.height) << path;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    return {};
  }
  Picture picture{static_cast<int>(png.width), {}};
  for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
    picture.pixels.push_back({rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]});
  }
  return picture;
}

std::string BuiltIconPath(int size) {
  return std::string(STRIPBAND_ICON_DIR) + "/" + std::to_string(size) + "x" + std::to_string(size) +
         "/stripband.png";
}

class IconFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ico_ = ReadFile(STRIP_ICO_PATH);
    ASSERT_EQ(ico_.size(), kDirectorySize + kImageSize) << STRIP_ICO_PATH;
  }

  bool MaskBit(int x, int y) const {
    const size_t row = kDirectorySize + 40 + kColourSize + (kSide - 1 - y) * kMaskStride;
    return (ico_.at(row + x / 8) & (0x80 >> (x % 8))) != 0;
  }

  std::vector<uint8_t> ico_;
};

TEST_F(IconFile, IsOneImageInBitmapInfoHeaderForm) {
  EXPECT_EQ(Le16(ico_, 0), 0);  // reserved
  EXPECT_EQ(Le16(ico_, 2), 1);  // an icon
  EXPECT_EQ(Le16(ico_, 4), 1);  // one image
  EXPECT_EQ(ico_[6], kSide);
  EXPECT_EQ(ico_[7], kSide);
  EXPECT_EQ(ico_[8], 0);         // no palette
  EXPECT_EQ(Le16(ico_, 10), 1);  // planes
  EXPECT_EQ(Le16(ico_, 12), 32);
  EXPECT_EQ(Le32(ico_, 14), kImageSize);
  EXPECT_EQ(Le32(ico_, 18), kDirectorySize);

  const size_t header = kDirectorySize;
  EXPECT_EQ(Le32(ico_, header), 40u);
  EXPECT_EQ(Le32(ico_, header + 4), static_cast<uint32_t>(kSide));
  EXPECT_EQ(Le32(ico_, header + 8), static_cast<uint32_t>(2 * kSide));  // colour and mask
  EXPECT_EQ(Le16(ico_, header + 12), 1);
  EXPECT_EQ(Le16(ico_, header + 14), 32);
  EXPECT_EQ(Le32(ico_, header + 16), 0u);  // BI_RGB
}

TEST_F(IconFile, MaskMarksExactlyThePixelsWithNothingDrawn) {
  const Picture picture = IcoPicture(ico_);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      EXPECT_EQ(MaskBit(x, y), picture.At(x, y).a == 0) << x << "," << y;
    }
  }
}

// The design at one size: the .ico's image, or a PNG the build draws. Places are given in the
// design's 48 units and scaled to the picture's pixels.
struct IconSource {
  const char* name;
  int side;
};

void PrintTo(const IconSource& source, std::ostream* out) { *out << source.name; }

class IconDesign : public ::testing::TestWithParam<IconSource> {
 protected:
  void SetUp() override {
    const IconSource& source = GetParam();
    picture_ = source.side == kSide && std::string(source.name) == "strip.ico"
                   ? IcoPicture(ReadFile(STRIP_ICO_PATH))
                   : PngPicture(BuiltIconPath(source.side));
    ASSERT_EQ(picture_.side, source.side);
    ASSERT_EQ(picture_.pixels.size(), static_cast<size_t>(source.side) * source.side);
  }

  int Side() const { return picture_.side; }
  // A length or place in design units, in this picture's pixels.
  int S(int units) const { return units * picture_.side / kSide; }
  Rgba At(int x, int y) const { return picture_.At(x, y); }

  Picture picture_;
};

INSTANTIATE_TEST_SUITE_P(Sizes, IconDesign,
                         ::testing::Values(IconSource{"strip.ico", 48}, IconSource{"png64", 64},
                                           IconSource{"png128", 128}, IconSource{"png256", 256}),
                         [](const auto& info) {
                           return std::string(info.param.name) == "strip.ico"
                                      ? std::string("Ico48")
                                      : "Png" + std::to_string(info.param.side);
                         });

TEST_P(IconDesign, CornersAreRoundedWithPartialAlpha) {
  // Along each diagonal from a corner of the icon toward its centre, the alpha rises from
  // nothing to opaque through values in between: a smooth, rounded edge.
  const int last = Side() - 1;
  const struct {
    int x, y, dx, dy;
  } kCorners[] = {{0, 0, 1, 1}, {last, 0, -1, 1}, {0, last, 1, -1}, {last, last, -1, -1}};
  for (const auto& corner : kCorners) {
    SCOPED_TRACE(::testing::Message() << "corner " << corner.x << "," << corner.y);
    EXPECT_EQ(At(corner.x, corner.y).a, 0);
    int partial = 0;
    bool opaque = false;
    for (int step = 0; step < Side() / 2 && !opaque; ++step) {
      const int a = At(corner.x + step * corner.dx, corner.y + step * corner.dy).a;
      if (a > 0 && a < 255) ++partial;
      opaque = a == 255;
    }
    EXPECT_TRUE(opaque);
    EXPECT_GE(partial, 1);
  }
}

TEST_P(IconDesign, MiddleIsOpaque) {
  for (int y = S(14); y < S(34); ++y) {
    for (int x = S(10); x < S(38); ++x) EXPECT_EQ(At(x, y).a, 255) << x << "," << y;
  }
}

TEST_P(IconDesign, TileIsLightGreyAndDarkerTowardTheBottom) {
  // A column of the tile's face beside the bar.
  const int x = S(5);
  long upper = 0, lower = 0;
  int upper_count = 0, lower_count = 0;
  for (int y = 0; y < Side(); ++y) {
    const Rgba p = At(x, y);
    if (p.a != 255) continue;
    EXPECT_LE(std::abs(p.r - p.g) + std::abs(p.g - p.b), 6) << "grey at y " << y;
    if (y < S(16)) upper += p.Luma(), ++upper_count;
    if (y > S(32)) lower += p.Luma(), ++lower_count;
  }
  ASSERT_GT(upper_count, 0);
  ASSERT_GT(lower_count, 0);
  EXPECT_GE(upper / upper_count, 200);
  EXPECT_GT(upper / upper_count, lower / lower_count + 10);
}

TEST_P(IconDesign, ShadowLiesUnderTheLowerEdgeOnly) {
  const int x = Side() / 2;
  int top = 0, bottom = Side() - 1;
  while (top < Side() && At(x, top).a != 255) ++top;
  while (bottom >= 0 && At(x, bottom).a != 255) --bottom;
  ASSERT_LT(top, bottom);
  for (int y = 0; y < top; ++y) EXPECT_EQ(At(x, y).a, 0) << "above the tile at y " << y;
  // Just under the tile, past the pixel its antialiased edge may share: dark and partly
  // transparent, fading out downward.
  const Rgba under = At(x, bottom + std::max(1, S(1)));
  EXPECT_GT(under.a, 0);
  EXPECT_LT(under.a, 255);
  EXPECT_LT(under.Luma(), 80);
  EXPECT_LT(At(x, bottom + S(3)).a, under.a);
}

TEST_P(IconDesign, DarkArrowOnAPaleBarFramedInGrey) {
  const int x = Side() / 2, centre = Side() / 2;
  const Rgba arrow = At(x, centre);
  EXPECT_LT(arrow.Luma(), 70);
  // Upward from the arrow: the pale bar, then its grey frame, then the tile.
  int y = centre;
  while (y > 0 && At(x, y).Luma() < 128) --y;
  const Rgba bar = At(x, y - 1);
  EXPECT_GE(bar.Luma(), 200);
  EXPECT_GT(bar.Luma() - arrow.Luma(), 150);
  --y;
  while (y > 0 && At(x, y).Luma() >= bar.Luma() - 20) --y;
  // The frame is one design unit thick: where that is not a whole number of pixels, its edges
  // blend with the bar and the tile. Its darkest pixel shows it.
  Rgba frame = At(x, y);
  for (int k = 1; k <= S(2) && y - k > 0; ++k) {
    if (At(x, y - k).Luma() < frame.Luma()) frame = At(x, y - k);
  }
  const Rgba tile = At(x, y - S(3));
  EXPECT_LT(frame.Luma(), bar.Luma() - 60);
  EXPECT_LT(frame.Luma(), tile.Luma() - 60);
  EXPECT_LE(std::abs(frame.r - frame.g) + std::abs(frame.g - frame.b), 6);
}

TEST_P(IconDesign, ArrowHasAHeadAtEachEnd) {
  // Dark pixels per column: the shaft is thin, each head taller than it.
  const auto dark = [&](int x) {
    int n = 0;
    for (int y = 0; y < Side(); ++y) n += At(x, y).a == 255 && At(x, y).Luma() < 100;
    return n;
  };
  const int shaft = dark(Side() / 2);
  EXPECT_GE(shaft, 1);
  int left = 0, right = 0;
  for (int x = 0; x < Side() / 2 - S(4); ++x) left = std::max(left, dark(x));
  for (int x = Side() / 2 + S(4); x < Side(); ++x) right = std::max(right, dark(x));
  EXPECT_GE(left, shaft + S(4));
  EXPECT_GE(right, shaft + S(4));
  EXPECT_EQ(left, right);  // pointing both ways alike
}

// The generator's PNG at 48 pixels is the .ico's image, pixel for pixel: the larger sizes come
// from the very drawing the program carries.
TEST(IconGenerator, DrawsTheIcosImageAsAPngAt48) {
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("stripband-icon-48-" + std::to_string(::getpid()) + ".png");
  const std::string command =
      std::string("'") + MAKE_ICON_PATH + "' --png 48 '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Picture drawn = PngPicture(out.string());
  std::filesystem::remove(out);
  const Picture ico = IcoPicture(ReadFile(STRIP_ICO_PATH));
  ASSERT_EQ(drawn.side, kSide);
  int differing = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) differing += !(drawn.At(x, y) == ico.At(x, y));
  }
  EXPECT_EQ(differing, 0) << "pixels that differ from the .ico's";
}

TEST(IconGenerator, RefusesSizesItCannotDraw) {
  for (const char* size : {"0", "15", "1025", "64px", ""}) {
    const std::string command =
        std::string("'") + MAKE_ICON_PATH + "' --png '" + size + "' /dev/null 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "size '" << size << "'";
  }
}

TEST(IconGenerator, WritesTheCheckedInBytesEveryTime) {
  const std::vector<uint8_t> stored = ReadFile(STRIP_ICO_PATH);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("stripband-icon-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (int run = 0; run < 2; ++run) {
    const std::filesystem::path out = dir / ("strip" + std::to_string(run) + ".ico");
    const std::string command = std::string("'") + MAKE_ICON_PATH + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(ReadFile(out.string()) == stored) << "run " << run;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace stripband::testing
