// The real program on a real X desktop: what a user sees and what ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/band_picture.h"
#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"
#include "tests/support/ico_image.h"

// NOTE: after everything else: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace stripband::e2e {
namespace {

class BandTest : public ::testing::Test {
 public:
  // What a user or another program does; each returns once it is done, false if it failed.
  bool Key(const std::string& keys) { return desktop_.Xdotool({"key", "--clearmodifiers", keys}); }
  bool MoveTo(int x, int y) {
    return desktop_.Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  }
  bool Click(int button) { return desktop_.Xdotool({"click", std::to_string(button)}); }
  bool RightPressOnTheBand() { return MoveTo(960, kBandTop + 25) && Click(3); }
  XDesktop& desktop() { return desktop_; }
  XWindow window() const { return window_; }

 protected:
  void Open(const DesktopOptions& options = {}) {
    std::string error = desktop_.Start(options);
    ASSERT_EQ(error, "") << "the desktop could not start";
  }

  // Starts the band and waits until it is on the screen.
  void StartBand() {
    band_ = std::make_unique<Band>(desktop_);
    auto shown = band_->WaitShown();
    ASSERT_TRUE(shown) << "the band never appeared; stderr: " << band_->Stderr();
    window_ = shown->window;
  }

  void Save(const Screen& screen, const std::string& name) {
    std::string path = std::string(STRIPBAND_E2E_SCREENS) + "/" + name + ".png";
    EXPECT_TRUE(screen.SavePng(path)) << path;
  }

  // The band has handled all input sent so far and is still there.
  void ExpectStillRunning(const std::string& after) {
    EXPECT_TRUE(desktop_.Ping(window_)) << "no answer after " << after;
    EXPECT_TRUE(band_->process().Running()) << "ended by " << after;
  }

  void ExpectEndsWithZero() { band_->ExpectEndsWithZero(); }

  XDesktop desktop_;
  std::unique_ptr<Band> band_;
  XWindow window_ = 0;
};

// --- Where the band is, and what it shows -------------------------------------------------

class BandPlacement : public BandTest, public ::testing::WithParamInterface<WindowManager> {};

TEST_P(BandPlacement, LiesUndecoratedAcrossTheMiddleOfTheScreenAboveOtherWindows) {
  const WindowManager window_manager = GetParam();
  Open({.window_manager = window_manager});
  StartBand();
  auto where = band_->Where();
  ASSERT_TRUE(where);
  EXPECT_EQ(where->x, 0);
  EXPECT_EQ(where->y, kBandTop);
  EXPECT_EQ(where->width, kBandWidth);
  EXPECT_EQ(where->height, kBandHeight);
  // No frame: what holds the band on the desktop (a manager's frame, or the band's own window)
  // is the band, at its place and of its size.
  auto outer = desktop_.Geometry(desktop_.TopLevel(window_));
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->x, 0);
  EXPECT_EQ(outer->y, kBandTop);
  EXPECT_EQ(outer->width, kBandWidth);
  EXPECT_EQ(outer->height, kBandHeight);
  if (window_manager == WindowManager::kOpenbox || window_manager == WindowManager::kMutter) {
    std::vector<XAtom> state = desktop_.AtomsOf(window_, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), desktop_.Intern("_NET_WM_STATE_ABOVE")),
              state.end());
  }

  // Another program's window opened afterwards, over the band, stays beneath it. The X server
  // stacks the band's window above it (which decides where the pointer's input goes, and the
  // order a compositor paints in), a manager lists it above, and where the screen can be
  // read the window's red shows tinted by the band's yellow.
  XWindow other = desktop_.OpenWindow(0, 300, 1920, 500, 0xFF0000);
  ASSERT_TRUE(Eventually([&] {
    auto shown = desktop_.Geometry(other);
    return shown && shown->viewable;
  }));
  ASSERT_TRUE(desktop_.SyncWindowManager());
  ASSERT_TRUE(desktop_.Ping(window_));
  auto above = [](const std::vector<XWindow>& bottom_to_top, XWindow upper, XWindow lower) {
    auto u = std::find(bottom_to_top.begin(), bottom_to_top.end(), upper);
    auto l = std::find(bottom_to_top.begin(), bottom_to_top.end(), lower);
    return u != bottom_to_top.end() && l != bottom_to_top.end() && u > l;
  };
  EXPECT_TRUE(Eventually([&] {
    return above(desktop_.Stacking(), desktop_.TopLevel(window_), desktop_.TopLevel(other));
  })) << "the X server stacks the other window above the band";
  if (window_manager == WindowManager::kOpenbox || window_manager == WindowManager::kMutter) {
    EXPECT_TRUE(Eventually([&] {
      return above(desktop_.WindowsOf("_NET_CLIENT_LIST_STACKING"), window_, other);
    })) << "the window manager lists the other window above the band";
  }
  if (desktop_.CanCapture()) {
    const testing::ComposedRow& row20 = kComposedRows[20];
    const Rgb red{255, 0, 0};
    Screen screen;
    bool tinted = Eventually([&] {
      screen = desktop_.Capture();
      return screen.width > 0 && Rgb::Of(screen.At(960, 700)) == red &&
             Near(Rgb::Of(screen.At(960, kBandTop + 20)), ShownOver(row20, red), 1);
    });
    Save(screen, "band-above-window-" + Under(window_manager));
    EXPECT_TRUE(tinted) << "band row 20 over the red window shows "
                        << Describe(Rgb::Of(screen.At(960, kBandTop + 20)));
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandPlacement,
                         ::testing::Values(WindowManager::kNone, WindowManager::kOpenbox,
                                           WindowManager::kI3, WindowManager::kMutter),
                         [](const auto& info) { return Under(info.param); });

struct Background {
  const char* name;
  uint32_t colour;
};

class BandPicture : public BandTest, public ::testing::WithParamInterface<Background> {};

TEST_P(BandPicture, TintsTheDesktopRowByRow) {
  const Background background = GetParam();
  Open({.background = background.colour});
  StartBand();
  const Rgb q = Rgb::Of(background.colour);
  auto expected = [&](const testing::ComposedRow& row) { return ShownOver(row, q); };
  // The compositor may still be catching up with the band's arrival.
  Screen screen;
  Eventually([&] {
    screen = desktop_.Capture();
    return screen.width > 0 && Near(MostFrequent(screen, kBandTop), expected(kComposedRows[0]), 1);
  });
  Save(screen, std::string("band-over-") + background.name);
  for (const testing::ComposedRow& row : kComposedRows) {
    Rgb seen = MostFrequent(screen, kBandTop + row.row);
    EXPECT_TRUE(Near(seen, expected(row), 1)) << "row " << row.row << " shows " << Describe(seen)
                                              << ", expected about " << Describe(expected(row));
  }
  // Nothing of a frame around it: the desktop shows right above and below.
  EXPECT_EQ(MostFrequent(screen, kBandTop - 1), q);
  EXPECT_EQ(MostFrequent(screen, kBandTop + kBandHeight), q);
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandPicture,
                         ::testing::Values(Background{"white", 0xFFFFFF},
                                           Background{"black", 0x000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window manager may give the band's window more room than its picture (a tiling one tiles
// it over the whole screen when told to). The picture shows once, at the window's top: the rest
// of the window shows what lies beneath unchanged and lets clicks through to it.
TEST_F(BandTest, AWindowMadeLargerShowsThePictureOnceAndTheRestIsSeeThrough) {
  Open();
  const Rgb blue{0, 0, 255};
  XWindow beneath = desktop_.OpenWindow(0, 0, 1920, 1080, 0x0000FF);
  desktop_.WatchPresses(beneath);
  StartBand();
  // What a manager does: make the window 1920 × 200 where it is.
  constexpr int kLarger = 200;
  ASSERT_TRUE(desktop_.Xdotool({"windowsize", std::to_string(window_), "1920", "200"}));
  ASSERT_TRUE(Eventually([&] {
    auto where = desktop_.Geometry(window_);
    return where && where->height == kLarger;
  }));
  // The compositor takes events in order: once it shows a window opened after the resize, it
  // has shown the resize too. NOTE: the screen is read while the server may be writing it, top
  // to bottom; a mark at the bottom is written after the band's rows.
  desktop_.OpenWindow(1900, 1060, 20, 20, 0x00FF00);
  Screen screen;
  std::optional<int> wrong;
  int unchanged = 0;
  Eventually([&] {
    screen = desktop_.Capture();
    if (screen.width == 0 || Rgb::Of(screen.At(1910, 1070)) != Rgb{0, 255, 0}) return false;
    wrong = RowNotShownOver(screen, blue);
    unchanged = 0;
    for (int y = kBandTop + kBandHeight; y < kBandTop + kLarger; ++y) {
      for (int x = 0; x < kBandWidth; ++x) unchanged += Rgb::Of(screen.At(x, y)) == blue;
    }
    return !wrong && unchanged == kBandWidth * (kLarger - kBandHeight);
  });
  Save(screen, "band-in-a-larger-window");
  EXPECT_FALSE(wrong) << "band row " << *wrong << " is not the picture's over blue";
  EXPECT_EQ(unchanged, kBandWidth * (kLarger - kBandHeight))
      << "pixels of the window below the picture that do not show the blue beneath";

  ASSERT_TRUE(MoveTo(960, kBandTop + 120) && Click(1));
  EXPECT_TRUE(desktop_.Pressed(beneath)) << "the click below the picture did not get through";
  ExpectStillRunning("the click below the picture");
  EXPECT_EQ(band_->Top(), kBandTop);
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

// --- Endings ---------------------------------------------------------------------------------

struct Ending {
  const char* name;
  WindowManager window_manager;
  bool (*act)(BandTest&);
  const char* keyboard_layout = "us";
};

class BandEnding : public BandTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(BandEnding, EndsWithExitCodeZero) {
  Open(
      {.window_manager = GetParam().window_manager, .keyboard_layout = GetParam().keyboard_layout});
  StartBand();
  ASSERT_TRUE(GetParam().act(*this));
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BandEnding,
    ::testing::Values(
        Ending{"Letter", WindowManager::kNone, [](BandTest& t) { return t.Key("a"); }},
        Ending{"CapitalLetter", WindowManager::kNone, [](BandTest& t) { return t.Key("shift+q"); }},
        Ending{"Escape", WindowManager::kNone, [](BandTest& t) { return t.Key("Escape"); }},
        Ending{"Enter", WindowManager::kNone, [](BandTest& t) { return t.Key("Return"); }},
        Ending{"ControlLetter", WindowManager::kNone, [](BandTest& t) { return t.Key("ctrl+b"); }},
        Ending{"DeadKeyThenLetter", WindowManager::kNone,
               [](BandTest& t) { return t.Key("dead_acute") && t.Key("e"); }, "de"},
        Ending{"AltGrCharacter", WindowManager::kNone,
               [](BandTest& t) { return t.Key("ISO_Level3_Shift+q"); }, "de"},
        Ending{"LetterUnderOpenbox", WindowManager::kOpenbox,
               [](BandTest& t) { return t.Key("x"); }},
        Ending{"AltF4", WindowManager::kNone, [](BandTest& t) { return t.Key("alt+F4"); }},
        Ending{"AltF4UnderOpenbox", WindowManager::kOpenbox,
               [](BandTest& t) { return t.Key("alt+F4"); }},
        Ending{"DeleteWindowFromAnotherClient", WindowManager::kNone,
               [](BandTest& t) {
                 t.desktop().SendDeleteWindow(t.window());
                 return true;
               }},
        Ending{"CloseRequestFromAPager", WindowManager::kNone,
               [](BandTest& t) {
                 t.desktop().RequestClose(t.window());
                 return true;
               }},
        Ending{"CloseRequestFromAPagerUnderOpenbox", WindowManager::kOpenbox,
               [](BandTest& t) {
                 t.desktop().RequestClose(t.window());
                 return true;
               }},
        Ending{"RightPress", WindowManager::kNone,
               [](BandTest& t) { return t.RightPressOnTheBand(); }},
        Ending{"RightPressUnderOpenbox", WindowManager::kOpenbox,
               [](BandTest& t) { return t.RightPressOnTheBand(); }},
        Ending{"LetterUnderI3", WindowManager::kI3, [](BandTest& t) { return t.Key("x"); }},
        Ending{"AltF4UnderI3", WindowManager::kI3, [](BandTest& t) { return t.Key("alt+F4"); }},
        Ending{"CloseRequestFromAPagerUnderI3", WindowManager::kI3,
               [](BandTest& t) {
                 t.desktop().RequestClose(t.window());
                 return true;
               }},
        Ending{"RightPressUnderI3", WindowManager::kI3,
               [](BandTest& t) { return t.RightPressOnTheBand(); }},
        Ending{"LetterUnderMutter", WindowManager::kMutter, [](BandTest& t) { return t.Key("x"); }},
        Ending{"CloseRequestFromAPagerUnderMutter", WindowManager::kMutter,
               [](BandTest& t) {
                 t.desktop().RequestClose(t.window());
                 return true;
               }},
        Ending{"RightPressUnderMutter", WindowManager::kMutter,
               [](BandTest& t) { return t.RightPressOnTheBand(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The taskbar entry shows the class icon: icon group 1's 48 × 48 picture with real alpha.
TEST_F(BandTest, GivesTheDesktopTheClassIcon) {
  Open({.window_manager = WindowManager::kOpenbox});
  StartBand();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(desktop_.x(), window_, desktop_.Intern("_NET_WM_ICON"), 0, 1 << 16,
                               False, AnyPropertyType, &type, &format, &count, &remaining, &data),
            Success);
  std::vector<long> icon(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data) XFree(data);
  ASSERT_EQ(format, 32);
  ASSERT_EQ(icon.size(), 2u + 48u * 48u);
  EXPECT_EQ(icon[0], 48);
  EXPECT_EQ(icon[1], 48);
  auto alpha = [&icon](int x, int y) { return (icon[2 + y * 48 + x] >> 24) & 0xFF; };
  EXPECT_LT(alpha(0, 0), 255) << "the tile's rounded corner lets the desktop through";
  EXPECT_EQ(alpha(24, 24), 255) << "the icon's middle is opaque";
  // The program's own picture, not one the window manager made up for a window without one.
  const std::vector<uint32_t> expected = testing::IcoPixels(STRIPBAND_ICON_PATH, 48);
  ASSERT_EQ(expected.size(), 48u * 48u);
  int differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    differing += static_cast<uint32_t>(icon[2 + i]) != expected[i];
  }
  EXPECT_EQ(differing, 0) << "pixels unlike icon group 1's";
}

TEST_F(BandTest, ARightPressEndsItOnlyAfterAPause) {
  Open();
  StartBand();
  ASSERT_TRUE(MoveTo(960, kBandTop + 25));
  ASSERT_TRUE(desktop_.Ping(window_));
  auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(Click(3));
  ExpectEndsWithZero();
  auto lasted = std::chrono::steady_clock::now() - pressed;
  EXPECT_GE(lasted, std::chrono::milliseconds(200));
}

TEST_F(BandTest, KeysThatTypeNoCharacterLeaveItRunning) {
  Open({.keyboard_layout = "de"});
  StartBand();
  // Tab is taken by the band's accelerators; Alt with a letter is a system character; a dead
  // key only prepares the next one, which then types its accent.
  for (const char* keys : {"shift", "ctrl", "alt", "Tab", "shift+Tab", "F1", "F10", "Left", "Home",
                           "Page_Down", "Insert", "Delete", "alt+a", "dead_acute"}) {
    ASSERT_TRUE(Key(keys)) << keys;
    ExpectStillRunning(keys);
  }
  ASSERT_TRUE(Key("space"));
  ExpectEndsWithZero();
}

// --- The mouse -------------------------------------------------------------------------------

class BandCarry : public BandTest, public ::testing::WithParamInterface<WindowManager> {};

TEST_P(BandCarry, IsPickedUpCarriedWithinItsLimitsAndPutDown) {
  Open({.window_manager = GetParam()});
  StartBand();
  // Carries the pointer in steps that keep it over the band's client area (picked up 11 rows
  // below the top edge, with a 4-row border), waiting for the band to follow each one: to 11
  // rows above the pointer while it is carried and that keeps its top within rows 1 to 999.
  // NOTE: under a window manager a move shows only once the manager has made it, some time
  // after the band has asked for it; the next step must wait for that.
  bool carried = false;
  int expected = kBandTop;
  auto carry = [&](int from, int to) {
    int step = from < to ? 20 : -5;
    for (int y = from; y != to;) {
      y = std::abs(to - y) < std::abs(step) ? to : y + step;
      if (!MoveTo(104, y) || !desktop_.Ping(window_)) return false;
      if (carried && y - 11 > 0 && y - 11 < 1000) expected = y - 11;
      if (!band_->WaitForTop(expected)) {
        ADD_FAILURE() << "with the pointer at y " << y << " the band's top is at " << band_->Top()
                      << ", not " << expected;
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(MoveTo(104, 525) && Click(1));  // client (100, 10)
  ASSERT_TRUE(desktop_.Ping(window_));
  EXPECT_EQ(band_->Top(), kBandTop) << "moved by the press itself";
  carried = true;
  ASSERT_TRUE(carry(525, 300));
  EXPECT_EQ(band_->Top(), 289);
  ASSERT_TRUE(carry(300, 12));
  EXPECT_EQ(band_->Top(), 1);
  ASSERT_TRUE(carry(12, 5));
  EXPECT_EQ(band_->Top(), 1) << "the top edge went above row 1";
  ASSERT_TRUE(carry(5, 1010));
  EXPECT_EQ(band_->Top(), 999);
  ASSERT_TRUE(carry(1010, 1020));
  EXPECT_EQ(band_->Top(), 999) << "the top edge went below row 999";

  ASSERT_TRUE(Click(1));  // put down
  carried = false;
  ASSERT_TRUE(carry(1020, 1040));
  EXPECT_EQ(band_->Top(), 999) << "still carried after the second press";
  if (desktop_.CanCapture()) Save(desktop_.Capture(), "band-put-down-at-999-" + Under(GetParam()));
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandCarry,
                         ::testing::Values(WindowManager::kNone, WindowManager::kOpenbox,
                                           WindowManager::kI3, WindowManager::kMutter),
                         [](const auto& info) { return Under(info.param); });

// --- Monitors that change ---------------------------------------------------------------

// Under mutter with two monitors side by side (Xwayland's RandR outputs), the band's screen is
// the primary monitor, followed when another one becomes it or the primary is switched off:
// the band keeps its place from the screen's corner, and one that no longer fits is moved onto
// it, as Windows moves a window.
TEST_F(BandTest, FollowsThePrimaryMonitorWhenAnotherBecomesItOrItIsSwitchedOff) {
  Open({.window_manager = WindowManager::kMutter, .monitors = {"1920x1080", "1920x720"}});
  std::vector<XMonitor> monitors = desktop_.Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  std::sort(monitors.begin(), monitors.end(), [](auto& a, auto& b) { return a.x < b.x; });
  const XMonitor large = monitors[0], small = monitors[1];
  ASSERT_EQ(large.height, 1080);
  ASSERT_EQ(small.height, 720);
  ASSERT_TRUE(desktop_.MakePrimary(large));
  StartBand();

  auto shown_at = [&](const XMonitor& monitor, int top) {
    bool there = Eventually([&] {
      auto where = band_->Where();
      return where && where->x == monitor.x && where->y == monitor.y + top;
    });
    if (!there) {
      auto where = band_->Where();
      ADD_FAILURE() << "the band is at (" << (where ? where->x : -1) << ", "
                    << (where ? where->y : -1) << "), not at (" << monitor.x << ", "
                    << monitor.y + top << ")";
    }
    return there && desktop_.Ping(window_);
  };
  // 511 + 50 rows fit on 720.
  ASSERT_TRUE(desktop_.MakePrimary(small));
  ASSERT_TRUE(shown_at(small, kBandTop)) << "not moved onto the new primary";
  ASSERT_TRUE(desktop_.MakePrimary(large));
  ASSERT_TRUE(shown_at(large, kBandTop)) << "not moved back";

  // Carried to its lowest on the large screen and put down there, it does not fit on the
  // small one: it moves up until its bottom is the screen's, once the large one is switched
  // off and the small one, alone, is the primary at the root's corner.
  ASSERT_TRUE(MoveTo(104, kBandTop + 14) && Click(1));
  ASSERT_TRUE(desktop_.Ping(window_));
  for (int y = kBandTop + 14; y < 1010;) {
    y = std::min(y + 20, 1010);
    ASSERT_TRUE(MoveTo(104, y) && desktop_.Ping(window_));
    ASSERT_TRUE(band_->WaitForTop(std::min(y - 11, 999))) << "not carried to " << y;
  }
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(desktop_.KeepOnlyMonitor(1)) << "mutter did not switch the large monitor off";
  const XMonitor alone = desktop_.Monitors().at(0);
  ASSERT_EQ(alone.height, small.height);
  ASSERT_TRUE(shown_at(alone, small.height - kBandHeight)) << "not clamped onto the new primary";

  // There it is still carried and put down, and ends with 0.
  const int top = small.height - kBandHeight;
  ASSERT_TRUE(MoveTo(alone.x + 104, top + 14) && Click(1));
  ASSERT_TRUE(desktop_.Ping(window_));
  for (int y = top + 9; y >= top - 31; y -= 5) {
    ASSERT_TRUE(MoveTo(alone.x + 104, y) && desktop_.Ping(window_));
    ASSERT_TRUE(band_->WaitForTop(y - 11)) << "not carried to " << y - 11 << " on the new primary";
  }
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

// The band follows the pointer at the pace a hand moves it, whatever the desktop: each step
// waits only until the band has taken in the one before (it answers a ping after it), never
// for the window manager to have moved the band's window, nor for the screen to show it. It
// drops exactly where Win32 would: at a step that leaves the moved band's client area.
// NOTE: a step made before the band has taken in the one before races the band, on Win32 as
// here: each mouse message is hit-tested against wherever the window is by then.
class BandCarryAtHandSpeed : public BandTest,
                             public ::testing::WithParamInterface<WindowManager> {};

TEST_P(BandCarryAtHandSpeed, FollowsEveryStepWithoutWaitingForTheDesktopAndDropsOffItsClientArea) {
  Open({.window_manager = GetParam()});
  StartBand();
  auto step = [&](int y) { return MoveTo(104, y) && desktop_.Ping(window_); };
  auto reaches = [&](int top) {
    bool reached = band_->WaitForTop(top);
    EXPECT_TRUE(reached) << "the band's top is at " << band_->Top() << ", not " << top;
    return reached;
  };
  // Picked up at client y 15 (a 4-row border): it is carried 16 rows above the pointer, whose
  // client area then reaches 12 rows above it and 29 below.
  ASSERT_TRUE(MoveTo(104, 530) && Click(1) && desktop_.Ping(window_));
  for (int y = 525; y >= 305; y -= 5) ASSERT_TRUE(step(y));  // up 225 rows
  ASSERT_TRUE(reaches(289));
  for (int y = 315; y <= 525; y += 10) ASSERT_TRUE(step(y));  // down 220 rows
  ASSERT_TRUE(reaches(509));

  // Each way off the client area drops it, and it follows again from where the pointer comes
  // back over it. With its top at 509 the client area is rows 513 to 554: onto the bottom
  // border (555 to 558), then below the band; back at row 520, outside the client area the
  // band would have had if it had followed either step (from row 544 or 563 down). Then a step
  // up that leaves the client area (rows 508 to 549), and back at 540, outside the one it would
  // have had had it followed (rows 488 to 529).
  ASSERT_TRUE(step(556) && step(575) && step(520));
  ASSERT_TRUE(reaches(504));
  ASSERT_TRUE(step(500) && step(540));
  ASSERT_TRUE(reaches(524));

  // Put down, and picked up again at client y 2, after a move that leaves it where it is.
  ASSERT_TRUE(Click(1) && step(530));
  ASSERT_TRUE(Click(1) && step(535));
  EXPECT_TRUE(reaches(532));
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandCarryAtHandSpeed,
                         ::testing::Values(WindowManager::kNone, WindowManager::kOpenbox,
                                           WindowManager::kI3, WindowManager::kMutter),
                         [](const auto& info) { return Under(info.param); });

// The system keeps the band's picture: carried up, the band shows at its new place exactly
// the pixels it showed before, and the desktop shows again where it was.
TEST_F(BandTest, ItsPictureArrivesIntactWhereItIsCarried) {
  Open();
  StartBand();
  const Rgb white{255, 255, 255};
  const int kCorner = 1900;  // where the pointer waits, away from both places of the band
  ASSERT_TRUE(MoveTo(kCorner, 1060));
  Screen before;
  ASSERT_TRUE(Eventually([&] {
    before = desktop_.Capture();
    return !RowNotShownOver(before, white);
  })) << "the band never showed over white";

  // Each step waits until the band has taken in the one before: a step sent sooner races the
  // band, on Win32 as here (BandCarryAtHandSpeed).
  ASSERT_TRUE(MoveTo(104, 525) && Click(1));  // picked up at client (100, 10)
  for (int y = 520; y >= 300; y -= 5) ASSERT_TRUE(MoveTo(104, y) && desktop_.Ping(window_));
  ASSERT_EQ(band_->Top(), 289);
  ASSERT_TRUE(MoveTo(kCorner, 1060) && desktop_.Ping(window_));
  ASSERT_EQ(band_->Top(), 289) << "moved by the pointer leaving it";

  // The first pixel that differs, as "x, row: seen, not expected"; empty when none does.
  auto difference = [&](const Screen& after) -> std::string {
    if (after.width < kBandWidth) return "no screen";
    for (int row = 0; row < kBandHeight; ++row) {
      for (int x = 0; x < kBandWidth; ++x) {
        Rgb now = Rgb::Of(after.At(x, 289 + row));
        Rgb was = Rgb::Of(before.At(x, kBandTop + row));
        if (now != was) {
          return "band " + std::to_string(x) + ", " + std::to_string(row) + ": " + Describe(now) +
                 ", not " + Describe(was);
        }
        Rgb left = Rgb::Of(after.At(x, kBandTop + row));
        if (left != white) {
          return "old place " + std::to_string(x) + ", " + std::to_string(row) + ": " +
                 Describe(left);
        }
      }
    }
    return "";
  };
  Screen after;
  std::string differs;
  Eventually([&] {
    after = desktop_.Capture();
    differs = difference(after);
    return differs.empty();
  });
  Save(after, "band-carried-up");
  EXPECT_EQ(differs, "");
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

TEST_F(BandTest, APressOnTheBorderDoesNotPickItUp) {
  Open();
  StartBand();
  ASSERT_TRUE(MoveTo(960, kBandTop + 1) && Click(1));  // the top sizing border
  ASSERT_TRUE(MoveTo(960, kBandTop + 20) && MoveTo(960, kBandTop + 30));
  ASSERT_TRUE(desktop_.Ping(window_));
  auto where = band_->Where();
  ASSERT_TRUE(where);
  EXPECT_EQ(where->y, kBandTop);
  EXPECT_EQ(where->height, kBandHeight);
  // The button's release ended the border's resize loop, which would otherwise take the keys.
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

// --- Without a display -----------------------------------------------------------------------

TEST(BandWithoutDisplay, EndsWithExitCodeZeroAndSaysWhyInOneLine) {
  // A display that was there and is gone, and no display at all.
  std::string gone;
  {
    XDesktop desktop;
    ASSERT_EQ(desktop.Start({.compositor = false}), "");
    gone = desktop.name();
  }
  char pattern[] = "/tmp/stripband-e2e-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::string directory = pattern;
  for (const std::string& environment : {"DISPLAY=" + gone, std::string("DISPLAY=")}) {
    SCOPED_TRACE(environment);
    std::string err = directory + "/band.err";
    std::remove(err.c_str());
    Child band({STRIPBAND_BINARY}, {environment}, err);
    auto status = band.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    std::string said = testing::ReadText(err);
    EXPECT_EQ(CountLines(said), 1) << said;
    EXPECT_NE(said.find("cannot open display"), std::string::npos) << said;
  }
  std::filesystem::remove_all(directory);
}

TEST_F(BandTest, EndsWithExitCodeZeroWhenTheDisplayGoes) {
  Open({.compositor = false});
  StartBand();
  desktop_.Stop();
  auto status = band_->process().WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  std::string said = band_->Stderr();
  EXPECT_EQ(CountLines(said), 1) << said;
  EXPECT_NE(said.find("lost the connection"), std::string::npos) << said;
}

}  // namespace
}  // namespace stripband::e2e
