// The real program on a real X desktop: what only X11 has. Its window's properties and place as
// the X server and a window manager have them, its icon, close requests from other clients, and
// monitors that change. What a user sees and does on every desktop is in tests/scenarios.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"
#include "tests/scenarios/desktops.h"
#include "tests/support/ico_image.h"

// NOTE: after everything else: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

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
  XDesktop& desktop() { return desktop_; }
  XWindow window() const { return window_; }

 protected:
  void Open(const DesktopOptions& options = {}) {
    std::string error = desktop_.Start(options);
    ASSERT_EQ(error, "") << "the desktop could not start";
  }

  // Starts the band and waits until it is on the screen.
  void StartBand(const std::vector<std::string>& environment = {}) {
    band_ = std::make_unique<Band>(desktop_, environment);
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

TEST_P(BandPlacement, LiesAcrossTheMiddleOfTheScreenInNoFrameButTheManagersAboveOtherWindows) {
  const WindowManager window_manager = GetParam();
  Open({.window_manager = window_manager});
  StartBand();
  // awesome frames every window, whatever it asks, and says so; the others draw no frame
  // around the band, which asks for none.
  const FrameExtents frame = desktop_.FrameOf(window_);
  if (window_manager == WindowManager::kAwesome) {
    EXPECT_GT(frame.top, 0) << "awesome drew no title bar";
  } else {
    EXPECT_EQ(frame.left + frame.right + frame.top + frame.bottom, 0);
  }
  auto where = band_->Where();
  ASSERT_TRUE(where);
  EXPECT_EQ(where->x, frame.left);
  EXPECT_EQ(where->y, kBandTop + frame.top);
  EXPECT_EQ(where->width, kBandWidth);
  EXPECT_EQ(where->height, kBandHeight);
  // What holds the band on the desktop (a manager's frame, or the band's own window) is the
  // band, at its place and of its size, with the frame the manager says it drew and no more
  // (awesome draws the frame's outer edge as the X border of its window).
  auto outer = desktop_.Geometry(desktop_.TopLevel(window_));
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->x - outer->border, 0);
  EXPECT_EQ(outer->y - outer->border, kBandTop);
  EXPECT_EQ(outer->width + 2 * outer->border, frame.left + kBandWidth + frame.right);
  EXPECT_EQ(outer->height + 2 * outer->border, frame.top + kBandHeight + frame.bottom);
  if (window_manager == WindowManager::kOpenbox || window_manager == WindowManager::kMutter ||
      window_manager == WindowManager::kAwesome) {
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
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandPlacement,
                         ::testing::ValuesIn(scenarios::X11WindowManagers()),
                         [](const auto& info) { return Under(info.param); });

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

// A close request from another client: WM_DELETE_WINDOW, as a window manager or a taskbar sends
// it, and _NET_CLOSE_WINDOW to the root, as a pager sends it.
struct CloseRequest {
  const char* name;
  void (XDesktop::*send)(XWindow);
};
void PrintTo(const CloseRequest& c, std::ostream* out) { *out << c.name; }

class BandCloseRequest
    : public BandTest,
      public ::testing::WithParamInterface<std::tuple<WindowManager, CloseRequest>> {};

TEST_P(BandCloseRequest, EndsItWithExitCodeZero) {
  const auto& [window_manager, request] = GetParam();
  Open({.window_manager = window_manager});
  StartBand();
  (desktop_.*request.send)(window_);
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, BandCloseRequest,
    ::testing::Combine(::testing::ValuesIn(scenarios::X11WindowManagers()),
                       ::testing::Values(CloseRequest{"DeleteWindow", &XDesktop::SendDeleteWindow},
                                         CloseRequest{"FromAPager", &XDesktop::RequestClose})),
    [](const auto& info) {
      return Under(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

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

// --- The pointer -----------------------------------------------------------------------------

// The pointer the server shows now: its size, hot spot and pixels.
struct Sprite {
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const Sprite&) const = default;
};

std::optional<Sprite> ShownSprite(Display* x) {
  XFixesCursorImage* image = XFixesGetCursorImage(x);
  if (!image) return std::nullopt;
  Sprite sprite{
      image->width, image->height, image->xhot, image->yhot,
      std::vector<unsigned long>(image->pixels, image->pixels + image->width * image->height)};
  XFree(image);
  return sprite;
}

struct ArrowSettings {
  const char* name;
  std::vector<std::string> environment;
};
void PrintTo(const ArrowSettings& c, std::ostream* out) { *out << c.name; }

class BandArrow : public BandTest, public ::testing::WithParamInterface<ArrowSettings> {};

TEST_P(BandArrow, IsTheArrowXlibMakesForTheSameSettings) {
  // Over the band the pointer is the class's arrow, as Xlib makes it for a client with the same
  // settings: the cursor theme's arrow at the size they name, or what stands in for it.
  const ArrowSettings& settings = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(StartBand(settings.environment));

  // Xlib's arrow on a window of the test's own, from a connection with the same settings.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const std::string& entry : settings.environment) {
    const std::string name = entry.substr(0, entry.find('='));
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
  }
  // NOTE: libXcursor reads them when the display's first cursor is made.
  Display* x = XOpenDisplay(desktop_.name().c_str());
  ASSERT_NE(x, nullptr);
  int event_base = 0, error_base = 0;
  ASSERT_TRUE(XFixesQueryExtension(x, &event_base, &error_base));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.cursor = XCreateFontCursor(x, XC_left_ptr);
  Window reference =
      XCreateWindow(x, DefaultRootWindow(x), 0, 0, 200, 200, 0, CopyFromParent, InputOnly,
                    CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
  XMapRaised(x, reference);
  XSync(x, False);
  for (const auto& [name, old] : saved) {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }

  std::optional<Sprite> xlib, band;
  ASSERT_TRUE(MoveTo(100, 100));
  EXPECT_TRUE(Eventually([&] { return (xlib = ShownSprite(x)) && xlib->width > 0; }));
  ASSERT_TRUE(MoveTo(960, kBandTop + 25) && desktop_.Ping(window_));
  EXPECT_TRUE(Eventually([&] { return (band = ShownSprite(x)) == xlib; }))
      << "Xlib's arrow is " << (xlib ? xlib->width : 0) << " × " << (xlib ? xlib->height : 0)
      << ", the band's " << (band ? band->width : 0) << " × " << (band ? band->height : 0);
  XCloseDisplay(x);
  ASSERT_TRUE(Key("a"));
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Settings, BandArrow,
                         ::testing::Values(ArrowSettings{"TheDesktops", {}},
                                           ArrowSettings{"ALargerSize", {"XCURSOR_SIZE=48"}},
                                           ArrowSettings{"AThemeThatIsNotThere",
                                                         {"XCURSOR_THEME=no-such-theme"}}),
                         [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace stripband::e2e
