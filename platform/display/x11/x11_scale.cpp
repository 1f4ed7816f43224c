// The desktop's scale from its resources, and what it makes of places and pictures.
#include "display/x11/x11_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "display/desktop/picture.h"

namespace platform::display::x11 {
namespace {

// Integer division truncates toward zero, so this steps the quotient down once for negative
// values. For example, -5 by 4 gives -1, and -1 * 4 = -4 is above -5, so the result is -2.
int FloorDiv(int64_t value, int64_t by) {
  const int64_t quotient = value / by;
  return static_cast<int>(quotient * by > value ? quotient - 1 : quotient);
}

// Only a trailing carriage return is dropped, along with spaces and tabs, so a line that ends in
// CRLF still matches. Text that is all blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value of the resource `name` in `resources` (lines of "name: value"); the last one given.
std::optional<std::string_view> Resource(std::string_view resources, std::string_view name) {
  std::optional<std::string_view> value;
  while (!resources.empty()) {
    // A last line without a newline yields npos, and substr then takes the rest of the text.
    const auto end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    const auto colon = line.find(':');
    // Lines without a colon are skipped, and a later match overwrites the earlier value.
    if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == name) {
      value = Trimmed(line.substr(colon + 1));
    }
  }
  return value;
}

// Bilinear: the sample at (u, v) of the picture, in source pixels, edges held.
uint32_t Sample(const Picture& picture, double u, double v) {
  // Clamping holds samples outside the picture to its edge pixels.
  u = std::clamp(u, 0.0, picture.width - 1.0);
  v = std::clamp(v, 0.0, picture.height - 1.0);
  const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
  // On the last column or row, the neighbour is the pixel itself.
  const int x1 = std::min(x0 + 1, picture.width - 1), y1 = std::min(y0 + 1, picture.height - 1);
  const double fx = u - x0, fy = v - y0;
  auto at = [&](int x, int y) {
    return picture.pixels[static_cast<size_t>(y) * picture.width + x];
  };
  const uint32_t p00 = at(x0, y0), p10 = at(x1, y0), p01 = at(x0, y1), p11 = at(x1, y1);
  uint32_t pixel = 0;
  // Each of the four 8-bit channels is blended on its own, then rounded and clamped back to a
  // byte.
  for (int shift : {24, 16, 8, 0}) {
    auto c = [&](uint32_t p) { return static_cast<double>(p >> shift & 0xFF); };
    const double top = c(p00) + (c(p10) - c(p00)) * fx;
    const double bottom = c(p01) + (c(p11) - c(p01)) * fx;
    const double value = top + (bottom - top) * fy;
    pixel |= static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 255.0))) << shift;
  }
  return pixel;
}

}  // namespace

// Flooring keeps negative places consistent: at 5 quarters, 3 gives 15/4 = 3, and -3 gives -4.
int Scale::ToPhysical(int logical) const { return FloorDiv(int64_t{logical} * quarters_, kPlain); }

int Scale::ToLogical(int physical) const { return FloorDiv(int64_t{physical} * kPlain, quarters_); }

Rect Scale::ToPhysical(Rect logical) const {
  const int left = ToPhysical(logical.left), top = ToPhysical(logical.top);
  // The size is converted apart from the corner. At 5 quarters, left 3 and width 1 give right 4,
  // though ToPhysical(4) would be 5.
  return {left, top, left + ToPhysical(logical.Width()), top + ToPhysical(logical.Height())};
}

Scale ScaleOfResources(std::string_view resources) {
  const std::optional<std::string_view> text = Resource(resources, "Xft.dpi");
  if (!text || text->empty()) return Scale{};
  double dpi = 0;
  // The whole trimmed value must parse as a number, so trailing text rejects it.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), dpi);
  if (error != std::errc{} || end != text->data() + text->size() || !std::isfinite(dpi) ||
      dpi < 96) {
    return Scale{};
  }
  // For example, dpi 120 gives 120 * 4 / 96 = 5 quarters, which is 125 %.
  const double quarters = std::round(dpi * Scale::kPlain / 96);
  return Scale(static_cast<int>(std::min<double>(quarters, Scale::kMost)));
}

Picture ScaledPicture(const Picture& picture, Scale scale) {
  Picture scaled{.width = scale.ToPhysical(picture.width),
                 .height = scale.ToPhysical(picture.height),
                 .constant_alpha = picture.constant_alpha};
  // An incomplete picture or an empty size yields only the scaled size, with no pixels.
  if (!desktop::Complete(picture) || scaled.width <= 0 || scaled.height <= 0) return scaled;
  scaled.pixels.resize(static_cast<size_t>(scaled.width) * scaled.height);
  // Source pixels per physical pixel: 0.8 at 5 quarters.
  const double step = static_cast<double>(Scale::kPlain) / scale.quarters();
  for (int y = 0; y < scaled.height; ++y) {
    uint32_t* row = scaled.pixels.data() + static_cast<size_t>(y) * scaled.width;
    if (scale.whole()) {
      const uint32_t* from =
          picture.pixels.data() + static_cast<size_t>(scale.ToLogical(y)) * picture.width;
      for (int x = 0; x < scaled.width; ++x) row[x] = from[scale.ToLogical(x)];
    } else {
      for (int x = 0; x < scaled.width; ++x) {
        // Maps physical pixel centres onto source pixel centres.
        row[x] = Sample(picture, (x + 0.5) * step - 0.5, (y + 0.5) * step - 0.5);
      }
    }
  }
  return scaled;
}

}  // namespace platform::display::x11
