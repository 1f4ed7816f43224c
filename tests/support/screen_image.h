// A picture of the screen as read back from a desktop, and its colours as the tests compare
// them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace stripband::testing {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  static int Red(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
  static int Green(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
  static int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

  // Writes an 8-bit RGB PNG; false when the file cannot be written.
  bool SavePng(const std::string& path) const;
};

// A pixel's colour, 0 to 255 a channel.
struct Rgb {
  int r = 0, g = 0, b = 0;
  static Rgb Of(uint32_t pixel) {
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
            static_cast<int>(pixel & 0xFF)};
  }
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "(r, g, b)", for messages.
inline std::string Describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Each channel within `tolerance` of the other colour's.
inline bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

}  // namespace stripband::testing
