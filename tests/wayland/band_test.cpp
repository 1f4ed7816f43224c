// The real program on real Wayland desktops (sway and KWin, no X server): what only Wayland
// has. The keyboard that a layer surface holds and gives up, and the surfaces the compositor is
// given. What a user sees and does on every desktop is in tests/scenarios.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <regex>
#include <sstream>

#include "tests/scenarios/desktops.h"
#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {
namespace {

constexpr Rgb kWhite{255, 255, 255};

class BandOnDesktop : public ::testing::Test {
 protected:
  void Open(DesktopKind kind) {
    desktop_ = MakeDesktop(kind);
    ASSERT_EQ(desktop_->Start(0xFFFFFF), "") << "the desktop could not start";
  }

  // Starts the band, with `environment` added to the desktop's, and waits until it is on the
  // screen where it starts.
  void StartBand(std::vector<std::string> environment = {}) {
    band_ = std::make_unique<Band>(*desktop_, std::move(environment));
    ASSERT_TRUE(band_->WaitShownAt(kBandTop, kWhite))
        << "the band never appeared at row " << kBandTop << "; stderr: " << band_->Stderr();
  }

  // Moves the pointer and waits until the band has handled the move.
  bool MoveAndSettle(int x, int y) {
    ProcessState before = ReadProcessState(band_->pid());
    return desktop_->MoveTo(x, y) && WokeAndWaits(*desktop_, band_->pid(), before);
  }
  bool ClickAndSettle(PointerButton button) {
    ProcessState before = ReadProcessState(band_->pid());
    return desktop_->Click(button) && WokeAndWaits(*desktop_, band_->pid(), before);
  }

  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Band> band_;
};

class BandOn : public BandOnDesktop, public ::testing::WithParamInterface<DesktopKind> {};

INSTANTIATE_TEST_SUITE_P(Desktops, BandOn, ::testing::ValuesIn(scenarios::WaylandDesktopKinds()),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// --- The keyboard ----------------------------------------------------------------------------

TEST_P(BandOn, LeavesTheKeyboardToAWindowPressedAndTakesItBackWhenPressed) {
  // The band holds the keyboard as it appears, but not against the user: keys typed into a
  // window pressed after a press on the band go there, and a press on the band brings them back
  // to it. On sway 1.7, which gives the keyboard straight back to a band that takes it on
  // demand, and on KWin, whose layer shell has no keyboard on demand (version 3).
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  desktop_->OpenWindow(0xFF0000);
  const Rgb red{255, 0, 0};
  ASSERT_TRUE(Eventually([&] {
    ScreenImage screen = desktop_->Capture({0, 800, kScreenWidth, 1});
    return screen.width > 0 && MostFrequent(screen, 0) == red;
  })) << "the window never showed";
  // Picked up and put down: the band has the keyboard.
  ASSERT_TRUE(MoveAndSettle(960, kBandTop + 25));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  ASSERT_TRUE(desktop_->MoveTo(960, 800));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft)) << "the band never lost the keyboard";
  ASSERT_TRUE(desktop_->Type({"a"}));
  // Handled after the key: had the key come to the band, it would have ended.
  ASSERT_TRUE(MoveAndSettle(960, kBandTop + 25))
      << "the band did not handle the move; running: " << band_->process().Running();
  ASSERT_TRUE(band_->process().Running()) << "a key typed into the window ended the band";
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  ASSERT_TRUE(desktop_->Type({"a"}));
  band_->ExpectEndsWithZero();
}

// --- The mouse -------------------------------------------------------------------------------

TEST_P(BandOn, HandsTheCompositorNoSurfaceLargerThanItsWindow) {
  // The compositor draws every surface of the band on every frame, clear or not: a surface
  // larger than the window costs it those pixels for as long as the band is shown. The protocol
  // log shows each size the compositor gave the band's layer surface and each picture the band
  // handed over, from the start through a carry.
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  band_ = std::make_unique<Band>(*desktop_, std::vector<std::string>{"WAYLAND_DEBUG=client"});
  ASSERT_TRUE(band_->WaitShownAt(kBandTop, kWhite));
  // NOTE: the log's writes keep the band from waiting with nothing to do, as the settled
  // moves expect: each step waits for the screen instead.
  ASSERT_TRUE(desktop_->MoveTo(104, 525) && desktop_->Click(PointerButton::kLeft));
  for (int y = 520; y >= 480; y -= 5) {
    ASSERT_TRUE(desktop_->MoveTo(104, y) && band_->WaitShownAt(y - 11, kWhite))
        << "the band did not follow the carry to row " << y;
  }
  ASSERT_TRUE(desktop_->Type({"a"}));
  auto status = band_->process().WaitForExit();
  ASSERT_TRUE(status && status->exited && status->code == 0);

  const std::regex configure(R"(zwlr_layer_surface_v1@\d+\.configure\(\d+, (\d+), (\d+)\))");
  const std::regex buffer(R"(create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),)");
  const long window = static_cast<long>(kBandWidth) * kBandHeight;
  int configures = 0, buffers = 0;
  std::istringstream log(band_->Stderr());
  for (std::string line; std::getline(log, line);) {
    std::smatch match;
    const bool sized = std::regex_search(line, match, configure);
    if (!sized && !std::regex_search(line, match, buffer)) continue;
    ++(sized ? configures : buffers);
    const long area = std::stol(match[1]) * std::stol(match[2]);
    EXPECT_LE(area, window) << line;
  }
  EXPECT_GE(configures, 1) << "no layer surface was configured";
  EXPECT_GE(buffers, 1) << "no picture was handed over";
  EXPECT_EQ(band_->Stderr().find(".set_destination("), std::string::npos)
      << "a surface was stretched beyond its picture";
}

// --- Start-up -------------------------------------------------------------------------------

TEST_P(BandOn, AsksForItsInputOnlyOnceItsFirstPictureIsShown) {
  // The pointer and the keyboard are asked for after the commit that first shows the band's
  // picture, however late the compositor's configure comes: KWin makes a keymap as it takes the
  // keyboard's request and would take the picture only after that. The band must still get
  // both.
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand({"WAYLAND_DEBUG=client"}));
  // NOTE: the log's writes keep the band from waiting with nothing to do: each step waits for
  // the screen instead.
  ASSERT_TRUE(desktop_->MoveTo(104, 525) && desktop_->Click(PointerButton::kLeft));
  ASSERT_TRUE(desktop_->MoveTo(104, 520));
  EXPECT_TRUE(band_->WaitShownAt(520 - 11, kWhite)) << "the pointer was not heard";
  ASSERT_TRUE(desktop_->Type({"a"}));
  auto status = band_->process().WaitForExit();
  ASSERT_TRUE(status && status->exited && status->code == 0) << "the keyboard was not heard";

  // The client's log: requests as "[time]  -> object@id.request(...)", events without the arrow.
  const std::regex buffer(R"(create_buffer\(new id wl_buffer@(\d+), \d+, (\d+), (\d+),)");
  const std::regex attach(R"(-> wl_surface@(\d+)\.attach\(wl_buffer@(\d+),)");
  const std::regex subsurface(
      R"(get_subsurface\(new id wl_subsurface@\d+, wl_surface@(\d+), wl_surface@(\d+)\))");
  const std::regex commit(R"(-> wl_surface@(\d+)\.commit\(\))");
  std::set<std::string> window_buffers;
  std::map<std::string, std::string> parent;  // subsurface → the surface it is placed on
  std::string root;                           // the surface whose commit shows the picture
  std::optional<size_t> attached, shown, pointer, keyboard;
  std::vector<std::string> lines;
  std::istringstream log(band_->Stderr());
  for (std::string line; std::getline(log, line);) {
    std::smatch match;
    const size_t at = lines.size();
    lines.push_back(line);
    if (std::regex_search(line, match, buffer) && std::stoi(match[2]) == kBandWidth &&
        std::stoi(match[3]) == kBandHeight) {
      window_buffers.insert(match[1]);
    } else if (std::regex_search(line, match, subsurface)) {
      parent[match[1]] = match[2];
    } else if (!attached && std::regex_search(line, match, attach) &&
               window_buffers.contains(match[2]) && parent.contains(match[1])) {
      attached = at;
      root = parent[match[1]];
    } else if (attached && !shown && std::regex_search(line, match, commit) && match[1] == root) {
      shown = at;
    } else if (line.find(".get_pointer(") != std::string::npos && !pointer) {
      pointer = at;
    } else if (line.find(".get_keyboard(") != std::string::npos && !keyboard) {
      keyboard = at;
    }
  }
  ASSERT_TRUE(attached && shown) << "no picture of the window's size was shown";
  ASSERT_TRUE(pointer && keyboard) << "the band never asked for its pointer and keyboard";
  EXPECT_GT(*pointer, *shown) << lines[*pointer];
  EXPECT_GT(*keyboard, *shown) << lines[*keyboard];
}

// --- Libraries opened when first needed -----------------------------------------------------

// xkbcommon is opened at the first key and wayland-cursor at the first cursor: a broken copy of
// either is said once on standard error and leaves the band otherwise whole. Without its
// keyboard a typed key does nothing and a right press still ends it; without its cursor it is
// still carried.
struct BrokenLibrary {
  const char* name;
  const char* soname;
  const char* said;  // the one line on standard error
};
void PrintTo(const BrokenLibrary& c, std::ostream* out) { *out << c.name; }

class BandWithBrokenLibrary
    : public BandOnDesktop,
      public ::testing::WithParamInterface<std::tuple<DesktopKind, BrokenLibrary>> {};

TEST_P(BandWithBrokenLibrary, SaysSoOnceAndTheBandIsStillCarriedAndEnded) {
  const auto& [kind, library] = GetParam();
  char folder[] = "/tmp/stripband-libraries-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::filesystem::copy_file(STRIPBAND_LIBRARY_WITHOUT_FUNCTIONS,
                             std::filesystem::path(folder) / library.soname);
  ASSERT_NO_FATAL_FAILURE(Open(kind));
  ASSERT_NO_FATAL_FAILURE(StartBand({std::string("LD_LIBRARY_PATH=") + folder}));

  ASSERT_TRUE(MoveAndSettle(104, 525));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  for (int y = 520; y >= 500; y -= 5) ASSERT_TRUE(MoveAndSettle(104, y));
  EXPECT_TRUE(band_->WaitShownAt(489, kWhite)) << "not carried";
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  if (std::string(library.soname) == "libxkbcommon.so.0") {
    ProcessState before = ReadProcessState(band_->pid());
    ASSERT_TRUE(desktop_->Type({"b"}) && WokeAndWaits(*desktop_, band_->pid(), before));
    ASSERT_TRUE(band_->process().Running()) << "a key ended a band without its keyboard";
    ASSERT_TRUE(desktop_->MoveTo(960, 489 + 25) && desktop_->Click(PointerButton::kRight));
  } else {
    ASSERT_TRUE(desktop_->Type({"b"}));
  }
  auto status = band_->process().WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(band_->Stderr(), std::string("stripband: ") + library.said + "\n");
  std::filesystem::remove_all(folder);
}

constexpr BrokenLibrary kBrokenLibraries[] = {
    {"Xkbcommon", "libxkbcommon.so.0", "no keyboard: libxkbcommon.so.0 has no xkb_context_new"},
    {"WaylandCursor", "libwayland-cursor.so.0",
     "no cursor: libwayland-cursor.so.0 has no wl_cursor_image_get_buffer"},
};

INSTANTIATE_TEST_SUITE_P(Desktops, BandWithBrokenLibrary,
                         ::testing::Combine(::testing::ValuesIn(scenarios::WaylandDesktopKinds()),
                                            ::testing::ValuesIn(kBrokenLibraries)),
                         [](const auto& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace stripband::wayland_e2e
