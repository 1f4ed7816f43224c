// The stored artwork through the toolkit's decode: the section it makes, where its rows and
// bytes land, and what a damaged stream gives and writes to stderr.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/png_chunks.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace stripband::testing {
namespace {

// The artwork's size, as checked against the decoded section below.
constexpr int kWidth = 1920;
constexpr int kHeight = 80;
// 32-bit pixels: 1920 * 4 = 7680 bytes a row, with no padding.
constexpr int kStride = kWidth * 4;
// The rows lie bottom-up, so picture row r is memory row 79 - r, and row 3 is memory row 76.
constexpr int kLineMemoryRow = kHeight - 1 - 3;  // PNG row 3, the dark line

using ArtworkDecodeTest = ToolkitTest;

// A positive biHeight marks a bottom-up DIB. A negative one would mean rows stored top first.
TEST_F(ArtworkDecodeTest, IsA1920By80BottomUp32BitSection) {
  Image artwork = Decode(ArtworkStream());
  ASSERT_TRUE(artwork);
  EXPECT_EQ(GetImageWidth(artwork.get()), kWidth);
  EXPECT_EQ(GetImageHeight(artwork.get()), kHeight);
  EXPECT_EQ(artwork->BitsPerPixel, 32);

  HBITMAP bitmap = GetImageBitmap(artwork.get());
  EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
  DIBSECTION section{};
  // For a DIB section GetObjectA fills the whole DIBSECTION and returns its size. For a plain
  // bitmap it would fill only a BITMAP.
  ASSERT_EQ(GetObjectA(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
  EXPECT_EQ(section.dsBm.bmWidth, kWidth);
  EXPECT_EQ(section.dsBm.bmHeight, kHeight);
  EXPECT_EQ(section.dsBm.bmWidthBytes, kStride);
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_NE(section.dsBm.bmBits, nullptr);
  EXPECT_EQ(section.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(section.dsBmih.biWidth, kWidth);
  EXPECT_EQ(section.dsBmih.biHeight, kHeight) << "rows must lie bottom-up";
  EXPECT_EQ(section.dsBmih.biPlanes, 1);
  EXPECT_EQ(section.dsBmih.biBitCount, 32);
  EXPECT_EQ(section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
}

// memory_row counts from the bottom of the section's memory; expected is in byte order B, G, R, A.
struct KnownPixel {
  const char* what;
  int memory_row;
  int column;
  Bgra expected;
};

// Memory row 79 is the picture's top row and memory row 0 its bottom one. In every case but the
// dark line, R is one below A, e.g. 180 beside 181.
TEST_F(ArtworkDecodeTest, KnownPixelsLieInTheirMemoryRowsAsBgra) {
  const KnownPixel cases[] = {
      {"top row, left edge", 79, 0, {16, 156, 178, 179}},
      {"top row, first plain column: R 180 stays beside A 181", 79, 7, {17, 158, 180, 181}},
      {"top row, last column", 79, 1919, {17, 158, 180, 181}},
      {"dark line, left edge", 76, 0, {0, 28, 33, 255}},
      {"bottom row, first plain column", 0, 7, {25, 60, 71, 72}},
      {"bottom row, last column", 0, 1919, {25, 60, 71, 72}},
  };
  Image artwork = Decode(ArtworkStream());
  ASSERT_TRUE(artwork);
  for (const KnownPixel& c : cases) {
    EXPECT_EQ(PixelAt(artwork.get(), c.memory_row, c.column), c.expected) << c.what;
  }
}

TEST_F(ArtworkDecodeTest, WholeRowsHoldTheirColours) {
  Image artwork = Decode(ArtworkStream());
  ASSERT_TRUE(artwork);
  for (int column = 0; column < kWidth; ++column) {
    ASSERT_EQ(PixelAt(artwork.get(), kLineMemoryRow, column), (Bgra{0, 28, 33, 255}))
        << "dark line, column " << column;
  }
  // The last PNG row has no texture: every column past the edge is plain.
  for (int column = 7; column < kWidth; ++column) {
    ASSERT_EQ(PixelAt(artwork.get(), 0, column), (Bgra{25, 60, 71, 72}))
        << "bottom row, column " << column;
  }
}

TEST_F(ArtworkDecodeTest, ColoursAreStraightAndNeverAboveAlpha) {
  Image artwork = Decode(ArtworkStream());
  ASSERT_TRUE(artwork);
  int failures = 0;
  // The failure cap keeps a wholly wrong picture from adding 153600 failures.
  for (int row = 0; row < kHeight && failures < 10; ++row) {
    for (int column = 0; column < kWidth && failures < 10; ++column) {
      Bgra p = PixelAt(artwork.get(), row, column);
      bool ok = p.b <= p.a && p.g <= p.a && p.r <= p.a;
      // The dark line (alpha 255, red 33) is exempt from red being exactly alpha - 1.
      if (row != kLineMemoryRow) ok = ok && p.r == p.a - 1;
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "memory row " << row << ", column " << column << ": " << p;
      }
    }
  }
}

// libpng's writer, fed the decoded memory: bottom row last, B, G, R, A swapped back to RGBA.
std::vector<uint8_t> EncodeNonInterlaced(const ToolkitImage* image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On a libpng error the writer jumps here and the caller gets an empty stream.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // Each chunk libpng writes is appended to out; no flush function is needed for a vector.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  const int width = GetImageWidth(image), height = GetImageHeight(image);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // With BGR swapping, libpng reads each memory pixel's B, G, R, A bytes and writes them as R, G,
  // B, A.
  png_set_bgr(png);
  // PNG rows go top first, so the walk starts at memory row height - 1.
  for (int row = height - 1; row >= 0; --row) png_write_row(png, MemoryRow(image, row));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST_F(ArtworkDecodeTest, NonInterlacedReencodingDecodesToTheSameMemory) {
  Image artwork = Decode(ArtworkStream());
  ASSERT_TRUE(artwork);
  std::vector<uint8_t> reencoded = EncodeNonInterlaced(artwork.get());
  // 33 bytes cover the signature and the whole IHDR chunk: 8 + 4 + 4 + 13 + 4.
  ASSERT_GT(reencoded.size(), 33u);
  // The interlace method is IHDR's last data byte: 8 signature + 8 chunk header + 12 = offset 28.
  ASSERT_EQ(reencoded[28], PNG_INTERLACE_NONE);

  Image again = Decode(reencoded);
  ASSERT_TRUE(again);
  EXPECT_EQ(GetImageWidth(again.get()), kWidth);
  EXPECT_EQ(GetImageHeight(again.get()), kHeight);
  // Decoding the stored stream and the non-interlaced stream must give identical memory.
  EXPECT_TRUE(MemoryOf(again.get()) == MemoryOf(artwork.get()));
}

TEST_F(ArtworkDecodeTest, DamagedHeaderCrcGivesNoPictureAndOneLibpngErrorLine) {
  std::vector<uint8_t> stream = ArtworkStream();
  const size_t ihdr = FindChunk(stream, "IHDR");
  // IHDR follows the 8-byte signature directly.
  ASSERT_EQ(ihdr, 8u);
  // Its CRC follows the 8-byte chunk header and 13 data bytes: byte 8 + 8 + 13 + 3 = 32.
  stream[ihdr + 8 + 13 + 3] ^= 0x01;  // last byte of its CRC

  StderrCapture captured;
  Image image = Decode(stream);
  const std::string written = captured.Text();
  EXPECT_FALSE(image);
  // rfind from position 0 tests only for the prefix.
  EXPECT_EQ(written.rfind("libpng error: ", 0), 0u) << written;
  // Exactly one newline, and it is the last character, so stderr holds a single line.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  EXPECT_TRUE(!written.empty() && written.back() == '\n');
}

// A damaged ancillary chunk costs nothing but libpng's warning, which its default handler
// writes to standard error.
TEST_F(ArtworkDecodeTest, DamagedAncillaryCrcDecodesWholeWithOneLibpngWarningLine) {
  Image whole = Decode(ArtworkStream());
  ASSERT_TRUE(whole);
  std::vector<uint8_t> stream = ArtworkStream();
  // Offset 0 would be the signature, so it means no pHYs chunk was found.
  const size_t phys = FindChunk(stream, "pHYs");
  ASSERT_NE(phys, 0u);
  // pHYs carries 9 data bytes, so its CRC's last byte is at 8 + 9 + 3.
  stream[phys + 8 + 9 + 3] ^= 0x01;  // last byte of its CRC

  StderrCapture captured;
  Image image = Decode(stream);
  const std::string written = captured.Text();
  ASSERT_TRUE(image);
  EXPECT_TRUE(MemoryOf(image.get()) == MemoryOf(whole.get()));
  EXPECT_EQ(written.rfind("libpng warning: ", 0), 0u) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
}

// One byte in the middle of the second IDAT is flipped, well after the data of the first
// passes, so the top picture row is complete while the last rows of pass 7 are never reached.
TEST_F(ArtworkDecodeTest, DamageInsideTheImageDataStillGivesThePicture) {
  Image whole = Decode(ArtworkStream());
  ASSERT_TRUE(whole);
  // A copy of the undamaged top picture row, memory row 79, to compare against.
  const std::vector<uint8_t> top_row(MemoryRow(whole.get(), kHeight - 1),
                                     MemoryRow(whole.get(), kHeight - 1) + kStride);

  struct Case {
    const char* what;
    bool repair_crc;
  };
  for (const Case& c : {Case{"IDAT CRC no longer matches", false},
                        Case{"deflate data damaged, CRC repaired", true}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> stream = ArtworkStream();
    // Index 1 is the second IDAT chunk. Its first four bytes are its big-endian data length.
    const size_t idat = FindChunk(stream, "IDAT", 1);
    ASSERT_NE(idat, 0u);
    // Offset 8 skips the length and type, and length / 2 reaches the middle of its data. XOR 0x55
    // flips four bits of that byte.
    stream[idat + 8 + Be32(&stream[idat]) / 2] ^= 0x55;
    // With the CRC recomputed, the chunk passes its check and the damage reaches inflate instead.
    if (c.repair_crc) RepairCrc(stream, idat);

    StderrCapture captured;
    Image image = Decode(stream);
    const std::string written = captured.Text();
    ASSERT_TRUE(image);
    EXPECT_EQ(GetImageWidth(image.get()), kWidth);
    EXPECT_EQ(GetImageHeight(image.get()), kHeight);
    EXPECT_TRUE(std::equal(top_row.begin(), top_row.end(), MemoryRow(image.get(), kHeight - 1)))
        << "the top row was decoded before the damage";
    EXPECT_NE(written.find("libpng error: "), std::string::npos) << written;
    // Only the CRC case is checked here, since inflate of damaged data may still write some rows.
    if (!c.repair_crc) {
      // Decoding stops at the end of the damaged chunk: the bottom row keeps the section's
      // initial zeros.
      const uint8_t* bottom = MemoryRow(image.get(), 0);
      EXPECT_TRUE(std::all_of(bottom, bottom + kStride, [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST_F(ArtworkDecodeTest, NoPictureWhenTheSectionCannotBeMade) {
  // The next bitmap creation fails, so Decode gives no image. GetImageBitmap of a null image is
  // expected to give null.
  platform::gdi::FailNextBitmaps(1);
  Image image = Decode(ArtworkStream());
  EXPECT_FALSE(image);
  EXPECT_EQ(GetImageBitmap(image.get()), nullptr);
}

}  // namespace
}  // namespace stripband::testing
