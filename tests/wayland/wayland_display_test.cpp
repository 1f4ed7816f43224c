// The Wayland backend on its own, driven the way the Win32 layer drives it, on sway.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "display/wayland/wayland_display.h"
#include "tests/support/gradient_picture.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {
namespace {

using platform::display::Display;
using platform::display::Picture;
using platform::display::Point;
using platform::display::RawInput;
using platform::display::Rect;
using platform::display::SurfaceId;
using platform::display::SurfaceState;
using Kind = RawInput::Kind;
using testing::Blend;
using testing::Gradient;
using testing::GradientRowDiffers;
using testing::GradientShownOver;

// Fixture for the Wayland tests. Open starts the desktop and moves this process into the desktop's
// client environment, and only then opens the display. Because desktop_ is declared before
// display_, members are destroyed in reverse order: the display goes before the desktop it talks
// to.
class WaylandDisplayTest : public ::testing::Test {
 protected:
  // Its ASSERTs return only from Open itself, so callers wrap it in ASSERT_NO_FATAL_FAILURE. If
  // the desktop fails to start, display_ stays null and the test must not go on.
  void Open(uint32_t background) {
    ASSERT_EQ(desktop_.Start(background), "") << "the desktop could not start";
    // The environment is changed before OpenWaylandDisplay is called, so the display is opened
    // under the desktop's client settings rather than the test runner's.
    for (const std::string& entry : desktop_.ClientEnvironment()) {
      // "NAME=value" sets NAME; "NAME" alone removes it.
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        unsetenv(entry.c_str());
      } else {
        // The final argument 1 overwrites any value of the same name that the runner already had.
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
    }
    // The pointer is drawn into the screen's copies: away from what they look at.
    ASSERT_TRUE(desktop_.MoveTo(1900, 1060));
    std::string why_not;
    // why_not is printed by the assertion below when no display could be opened.
    display_ = platform::display::OpenWaylandDisplay(&why_not);
    ASSERT_TRUE(display_) << why_not;
  }

  // Polls the display (which sends what changed and reads what came) until `condition` holds;
  // what it reported meanwhile is kept in `inputs_`.
  template <typename F>
  bool PollUntil(F&& condition) {
    // Eventually retries this lambda. Each round first drains every pending input into inputs_, in
    // arrival order, and only then tests the condition. A condition can therefore look at events
    // that arrived in the same round.
    return Eventually([&] {
      while (auto input = display_->PollInput()) inputs_.push_back(*input);
      return condition();
    });
  }

  SwayDesktop desktop_;
  std::unique_ptr<Display> display_;
  // Inputs are kept across PollUntil calls; a test clears them when it wants only what comes after
  // a given step.
  std::vector<RawInput> inputs_;
};

// Runs the blend test once for each background colour listed in INSTANTIATE_TEST_SUITE_P below.
class WaylandDisplayBlend : public WaylandDisplayTest,
                            public ::testing::WithParamInterface<uint32_t> {};

TEST_P(WaylandDisplayBlend, ShowsALayeredPictureAsWin32BlendsIt) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  EXPECT_EQ(display_->GetMetrics().screen_width, 1920);
  EXPECT_EQ(display_->GetMetrics().screen_height, 1080);
  const int constant_alphas[] = {120, 255};
  for (int i = 0; i < 2; ++i) {
    // Two layered 256-by-4 strips are created. Ids are 0x100 and 0x101; i=0 gives
    // {100,100,356,104} and i=1 gives {100,150,356,154}. Their constant alphas are 120 and 255.
    SurfaceId id = 0x100 + i;
    SurfaceState state{
        .rect = {100, 100 + 50 * i, 356, 104 + 50 * i}, .visible = true, .layered = true};
    ASSERT_TRUE(display_->CreateSurface(id, state));
    display_->SetPicture(id, Gradient(static_cast<uint8_t>(constant_alphas[i])));
  }
  const Rgb q = Rgb::Of(GetParam());
  auto expected = [&](int a, int ca) { return GradientShownOver(a, ca, q); };
  ScreenImage screen;
  // The result is not asserted. On a timeout, screen keeps the last capture, and the row checks
  // below report how it differs.
  PollUntil([&] {
    screen = desktop_.Capture();
    // Column 355 (left 100 plus 255) is each strip's last column. Rows 101 and 151 lie inside the
    // first and second strip. A tolerance of 1 per channel allows for rounding in the blend.
    return screen.width > 0 && Near(Rgb::Of(screen.At(100 + 255, 101)), expected(255, 120), 1) &&
           Near(Rgb::Of(screen.At(100 + 255, 151)), expected(255, 255), 1);
  });
  for (int i = 0; i < 2; ++i) {
    // An empty string means the whole row matched; anything else is a description that EXPECT_EQ
    // prints.
    EXPECT_EQ(GradientRowDiffers(screen, 100, 101 + 50 * i, constant_alphas[i], q), "");
  }
}

// Suffixes the test names with white, grey or black. Any value other than the first two is
// labelled black.
INSTANTIATE_TEST_SUITE_P(Backgrounds, WaylandDisplayBlend,
                         ::testing::Values(0xFFFFFF, 0x808080, 0x000000), [](const auto& info) {
                           return info.param == 0xFFFFFF   ? std::string("white")
                                  : info.param == 0x808080 ? std::string("grey")
                                                           : std::string("black");
                         });

TEST_F(WaylandDisplayTest, APlainWindowIsOpaqueButtonFaceAndMovesByItsPlace) {
  ASSERT_NO_FATAL_FAILURE(Open(0x000000));
  // A 200 by 100 window at 300,200, so 400,250 is its centre. Not layered, it must show as the
  // solid 240,240,240 face.
  SurfaceState state{.rect = {300, 200, 500, 300}, .visible = true};
  ASSERT_TRUE(display_->CreateSurface(1, state));
  const Rgb face{240, 240, 240};
  EXPECT_TRUE(PollUntil([&] { return Rgb::Of(desktop_.Capture().At(400, 250)) == face; }));
  // The new place is 1000..1200 by 700..800, centred at 1100,750. The old centre must fall back to
  // the black background.
  state.rect = {1000, 700, 1200, 800};
  display_->UpdateSurface(1, state);
  EXPECT_TRUE(PollUntil([&] {
    ScreenImage screen = desktop_.Capture();
    return Rgb::Of(screen.At(1100, 750)) == face && Rgb::Of(screen.At(400, 250)) == (Rgb{0, 0, 0});
  }));
  // The rect is kept and only visible is cleared. The background must reappear where the window
  // was.
  state.visible = false;
  display_->UpdateSurface(1, state);
  EXPECT_TRUE(PollUntil([&] {
    return Rgb::Of(desktop_.Capture().At(1100, 750)) == (Rgb{0, 0, 0});
  }));
}

// One click case. layered and has_picture set surface 7's state, x,y is the screen point clicked,
// and reaches_surface says whether a kButtonDown must be reported.
struct ClickCase {
  const char* what;
  bool layered;
  bool has_picture;
  int x, y;
  bool reaches_surface;
};

TEST_F(WaylandDisplayTest, TakesInputOnlyWhereThePicturesAlphaIsAboveZero) {
  ASSERT_NO_FATAL_FAILURE(Open(0xFFFFFF));
  // The left half is transparent, the right half opaque red.
  auto picture = std::make_shared<Picture>();
  // The picture's size equals place's 200 by 100, so picture column 100 lies at screen x 500.
  // Clicks at 450 and 550 fall in opposite halves.
  picture->width = 200;
  picture->height = 100;
  picture->constant_alpha = 120;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) picture->pixels.push_back(x < 100 ? 0u : 0xFFFF0000u);
  }
  const Rgb white{255, 255, 255}, face{240, 240, 240};
  // The colour the opaque red half should show over the white background at constant alpha 120,
  // worked out per channel by Blend.
  const Rgb red_shown{Blend(255, 255, 120, 255), Blend(0, 255, 120, 255), Blend(0, 255, 120, 255)};
  const Rect place{400, 300, 600, 400};
  // A plain window elsewhere: the pointer's arrival there shows that everything before it has
  // been reported.
  const Rect marker{1000, 300, 1100, 400};
  // Surface 9 is the marker and surface 7 the window under test; only surface 7 changes between
  // cases.
  ASSERT_TRUE(display_->CreateSurface(9, {.rect = marker, .visible = true}));
  ASSERT_TRUE(display_->CreateSurface(7, {.rect = place, .visible = true, .layered = true}));
  const ClickCase cases[] = {
      {"transparent half", true, true, 450, 350, false},
      {"opaque half", true, true, 550, 350, true},
      {"plain window, left half", false, true, 450, 350, true},
      {"layered, no picture yet", true, false, 550, 350, false},
  };
  // Starts at 1010 and is raised before every case (1011, 1012, ...). Each arrival is then a new
  // point, so its kPointerMove cannot be one left over from an earlier case.
  int marker_x = marker.left + 10;
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty Picture stands for the layered window with nothing drawn yet.
    display_->SetPicture(7, c.has_picture ? picture : std::make_shared<Picture>());
    display_->UpdateSurface(7, {.rect = place, .visible = true, .layered = c.layered});
    // The change is on the screen, and so with the compositor, before the click.
    const Rgb left = c.layered ? white : face;
    const Rgb right = !c.layered ? face : c.has_picture ? red_shown : white;
    ASSERT_TRUE(PollUntil([&] {
      ScreenImage screen = desktop_.Capture();
      return Rgb::Of(screen.At(450, 350)) == left && Near(Rgb::Of(screen.At(550, 350)), right, 1);
    })) << "not shown";
    // Only events from this click onward are examined.
    inputs_.clear();
    ASSERT_TRUE(desktop_.MoveTo(c.x, c.y));
    ASSERT_TRUE(desktop_.Click(PointerButton::kLeft));
    const Point arrival{++marker_x, marker.top + 10};
    ASSERT_TRUE(desktop_.MoveTo(arrival.x, arrival.y));
    // The keyboard may change hands after it (a press on no surface of ours takes it away).
    ASSERT_TRUE(PollUntil([&] {
      return std::any_of(inputs_.begin(), inputs_.end(), [&](const RawInput& input) {
        return input.kind == Kind::kPointerMove && input.point == arrival;
      });
    })) << "the pointer never reached the marker";
    // Every kButtonDown reported must carry the clicked screen point. When reaches_surface is
    // false, none may appear at all.
    bool pressed = false;
    for (const RawInput& input : inputs_) {
      if (input.kind != Kind::kButtonDown) continue;
      pressed = true;
      EXPECT_EQ(input.point, (Point{c.x, c.y})) << "reported at a screen point";
    }
    EXPECT_EQ(pressed, c.reaches_surface);
  }
}

}  // namespace
}  // namespace stripband::wayland_e2e
