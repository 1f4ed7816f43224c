// Pictures made with a fill, and drawing one onto another: the straight-alpha blend in exact
// integer arithmetic, placement and clipping, and the one-target-at-a-time rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_support.h"

namespace stripband::testing {
namespace {

using CreateImageTest = ToolkitTest;
using DrawTest = ToolkitTest;

// Pixels by picture coordinates: (0, 0) is the top-left, the last row in memory.
void SetPixel(const ToolkitImage* image, int x, int y, Bgra p) {
  // Pixel memory is bottom-up, so picture row y sits at memory row height − 1 − y (on a 3-high
  // picture, y 0 is memory row 2); each pixel takes 4 bytes, stored B, G, R, A.
  uint8_t* at = MemoryRow(image, GetImageHeight(image) - 1 - y) + x * 4;
  at[0] = static_cast<uint8_t>(p.b);
  at[1] = static_cast<uint8_t>(p.g);
  at[2] = static_cast<uint8_t>(p.r);
  at[3] = static_cast<uint8_t>(p.a);
}

// Reads with the same row flip as SetPixel, so both helpers work in picture coordinates.
Bgra GetPixel(const ToolkitImage* image, int x, int y) {
  return PixelAt(image, GetImageHeight(image) - 1 - y, x);
}

// Request 32 | TransparentFill (288 in the table below) gives a 32-bit picture whose every byte
// starts at zero.
Image Transparent(int width, int height) {
  return Image(CreateImage(width, height, 32 | TransparentFill));
}

// Targets start all zero, so a target still all zero afterwards shows that nothing was drawn on
// it.
bool AllBytesZero(const ToolkitImage* image) {
  for (uint8_t byte : MemoryOf(image)) {
    if (byte != 0) return false;
  }
  return true;
}

TEST_F(CreateImageTest, FillsAsTheRequestWordSays) {
  struct Case {
    DWORD request;
    bool picture;
    Bgra fill;
  };
  // Only depth 32 gives a picture; without TransparentFill the fill is opaque black, alpha 255,
  // and with it every channel is 0.
  const Case cases[] = {
      {288, true, {0, 0, 0, 0}},          // 32 | TransparentFill
      {32, true, {0, 0, 0, 255}},         // opaque black
      {24, false, {}},                    //
      {24 | TransparentFill, false, {}},  //
      {0, false, {}},                     //
      {TransparentFill, false, {}},       //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    Image image(CreateImage(5, 3, c.request));
    ASSERT_EQ(static_cast<bool>(image), c.picture);
    // A refused request has no pixels to check, so the case ends at the ASSERT on whether a
    // picture exists.
    if (!image) continue;
    EXPECT_EQ(GetImageWidth(image.get()), 5);
    EXPECT_EQ(GetImageHeight(image.get()), 3);
    DIBSECTION section = SectionOf(GetImageBitmap(image.get()));
    // A positive biHeight in the section header is what marks the memory as bottom-up.
    EXPECT_EQ(section.dsBmih.biHeight, 3) << "bottom-up";
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(image.get(), x, y), c.fill);
    }
  }
}

TEST_F(CreateImageTest, NoPictureWithoutASizeOrWhenTheBitmapCannotBeMade) {
  EXPECT_EQ(Image(CreateImage(0, 3, 288)), nullptr);
  EXPECT_EQ(Image(CreateImage(3, 0, 288)), nullptr);
  // The next bitmap request is made to fail, and CreateImage must then give no picture rather than
  // one without pixels.
  platform::gdi::FailNextBitmaps(1);
  EXPECT_EQ(Image(CreateImage(3, 3, 288)), nullptr);
}

// Each side at its largest and one past it, and the depth beside 32. The largest pictures are
// only probed: a section is asked for, and made to fail, so nothing is filled.
TEST_F(CreateImageTest, EachSideUpTo32767AndNoOtherDepthThan32) {
  struct Case {
    int width, height;
    DWORD request;
    bool accepted;
  };
  const Case cases[] = {
      {32767, 1, 288, true},  {32768, 1, 288, false},   {1, 32767, 288, true},
      {1, 32768, 288, false}, {32767, 32767, 32, true}, {32768, 32768, 32, false},
      {5, 3, 31, false},      {5, 3, 33, false},        {5, 3, 33 | TransparentFill, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " request " +
                 std::to_string(c.request));
    bool picture = false;
    // AsksForASection reports whether gdi32 was asked for a section at all; the size checks must
    // refuse before that.
    EXPECT_EQ(AsksForASection(
                  [&] { picture = Image(CreateImage(c.width, c.height, c.request)) != nullptr; }),
              c.accepted);
    EXPECT_FALSE(picture) << "the section was made to fail";
    // Only accepted sizes of at most 32767 pixels are really made: 32767 × 1 and 1 × 32767 are,
    // 32767 × 32767 is skipped.
    if (!c.accepted || static_cast<long long>(c.width) * c.height > 32767) continue;
    Image image(CreateImage(c.width, c.height, c.request));
    ASSERT_TRUE(image);
    EXPECT_EQ(GetImageWidth(image.get()), c.width);
    EXPECT_EQ(GetImageHeight(image.get()), c.height);
    // The far corner checks that the transparent fill reached the last pixel.
    EXPECT_EQ(GetPixel(image.get(), c.width - 1, c.height - 1), (Bgra{0, 0, 0, 0}));
  }
}

TEST_F(CreateImageTest, NoPictureHasANullBitmapAndNoSize) {
  EXPECT_EQ(GetImageBitmap(nullptr), nullptr);
  EXPECT_EQ(GetImageWidth(nullptr), 0);
  EXPECT_EQ(GetImageHeight(nullptr), 0);
  // Deleting no picture must simply return.
  DeleteImage(nullptr);
}

// One source pixel drawn onto one destination pixel. The expected bytes are worked out by hand
// from new D = (S·a·255 + D·(255−a)·Ad) / ((255−a)·Ad + a·255), new Ad = (that divisor) / 255,
// a = As·k / 255, all divisions truncating.
TEST_F(DrawTest, BlendsWithStraightAlphaInExactIntegers) {
  struct Case {
    Bgra source;
    Bgra destination;
    BYTE constant_alpha;
    Bgra expected;
    const char* what;
  };
  // Over a transparent destination (Ad 0) the weight is 0 and the divisor a·255, so the source
  // comes through exactly. With a 0 the destination is expected unchanged, even where Ad is 0 and
  // the formula's divisor would be 0. For "constant alpha, opaque": a 78, weight 177·255 = 45135,
  // divisor 65025, B = 255·78·255/65025 = 78, G = 255·45135/65025 = 177.
  const Case cases[] = {
      {{10, 20, 30, 40}, {9, 9, 9, 0}, 255, {10, 20, 30, 40}, "over transparent: exact copy"},
      {{200, 100, 50, 60}, {0, 0, 0, 0}, 255, {200, 100, 50, 60}, "colours above alpha kept"},
      {{255, 128, 7, 0}, {0, 0, 0, 0}, 255, {0, 0, 0, 0}, "alpha 0 over transparent"},
      {{255, 128, 7, 0}, {1, 2, 3, 4}, 255, {1, 2, 3, 4}, "alpha 0 over colour"},
      {{1, 2, 3, 255}, {200, 200, 200, 100}, 255, {1, 2, 3, 255}, "opaque replaces"},
      // weight 127·255 = 32385, divisor 65025: B 9741000/65025, G 1632000/…, R 8483850/…
      {{100, 50, 250, 128}, {200, 0, 10, 255}, 255, {149, 25, 130, 255}, "half over opaque"},
      // weight 191·128 = 24448, divisor 40768: B 4889600/…, G 6606400/…, R 1632000/…; A 40768/255
      {{0, 255, 100, 64}, {200, 100, 0, 128}, 255, {119, 162, 40, 159}, "quarter over half"},
      // 65025/509 = 127.75 and 509/255 = 1.99: truncated, not rounded
      {{255, 255, 255, 1}, {0, 0, 0, 1}, 255, {127, 127, 127, 1}, "faint over faint"},
      // a = 200·100/255 = 78
      {{255, 0, 90, 200}, {0, 0, 0, 0}, 100, {255, 0, 90, 78}, "constant alpha, transparent"},
      {{255, 0, 90, 200}, {0, 255, 90, 255}, 100, {78, 177, 90, 255}, "constant alpha, opaque"},
      {{50, 60, 70, 1}, {1, 2, 3, 4}, 254, {1, 2, 3, 4}, "constant alpha takes a to 0"},
      {{50, 60, 70, 255}, {1, 2, 3, 4}, 0, {1, 2, 3, 4}, "constant alpha 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image source = Transparent(1, 1);
    Image target = Transparent(1, 1);
    ASSERT_TRUE(source && target);
    SetPixel(source.get(), 0, 0, c.source);
    SetPixel(target.get(), 0, 0, c.destination);
    // Drawing goes only onto the target opened by BeginImageDraw, so open, draw and close must
    // come in that order.
    ASSERT_TRUE(BeginImageDraw(target.get()));
    // The source is passed as its bitmap handle, not as a picture.
    DrawImageAlpha(GetImageBitmap(source.get()), 0, 0, c.constant_alpha);
    EndImageDraw();
    EXPECT_EQ(GetPixel(target.get(), 0, 0), c.expected);
  }
}

// Pictures as rows of letters, top row first: each letter an opaque colour of its own, '.' a
// transparent pixel.
Bgra Letter(char letter) {
  if (letter == '.') return {0, 0, 0, 0};
  // Every letter is opaque, and each one's blue channel differs, so no two letters share a colour;
  // 'a' (97) gives (97, 158, 48, 255).
  return {letter, 255 - letter, letter / 2, 255};
}

Image FromLetters(const std::vector<std::string>& rows) {
  // The width comes from the first row, so every row must be as long as the first.
  Image image = Transparent(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      SetPixel(image.get(), static_cast<int>(x), static_cast<int>(y), Letter(rows[y][x]));
    }
  }
  return image;
}

std::vector<std::string> ToLetters(const ToolkitImage* image) {
  std::vector<std::string> rows;
  for (int y = 0; y < GetImageHeight(image); ++y) {
    std::string row;
    for (int x = 0; x < GetImageWidth(image); ++x) {
      Bgra p = GetPixel(image, x, y);
      char letter = '?';
      // Any pixel that matches no letter, such as a blended or half-copied one, reads as '?'.
      for (char c : std::string(".abcdefgh")) {
        if (Letter(c) == p) letter = c;
      }
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(DrawTest, PlacesAndClipsTheSourceInPictureCoordinates) {
  const std::vector<std::string> square = {"ab", "cd"};
  const std::vector<std::string> tall = {"ab", "cd", "ef", "gh"};
  const std::vector<std::string> wide = {"abcdef", "ghabcd"};
  const std::vector<std::string> taller = {"ab", "cd", "ef", "gh", "ab"};
  struct Case {
    const char* what;
    // A reference is enough: the named vectors outlive every case.
    const std::vector<std::string>& source;
    int x, y;
    std::vector<std::string> expected;  // on a 4 × 3 transparent target
  };
  // The target is 4 × 3. The source's top-left lands at (x, y) and whatever falls outside is cut:
  // "negative x" drops the column "ac", and "taller, raised and still past the bottom" shows rows
  // 1 to 3 of five at x 1. The extreme positions of INT_MAX and INT_MIN must draw nothing at all.
  const Case cases[] = {
      {"at the origin", square, 0, 0, {"ab..", "cd..", "...."}},
      {"inside", square, 2, 1, {"....", "..ab", "..cd"}},
      {"negative x", square, -1, 0, {"b...", "d...", "...."}},
      {"negative y", square, 0, -1, {"cd..", "....", "...."}},
      {"negative x and y", square, -1, -1, {"d...", "....", "...."}},
      {"past the right edge", square, 3, 1, {"....", "...a", "...c"}},
      {"past the bottom edge", square, 1, 2, {"....", "....", ".ab."}},
      {"taller than the target: bottom rows clipped", tall, 0, 0, {"ab..", "cd..", "ef.."}},
      {"taller, raised past the top", tall, 2, -2, {"..ef", "..gh", "...."}},
      {"taller, only its last row left", tall, 0, -3, {"gh..", "....", "...."}},
      {"wider than the target: right columns clipped", wide, 0, 0, {"abcd", "ghab", "...."}},
      {"wider, at a negative x", wide, -1, 0, {"bcde", "habc", "...."}},
      {"wider, only its last columns left", wide, -4, 1, {"....", "ef..", "cd.."}},
      {"wider, at a positive x", wide, 1, 1, {"....", ".abc", ".gha"}},
      {"taller, up and left", tall, -1, -2, {"f...", "h...", "...."}},
      {"taller, raised and still past the bottom", taller, 1, -1, {".cd.", ".ef.", ".gh."}},
      {"entirely left", square, -2, 0, {"....", "....", "...."}},
      {"entirely right", square, 4, 0, {"....", "....", "...."}},
      {"entirely above", square, 0, -2, {"....", "....", "...."}},
      {"entirely below", square, 0, 3, {"....", "....", "...."}},
      {"at the largest x", square, INT_MAX, 0, {"....", "....", "...."}},
      {"at the largest y", square, 0, INT_MAX, {"....", "....", "...."}},
      {"at the smallest x", square, INT_MIN, 0, {"....", "....", "...."}},
      {"at the smallest y", square, 0, INT_MIN, {"....", "....", "...."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image source = FromLetters(c.source);
    Image target = Transparent(4, 3);
    ASSERT_TRUE(source && target);
    ASSERT_TRUE(BeginImageDraw(target.get()));
    DrawImageAlpha(GetImageBitmap(source.get()), c.x, c.y, 255);
    EndImageDraw();
    EXPECT_EQ(ToLetters(target.get()), c.expected);
    // Both pictures are freed inside the loop, so a leak shows up against the case that made it
    // rather than at teardown.
    source.reset();
    target.reset();
    EXPECT_EQ(GdiCounts::Now(), before_);
  }
}

// A source may lie top-down in memory (a negative height): its picture still lands upright.
TEST_F(DrawTest, ATopDownSourceLandsUpright) {
  // A negative biHeight makes the section top-down, so its first memory row is picture row 0.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The memory DC is needed only to create the section and is deleted at once; the section lives
  // on without it.
  HDC dc = CreateCompatibleDC(NULL);
  HBITMAP source = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  DeleteDC(dc);
  ASSERT_NE(source, nullptr);
  auto* memory = static_cast<uint8_t*>(bits);
  // Top-down, the four pixels in memory order are row 0 (a, b) and then row 1 (c, d).
  const char letters[] = "abcd";  // memory order: the top row first
  for (int i = 0; i < 4; ++i) {
    Bgra p = Letter(letters[i]);
    const uint8_t bytes[] = {static_cast<uint8_t>(p.b), static_cast<uint8_t>(p.g),
                             static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.a)};
    std::copy(bytes, bytes + 4, memory + i * 4);
  }
  Image target = Transparent(3, 3);
  ASSERT_TRUE(BeginImageDraw(target.get()));
  DrawImageAlpha(source, 1, 1, 255);
  EndImageDraw();
  // Placed at (1, 1) on a 3 × 3 target, the 2 × 2 source fills the bottom-right corner upright.
  EXPECT_EQ(ToLetters(target.get()), (std::vector<std::string>{"...", ".ab", ".cd"}));
  // This bitmap was made here rather than through the toolkit, so it is deleted here before the
  // fixture compares GDI counts.
  DeleteObject(source);
}

TEST_F(DrawTest, HandlesThatAreNotBitmapsDrawNothing) {
  Image target = Transparent(2, 2);
  Image gone = FromLetters({"ab", "cd"});
  // The handle is kept after its picture is deleted, so it names no live bitmap.
  HBITMAP deleted = GetImageBitmap(gone.get());
  gone.reset();
  HDC dc = CreateCompatibleDC(NULL);
  struct Case {
    const char* what;
    HBITMAP handle;
  };
  // Each handle is tried in a fresh open, draw and close; none of them may write to the target.
  for (const Case& c : {Case{"null", NULL}, Case{"a DC", reinterpret_cast<HBITMAP>(dc)},
                        Case{"a deleted bitmap", deleted}}) {
    ASSERT_TRUE(BeginImageDraw(target.get()));
    DrawImageAlpha(c.handle, 0, 0, 255);
    EndImageDraw();
    EXPECT_TRUE(AllBytesZero(target.get())) << c.what;
  }
  DeleteDC(dc);
}

// A DC's own stock bitmap is a bitmap (OBJ_BITMAP) but no 32-bit section: it has no pixels to
// draw.
TEST_F(DrawTest, ABitmapWithoutThirtyTwoBitPixelsDrawsNothing) {
  Image target = Transparent(2, 2);
  Image other = Transparent(1, 1);
  HDC dc = CreateCompatibleDC(NULL);
  // Selecting a bitmap into a fresh DC hands back the DC's own stock bitmap; selecting that back
  // frees the picture's bitmap again.
  HGDIOBJ stock = SelectObject(dc, GetImageBitmap(other.get()));
  SelectObject(dc, stock);
  DeleteDC(dc);
  // The handle is confirmed to be a bitmap, so only its lack of 32-bit pixels keeps it from being
  // drawn.
  ASSERT_EQ(GetObjectType(stock), static_cast<DWORD>(OBJ_BITMAP));
  ASSERT_TRUE(BeginImageDraw(target.get()));
  DrawImageAlpha(static_cast<HBITMAP>(stock), 0, 0, 255);
  EndImageDraw();
  EXPECT_TRUE(AllBytesZero(target.get()));
}

TEST_F(DrawTest, DrawingNeedsAnOpenTarget) {
  Image source = FromLetters({"ab", "cd"});
  Image target = Transparent(2, 2);
  // With no target open, the draw has nowhere to go.
  DrawImageAlpha(GetImageBitmap(source.get()), 0, 0, 255);
  EXPECT_TRUE(AllBytesZero(target.get())) << "never opened";

  ASSERT_TRUE(BeginImageDraw(target.get()));
  EndImageDraw();
  // Once EndImageDraw has run, a draw reaches the old target no more.
  DrawImageAlpha(GetImageBitmap(source.get()), 0, 0, 255);
  EXPECT_TRUE(AllBytesZero(target.get())) << "after drawing was closed";

  // No picture cannot be opened as a target.
  EXPECT_FALSE(BeginImageDraw(nullptr));
  EndImageDraw();  // closing with nothing open does nothing
}

TEST_F(DrawTest, OneTargetAtATime) {
  Image source = FromLetters({"ab", "cd"});
  Image first = Transparent(2, 2);
  Image second = Transparent(2, 2);
  ASSERT_TRUE(BeginImageDraw(first.get()));
  // While one target is open, every other open is refused, even of the same target.
  EXPECT_FALSE(BeginImageDraw(second.get()));
  EXPECT_FALSE(BeginImageDraw(first.get()));
  // The draw goes to the first target, the only one open.
  DrawImageAlpha(GetImageBitmap(source.get()), 0, 0, 255);
  EndImageDraw();
  EXPECT_EQ(ToLetters(first.get()), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_TRUE(AllBytesZero(second.get())) << "the refused target was drawn on";

  ASSERT_TRUE(BeginImageDraw(second.get())) << "closing frees the toolkit for another target";
  EndImageDraw();
}

// The open target's bitmap sits in the drawing's DC, and a bitmap lives in one DC at a time.
TEST_F(DrawTest, AnOpenTargetCannotBeSelectedElsewhereUntilClosed) {
  Image target = Transparent(2, 2);
  HBITMAP bitmap = GetImageBitmap(target.get());
  HDC dc = CreateCompatibleDC(NULL);

  ASSERT_TRUE(BeginImageDraw(target.get()));
  // The bitmap is held by the drawing's DC, so selecting it into another DC fails and returns
  // null.
  EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
  EndImageDraw();

  // Once drawing is closed the bitmap is free, and selecting it hands back this DC's previous
  // bitmap.
  HGDIOBJ previous = SelectObject(dc, bitmap);
  EXPECT_NE(previous, nullptr);
  // And the other way round: a bitmap held by another DC cannot be opened for drawing.
  const GdiCounts held = GdiCounts::Now();
  EXPECT_FALSE(BeginImageDraw(target.get()));
  EXPECT_EQ(GdiCounts::Now(), held) << "the refused drawing left its DC behind";
  // The stock bitmap goes back into the DC before it is deleted, which leaves the picture's bitmap
  // free for the fixture's checks.
  SelectObject(dc, previous);
  DeleteDC(dc);
}

}  // namespace
}  // namespace stripband::testing
