// The picture of an .ico file's one image, read straight from the file, as a desktop shows a
// window's icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/file_bytes.h"

namespace stripband::testing {

// The first image of an .ico file that holds a 32-bit BITMAPINFOHEADER image of `size` ×
// `size` pixels: 0xAARRGGBB words, top row first. Empty when the file is shorter than that.
inline std::vector<uint32_t> IcoPixels(const std::filesystem::path& path, size_t size) {
  const std::vector<uint8_t> file = ReadFile(path);
  if (file.size() < 22) return {};
  const size_t image = Le32(file, 18);  // the first directory entry's offset
  if (image + 4 > file.size()) return {};
  const size_t pixels = image + Le32(file, image);  // past the BITMAPINFOHEADER
  if (pixels + size * size * 4 > file.size()) return {};
  std::vector<uint32_t> icon(size * size);
  for (size_t y = 0; y < size; ++y) {
    for (size_t x = 0; x < size; ++x) {
      icon[y * size + x] = Le32(file, pixels + ((size - 1 - y) * size + x) * 4);  // bottom-up
    }
  }
  return icon;
}

}  // namespace stripband::testing
