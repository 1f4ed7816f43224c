// The X11 backend on its own, driven the way the Win32 layer drives it, on a real X desktop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <cmath>
#include <thread>

#include "display/x11/x11_display.h"
#include "tests/e2e/x_desktop.h"
#include "tests/support/gradient_picture.h"

namespace stripband::e2e {
namespace {

using platform::display::Display;
using platform::display::Picture;
using platform::display::RawInput;
using platform::display::Rect;
using platform::display::SurfaceId;
using platform::display::SurfaceState;
using Kind = RawInput::Kind;
using testing::Blend;
using testing::Gradient;
using testing::GradientRowDiffers;
using testing::GradientShownOver;

class X11DisplayTest : public ::testing::Test {
 protected:
  void Open(const DesktopOptions& options) {
    ASSERT_EQ(desktop_.Start(options), "") << "the desktop could not start";
    setenv("DISPLAY", desktop_.name().c_str(), 1);
    std::string why_not;
    display_ = platform::display::OpenX11Display(&why_not);
    ASSERT_TRUE(display_) << why_not;
  }

  // Shows a surface and waits until the desktop has it; its X window.
  XWindow Show(SurfaceId id, Rect rect, bool layered) {
    SurfaceState state{.rect = rect, .visible = true, .layered = layered};
    EXPECT_TRUE(display_->CreateSurface(id, state));
    XWindow window = 0;
    Eventually([&] {
      display_->PollInput();
      auto client = desktop_.FindClient(getpid());
      window = client && client->viewable ? client->window : 0;
      return window != 0;
    });
    EXPECT_NE(window, 0u) << "the surface never appeared";
    return window;
  }

  // Everything the display reported until it answered a ping sent after the last action.
  std::vector<RawInput> Settle(XWindow window) {
    std::vector<RawInput> inputs;
    long ping = desktop_.SendPing(window);
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      while (auto input = display_->PollInput()) inputs.push_back(*input);
      answered = desktop_.Answered(ping, 10ms);
    }
    EXPECT_TRUE(answered) << "the display never answered";
    return inputs;
  }

  // Input that follows from requests the display makes itself on the way (the focus it sets
  // once the window is mapped) may come after the ping's answer: settle until it shows.
  template <typename F>
  bool SettleUntil(XWindow window, F&& wanted) {
    return Eventually([&] {
      for (const RawInput& input : Settle(window)) {
        if (wanted(input)) return true;
      }
      return false;
    });
  }

  struct KeyCase {
    const char* keys;  // for xdotool
    uint8_t vk;
    uint8_t character;
    bool dead = false;
    bool extended = false;
  };

  // Types each case's keys and checks the last key press they gave.
  void ExpectKeys(XWindow window, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.keys);
      ASSERT_TRUE(desktop_.Xdotool({"key", c.keys}));
      std::optional<platform::display::KeyInput> last;
      for (const RawInput& input : Settle(window)) {
        if (input.kind == Kind::kKeyDown) last = input.key;
      }
      ASSERT_TRUE(last) << "no key press arrived";
      EXPECT_EQ(int{last->vk}, int{c.vk});
      EXPECT_EQ(int{last->character}, int{c.character});
      EXPECT_EQ(last->dead, c.dead);
      EXPECT_EQ(last->extended, c.extended);
    }
  }

  // The desktop is stopped after the display has let go of it.
  XDesktop desktop_;
  std::unique_ptr<Display> display_;
};

struct BlendCase {
  const char* name;
  uint32_t background;
};

class X11DisplayBlend : public X11DisplayTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(X11DisplayBlend, ShowsALayeredPictureAsWin32BlendsIt) {
  Open({.background = GetParam().background});
  EXPECT_EQ(display_->GetMetrics().screen_width, 1920);
  EXPECT_EQ(display_->GetMetrics().screen_height, 1080);
  const int constant_alphas[] = {120, 255};
  for (int i = 0; i < 2; ++i) {
    SurfaceId id = 0x100 + i;
    Show(id, {100, 100 + 50 * i, 356, 104 + 50 * i}, true);
    display_->SetPicture(id, Gradient(static_cast<uint8_t>(constant_alphas[i])));
  }
  const Rgb q = Rgb::Of(GetParam().background);
  auto expected = [&](int a, int ca) { return GradientShownOver(a, ca, q); };
  // Both pictures shown: each one's last pixel, the lower one last, as the server writes the
  // screen from the top.
  Screen screen;
  Eventually([&] {
    display_->PollInput();
    screen = desktop_.Capture();
    return screen.width > 0 && Near(Rgb::Of(screen.At(100 + 255, 101)), expected(255, 120), 1) &&
           Near(Rgb::Of(screen.At(100 + 255, 151)), expected(255, 255), 1);
  });
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GradientRowDiffers(screen, 100, 101 + 50 * i, constant_alphas[i], q), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11DisplayBlend,
                         ::testing::Values(BlendCase{"white", 0xFFFFFF},
                                           BlendCase{"grey", 0x808080},
                                           BlendCase{"black", 0x000000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11DisplayTest, TheServerRepaintsThePictureWithoutTheProgram) {
  // Without a compositor the server shows the pixels as they are: the picture in its straight
  // colours where it shows, the desktop through the rest; and it repaints them itself when a
  // covering window goes.
  Open({.compositor = false});
  Show(1, {100, 100, 356, 104}, true);
  display_->SetPicture(1, Gradient(255));
  const Rgb white{255, 255, 255};
  auto area = [&] {
    Screen screen = desktop_.Capture();
    std::vector<uint32_t> pixels;
    for (int y = 100; y < 104 && screen.width > 0; ++y) {
      for (int x = 100; x < 356; ++x) pixels.push_back(screen.At(x, y) & 0xFFFFFF);
    }
    return pixels;
  };
  std::vector<uint32_t> shown;
  ASSERT_TRUE(Eventually([&] {
    display_->PollInput();
    shown = area();
    // The opaque end in its own colour, the transparent end the desktop's.
    return !shown.empty() && Near(Rgb::Of(shown[255]), Rgb{255, 127, 63}, 1) &&
           Rgb::Of(shown[0]) == white;
  })) << "the picture was never shown see-through";
  // Column a holds alpha a, red a, green a / 2 and blue a / 4, premultiplied.
  auto straight = [](int a) {
    return Rgb{255, static_cast<int>(std::lround(a / 2 * 255.0 / a)),
               static_cast<int>(std::lround(a / 4 * 255.0 / a))};
  };
  int through = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Rgb pixel = Rgb::Of(shown[i]);
    const int a = static_cast<int>(i % 256);
    through += pixel == white;
    if (pixel != white) {
      EXPECT_TRUE(a > 0 && Near(pixel, straight(a), 1))
          << "column " << a << ": " << Describe(pixel);
    }
  }
  EXPECT_GT(through, static_cast<int>(shown.size()) / 3) << "the desktop shows through";
  XWindow cover = desktop_.OpenWindow(0, 0, 600, 300, 0x0000FF);
  ASSERT_TRUE(Eventually([&] {
    return Rgb::Of(desktop_.Capture().At(300, 102)) == Rgb{0, 0, 255};
  }));
  desktop_.CloseWindow(cover);
  // The display is not asked to do anything meanwhile.
  EXPECT_TRUE(Eventually([&] { return area() == shown; }));
}

TEST_F(X11DisplayTest, AWindowShownAndGivenItsPictureAppearsOnceWithThePicture) {
  // As a program starts: the window is shown plain, then made layered and given its picture,
  // all before the program first waits. Nothing reaches the screen until that wait, so the
  // desktop never shows the plain window's grey in between.
  Open({.background = 0xFFFFFF});
  SurfaceState state{.rect = {100, 100, 356, 104}, .visible = true};
  ASSERT_TRUE(display_->CreateSurface(1, state));
  state.layered = true;
  display_->UpdateSurface(1, state);
  display_->SetPicture(1, Gradient(255));
  std::this_thread::sleep_for(200ms);
  auto client = desktop_.FindClient(getpid());
  EXPECT_FALSE(client && client->viewable) << "mapped before the program waited";
  EXPECT_EQ(Rgb::Of(desktop_.Capture().At(100 + 255, 101)), (Rgb{255, 255, 255}));

  display_->PollInput();
  Rgb first_change{255, 255, 255};
  ASSERT_TRUE(Eventually([&] {
    first_change = Rgb::Of(desktop_.Capture().At(100 + 255, 101));
    return first_change != Rgb{255, 255, 255};
  }));
  const Rgb picture{255, 127, 63};  // alpha 255's premultiplied samples, opaque
  EXPECT_TRUE(Near(first_change, picture, 1)) << "first shown: " << Describe(first_change);
}

struct ClickCase {
  const char* what;
  bool layered;
  int x, y;
  bool reaches_surface;
  bool has_picture = true;
};

TEST_F(X11DisplayTest, TakesInputOnlyWhereThePicturesAlphaIsAboveZero) {
  Open({});
  // The left half is transparent, the right half faintly opaque.
  auto picture = std::make_shared<Picture>();
  picture->width = 200;
  picture->height = 100;
  picture->constant_alpha = 120;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) picture->pixels.push_back(x < 100 ? 0u : 0x01000000u);
  }
  XWindow window = Show(7, {0, 0, 200, 100}, true);
  display_->SetPicture(7, picture);
  const ClickCase cases[] = {
      {"transparent half", true, 50, 50, false},
      {"opaque half", true, 150, 50, true},
      {"plain window, left half", false, 50, 50, true},
      {"layered, no picture yet", true, 150, 50, false, false},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    display_->SetPicture(7, c.has_picture ? picture : std::make_shared<Picture>());
    display_->UpdateSurface(7, {.rect = {0, 0, 200, 100}, .visible = true, .layered = c.layered});
    Settle(window);
    ASSERT_TRUE(
        desktop_.Xdotool({"mousemove", std::to_string(c.x), std::to_string(c.y), "click", "1"}));
    bool pressed = false;
    for (const RawInput& input : Settle(window)) {
      if (input.kind != Kind::kButtonDown) continue;
      pressed = true;
      EXPECT_EQ(input.point.x, c.x);
      EXPECT_EQ(input.point.y, c.y);
    }
    EXPECT_EQ(pressed, c.reaches_surface);
  }
}

// An input area of single pixels, one band per row: a request takes at most 65,535 words, which
// is 32,765 rectangles after the request's own four words, and more go in a second request. The
// whole area arrives either way, its last row too, and the connection goes on.
// NOTE: with a compositor: without one the picture is shown see-through, and the server takes
// many seconds to lay out a bounding shape of that many bands.
class X11DisplayInputArea : public X11DisplayTest, public ::testing::WithParamInterface<int> {};

TEST_P(X11DisplayInputArea, ArrivesWhole) {
  Open({});
  constexpr int kWidth = 520, kRows = 127, kPerRow = 258;
  const int rectangles = GetParam();
  const int last_row = rectangles - (kRows - 1) * kPerRow;
  ASSERT_TRUE(last_row > 0 && last_row <= kPerRow);
  // Every other pixel of each row takes input, starting one further on every other row, so
  // that no two rows make one band.
  auto picture = std::make_shared<Picture>();
  picture->width = kWidth;
  picture->height = kRows;
  for (int y = 0; y < kRows; ++y) {
    const int count = y == kRows - 1 ? last_row : kPerRow;
    for (int x = 0; x < kWidth; ++x) {
      picture->pixels.push_back(x < 2 * count && x % 2 == y % 2 ? 0xFF000000u : 0u);
    }
  }
  XWindow window = Show(7, {0, 0, kWidth, kRows}, true);
  display_->SetPicture(7, picture);
  Settle(window);
  const int y = kRows - 1;
  for (int x : {2 * last_row - 2, 2 * last_row - 1}) {
    SCOPED_TRACE(x);
    ASSERT_TRUE(
        desktop_.Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    bool pressed = false;
    for (const RawInput& input : Settle(window)) pressed |= input.kind == Kind::kButtonDown;
    EXPECT_EQ(pressed, x % 2 == y % 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, X11DisplayInputArea, ::testing::Values(32765, 32766),
                         [](const auto& info) {
                           return info.param == 32765 ? std::string("One") : std::string("Two");
                         });

// NOTE: a window manager moves a window some time after it is asked; meanwhile the X server
// hit-tests the pointer against the window's old place. The layer has the window at its new
// place at once, as Win32 does, and the display gives it the pointer there. A manager that puts
// every window off the place asked (awesome, by the frame it draws around it) puts it there
// shifted, and the display gives the layer each point shifted back.
struct LateCase {
  const char* name;
  int shift_x, shift_y;  // how far from each place asked the manager puts the window
};
void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class X11DisplayLate : public X11DisplayTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(X11DisplayLate, TakesThePointerWhereAWindowIsToGoUntilTheManagerHasMovedIt) {
  const LateCase& c = GetParam();
  ASSERT_EQ(desktop_.Start({.compositor = false}), "");
  LateWindowManager manager(desktop_, c.shift_x, c.shift_y);
  ASSERT_TRUE(manager.Running());
  setenv("DISPLAY", desktop_.name().c_str(), 1);
  std::string why_not;
  display_ = platform::display::OpenX11Display(&why_not);
  ASSERT_TRUE(display_) << why_not;

  // A layered picture whose left half lets input through.
  auto picture = std::make_shared<Picture>();
  picture->width = 400;
  picture->height = 50;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 400; ++x) picture->pixels.push_back(x < 200 ? 0u : 0xFF000000u);
  }
  const Rect before{0, 500, 400, 550}, after{0, 300, 400, 350};
  SurfaceState state{.rect = before, .visible = true, .layered = true};
  ASSERT_TRUE(display_->CreateSurface(4, state));
  display_->SetPicture(4, picture);
  XWindow window = 0;
  ASSERT_TRUE(Eventually([&] {
    display_->PollInput();
    manager.Serve();
    auto client = desktop_.FindClient(getpid());
    window = client && client->viewable ? client->window : 0;
    return window != 0;
  }));
  Settle(window);

  state.rect = after;
  display_->UpdateSurface(4, state);
  Settle(window);
  manager.Serve();
  auto where = desktop_.Geometry(window);
  ASSERT_TRUE(where);
  ASSERT_EQ(where->y, before.top + c.shift_y)
      << "the manager moved the window before it was told to";

  // Where the pointer presses on the screen, the point the layer has it at, and whether the
  // display reports it.
  auto press_reported = [&](int x, int y) {
    EXPECT_TRUE(desktop_.Xdotool(
        {"mousemove", std::to_string(x + c.shift_x), std::to_string(y + c.shift_y), "click", "1"}));
    bool reported = false;
    for (const RawInput& input : Settle(window)) {
      if (input.kind != Kind::kButtonDown) continue;
      EXPECT_EQ(input.point.x, x);
      EXPECT_EQ(input.point.y, y);
      reported = true;
    }
    return reported;
  };
  EXPECT_TRUE(press_reported(300, 320)) << "where the window is to go";
  EXPECT_FALSE(press_reported(100, 320)) << "where the picture is transparent";
  EXPECT_TRUE(press_reported(300, 520)) << "where the window still is, for the layer to judge";

  // Once the window is there, the pointer goes to it alone: where the manager then moves it
  // away (as a user dragging it would), nothing of the band's is left to take the pointer.
  manager.CarryOut();
  ASSERT_TRUE(Eventually([&] {
    where = desktop_.Geometry(window);
    return where && where->y == after.top + c.shift_y;
  }));
  EXPECT_TRUE(press_reported(300, 320));
  manager.Move(window, 0, 700);
  // Without a compositor a see-through window's stand-in covers it, and follows it once the
  // display has heard of the move.
  Settle(window);
  EXPECT_FALSE(press_reported(300, 320)) << "after the window went away from there";
  // The screen's (300, 720), on the window where the manager moved it, given shifted back.
  EXPECT_TRUE(press_reported(300 - c.shift_x, 720 - c.shift_y)) << "where the window went";
}

// Shifted farther than the window is tall, so that its place asked and the place it gets
// have no row in common.
INSTANTIATE_TEST_SUITE_P(Managers, X11DisplayLate,
                         ::testing::Values(LateCase{"AtThePlaceAsked", 0, 0},
                                           LateCase{"ShiftedByAFrame", 3, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

class X11DisplayUnder : public X11DisplayTest,
                        public ::testing::WithParamInterface<WindowManager> {};

TEST_P(X11DisplayUnder, AWindowTakesEveryPlaceAndSizeItIsGiven) {
  // i3 tiles a window unless its size is fixed, and floats a fixed one where it asks to be;
  // openbox holds a window to the sizes its hints allow. So the fixed size follows every resize.
  Open({.window_manager = GetParam(), .compositor = false});
  const Rect places[] = {{100, 100, 400, 200}, {100, 300, 700, 500}, {50, 60, 250, 110}};
  XWindow window = Show(9, places[0], false);
  for (const Rect& place : places) {
    display_->UpdateSurface(9, {.rect = place, .visible = true});
    std::optional<ClientWindow> seen;
    bool there = Eventually([&] {
      display_->PollInput();
      seen = desktop_.Geometry(window);
      return seen && seen->x == place.left && seen->y == place.top &&
             seen->width == place.Width() && seen->height == place.Height();
    });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(there) << "asked for " << place.Width() << " x " << place.Height() << " at ("
                       << place.left << ", " << place.top << "), shown " << seen->width << " x "
                       << seen->height << " at (" << seen->x << ", " << seen->y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11DisplayUnder,
                         ::testing::Values(WindowManager::kOpenbox, WindowManager::kI3),
                         [](const auto& info) { return Under(info.param); });

struct KeyCase {
  const char* keys;  // for xdotool
  uint8_t vk;
  uint8_t character;
  bool dead = false;
  bool extended = false;
};

TEST_F(X11DisplayTest, TypesThroughTheKeyboardLayout) {
  Open({.compositor = false});
  XWindow window = Show(3, {0, 0, 300, 100}, false);
  display_->Activate(3);
  Settle(window);
  ExpectKeys(window, {{"a", 'A', 'a'},
                      {"shift+a", 'A', 'A'},
                      {"ctrl+a", 'A', 1},
                      {"Escape", VK_ESCAPE, 27},
                      {"Return", VK_RETURN, 13},
                      {"KP_Enter", VK_RETURN, 13, false, true},
                      {"Delete", VK_DELETE, 0, false, true},
                      {"Left", VK_LEFT, 0, false, true},
                      {"F5", VK_F1 + 4, 0},
                      {"alt+x", 'X', 'x'}});
}

TEST_F(X11DisplayTest, TypesAltGrCharactersAndDeadKeysOfAGermanLayout) {
  Open({.compositor = false, .keyboard_layout = "de"});
  XWindow window = Show(3, {0, 0, 300, 100}, false);
  display_->Activate(3);
  Settle(window);
  // AltGr is Ctrl with the right Alt, and AltGr+Q types @.
  ASSERT_TRUE(desktop_.Xdotool({"keydown", "ISO_Level3_Shift"}));
  std::vector<uint8_t> pressed;
  for (const RawInput& input : Settle(window)) {
    if (input.kind == Kind::kKeyDown) pressed.push_back(input.key.vk);
  }
  EXPECT_EQ(pressed, (std::vector<uint8_t>{VK_CONTROL, VK_MENU}));
  ExpectKeys(window, {{"q", 'Q', '@'}});
  ASSERT_TRUE(desktop_.Xdotool({"keyup", "ISO_Level3_Shift"}));
  // The acute key only prepares the next letter.
  ExpectKeys(window, {{"dead_acute", 0xDF, 0xB4, true}, {"e", 'E', 0xE9}, {"e", 'E', 'e'}});
}

// As on Windows, a held key repeats as presses alone, and is released once.
TEST_F(X11DisplayTest, AHeldKeyRepeatsAsPressesAndIsReleasedOnce) {
  Open({.compositor = false});
  XWindow window = Show(3, {0, 0, 300, 100}, false);
  display_->Activate(3);
  Settle(window);
  int presses = 0, releases = 0;
  auto count = [&] {
    for (const RawInput& input : Settle(window)) {
      presses += input.kind == Kind::kKeyDown && input.key.vk == 'A';
      releases += input.kind == Kind::kKeyUp && input.key.vk == 'A';
    }
  };
  ASSERT_TRUE(desktop_.Xdotool({"keydown", "a"}));
  // The server's repeat starts after its delay (660 ms unless set otherwise).
  EXPECT_TRUE(Eventually([&] {
    count();
    return presses >= 3;
  })) << "the held key never repeated";
  ASSERT_TRUE(desktop_.Xdotool({"keyup", "a"}));
  count();
  EXPECT_EQ(releases, 1) << presses << " presses";
}

// Moves the backend has not yet read reach the layer as the last of them alone: the one rule of
// the desktop backends' queue, the next X event read while it is a move.
TEST_F(X11DisplayTest, ABurstOfMovesArrivesAsItsLastMove) {
  Open({.compositor = false});
  XWindow window = Show(6, {0, 0, 300, 100}, false);
  ASSERT_TRUE(desktop_.Xdotool({"mousemove", "5", "5"}));
  Settle(window);
  ASSERT_TRUE(desktop_.Xdotool({"mousemove", "10", "10", "mousemove", "20", "20", "mousemove", "30",
                                "30", "mousemove", "40", "41"}));
  std::vector<platform::display::Point> moves;
  for (const RawInput& input : Settle(window)) {
    if (input.kind == Kind::kPointerMove) moves.push_back(input.point);
  }
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, 40);
  EXPECT_EQ(moves[0].y, 41);
}

// A move of a see-through window makes the server redraw along every edge of its pattern, and
// the windows beneath through its holes: it moves once a frame at most, 16 ms, however often
// the program moves it, and ends where it was put last.
TEST_F(X11DisplayTest, ASeeThroughWindowMovesOnceAFrameAtMostAndEndsWhereItWasPutLast) {
  Open({.compositor = false});
  XWindow window = Show(12, {0, 500, 1920, 550}, true);
  display_->SetPicture(12, Gradient(120));
  Settle(window);
  desktop_.WatchMoves(window);
  const int asked = 60;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= asked; ++i) {
    display_->UpdateSurface(
        12, {.rect = {0, 500 - i, 1920, 550 - i}, .visible = true, .layered = true});
    display_->PollInput();
    std::this_thread::sleep_for(1ms);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::vector<std::pair<int, int>> moves;
  EXPECT_TRUE(Eventually([&] {
    display_->PollInput();
    for (auto move : desktop_.Moves(window)) moves.push_back(move);
    return !moves.empty() && moves.back() == std::pair{0, 500 - asked};
  })) << "last shown at "
      << (moves.empty() ? 500 : moves.back().second);
  // The first move goes at once, one more each 16 ms, and the last one after the burst.
  EXPECT_LE(static_cast<long>(moves.size()), took.count() / 16 + 2)
      << asked << " moves asked over " << took.count() << " ms";
  EXPECT_EQ(moves.front(), (std::pair{0, 499})) << "the first move waits for nothing";
}

TEST_F(X11DisplayTest, ReportsFocusAndCloseRequests) {
  Open({.compositor = false});
  XWindow window = Show(5, {0, 0, 300, 100}, false);
  display_->Activate(5);
  EXPECT_TRUE(SettleUntil(window, [](const RawInput& input) {
    return input.kind == Kind::kFocusIn && input.surface == 5;
  }));

  XWindow other = desktop_.OpenWindow(400, 400, 100, 100, 0x00FF00);
  ASSERT_TRUE(desktop_.Xdotool({"windowfocus", "--sync", std::to_string(other)}));
  EXPECT_TRUE(SettleUntil(window, [](const RawInput& input) {
    return input.kind == Kind::kFocusOut && input.surface == 5;
  }));

  desktop_.SendDeleteWindow(window);
  EXPECT_TRUE(SettleUntil(window, [](const RawInput& input) {
    return input.kind == Kind::kCloseRequest && input.surface == 5;
  }));
}

TEST_F(X11DisplayTest, AWakeEndsTheWaitFromAnyThread) {
  Open({.compositor = false});
  // A wake that came first ends the next wait at once.
  display_->Wake();
  display_->WaitForInput();
  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    display_->Wake();
  });
  display_->WaitForInput();  // a hang here fails the test by its time-out
  waker.join();
  SUCCEED();
}

}  // namespace
}  // namespace stripband::e2e
