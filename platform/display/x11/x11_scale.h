// A scaled X11 desktop as Windows shows it to a program that is not DPI-aware: the desktop
// announces its scale as `Xft.dpi` in the root window's resources, and the program sees a screen
// of 96 DPI, whose pixels the backend draws that much larger.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/display.h"

namespace platform::display::x11 {

// A scale in quarters, as Windows offers its scales: 4 is 100 %, 5 is 125 %, 8 is 200 %.
class Scale {
 public:
  static constexpr int kPlain = 4;
  static constexpr int kMost = 20;  // 500 %, the largest Windows offers

  Scale() = default;
  explicit Scale(int quarters) : quarters_(quarters) {}
  int quarters() const { return quarters_; }
  bool plain() const { return quarters_ == kPlain; }
  bool whole() const { return quarters_ % kPlain == 0; }

  // Physical pixels for logical ones, rounded down.
  int ToPhysical(int logical) const;
  // The logical pixel that holds a physical one.
  int ToLogical(int physical) const;
  // Each of a rectangle's corner and size to physical pixels, rounded down.
  Rect ToPhysical(Rect logical) const;

  friend bool operator==(const Scale&, const Scale&) = default;

 private:
  int quarters_ = kPlain;
};

// The scale of a desktop whose resources (the RESOURCE_MANAGER property) are `resources`:
// `Xft.dpi` over 96, to the nearest quarter and at most kMost. 100 % without a readable value,
// or with one below 96.
Scale ScaleOfResources(std::string_view resources);

// The picture as a scaled screen shows it, ToPhysical() of its size: at a whole scale each pixel
// a block of that many pixels a side, every colour as it was; between, bilinear, from the
// premultiplied samples, so that edges blend as Windows' own scaling blends them.
Picture ScaledPicture(const Picture& picture, Scale scale);

}  // namespace platform::display::x11
