// Saving a screen picture as a PNG file, to look at when a test fails.
#include "tests/support/screen_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace stripband::testing {

// Writes each pixel as three 8-bit channels, with no alpha; any libpng failure jumps back to the
// setjmp below, so every failure returns false and the file is closed by its unique_ptr.
bool ScreenImage::SavePng(const std::string& path) const {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // The info struct is made only when the write struct was, so a single check covers both
  // failures.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A single row buffer is reused for every row: for a width of 1920 it holds 5760 bytes.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng jumps back here on an error, after part of the file may already be written.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels are 0xRRGGBB, so the channels are split into R, G, B byte order.
      uint32_t pixel = At(x, y);
      row[3 * x] = static_cast<png_byte>(Red(pixel));
      row[3 * x + 1] = static_cast<png_byte>(Green(pixel));
      row[3 * x + 2] = static_cast<png_byte>(Blue(pixel));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace stripband::testing
