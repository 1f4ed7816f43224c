// A layered picture across every alpha, which the backends' own tests show, and the colours
// Win32 shows for it over a desktop of one colour.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "display/display.h"
#include "tests/support/screen_image.h"

namespace stripband::testing {

// 256 x 4 premultiplied samples, alpha rising by one a column: red = alpha, green = alpha / 2,
// blue = alpha / 4.
inline std::shared_ptr<const platform::display::Picture> Gradient(uint8_t constant_alpha) {
  auto picture = std::make_shared<platform::display::Picture>();
  picture->width = 256;
  picture->height = 4;
  picture->constant_alpha = constant_alpha;
  for (int y = 0; y < picture->height; ++y) {
    for (uint32_t a = 0; a < 256; ++a) {
      picture->pixels.push_back(a << 24 | a << 16 | (a / 2) << 8 | a / 4);
    }
  }
  return picture;
}

// A premultiplied sample `p` of alpha `a` with the constant alpha `ca`, over `q`.
inline int Blend(int p, int a, int ca, int q) {
  return static_cast<int>(std::lround(p * ca / 255.0 + q * (1.0 - a * ca / 65025.0)));
}

// The gradient's column of alpha `a`, shown with the constant alpha `ca` over `q`.
inline Rgb GradientShownOver(int a, int ca, Rgb q) {
  return Rgb{Blend(a, a, ca, q.r), Blend(a / 2, a, ca, q.g), Blend(a / 4, a, ca, q.b)};
}

// The first of the gradient's 256 columns, shown on `screen` from (x, y), that is not as Win32
// shows it within 1, as "alpha A at CA: seen, expected"; empty when every one is.
inline std::string GradientRowDiffers(const ScreenImage& screen, int x, int y, int ca, Rgb q) {
  for (int a = 0; a < 256; ++a) {
    Rgb seen = Rgb::Of(screen.At(x + a, y));
    if (!Near(seen, GradientShownOver(a, ca, q), 1)) {
      return "alpha " + std::to_string(a) + " at " + std::to_string(ca) + ": " + Describe(seen) +
             ", expected " + Describe(GradientShownOver(a, ca, q));
    }
  }
  return "";
}

}  // namespace stripband::testing
