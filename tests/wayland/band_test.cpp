// The real program on real Wayland desktops (sway and KWin, no X server): what a user sees and
// what ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {
namespace {

using testing::kComposedRows;

constexpr Rgb kWhite{255, 255, 255};

constexpr DesktopKind kDesktops[] = {DesktopKind::kSway, DesktopKind::kKwin};

class BandOnDesktop : public ::testing::Test {
 protected:
  void Open(DesktopKind kind, uint32_t background = 0xFFFFFF) {
    desktop_ = MakeDesktop(kind);
    ASSERT_EQ(desktop_->Start(background), "") << "the desktop could not start";
    background_ = Rgb::Of(background);
  }

  // Starts the band and waits until it is on the screen where it starts.
  void StartBand() {
    band_ = std::make_unique<Band>(*desktop_);
    ASSERT_TRUE(band_->WaitShownAt(kBandTop, background_))
        << "the band never appeared at row " << kBandTop << "; stderr: " << band_->Stderr();
  }

  void Save(const ScreenImage& screen, const std::string& name) {
    std::string path =
        std::string(STRIPBAND_E2E_SCREENS) + "/" + desktop_->name() + "-" + name + ".png";
    EXPECT_TRUE(screen.SavePng(path)) << path;
  }

  std::optional<int> Top() { return BandTop(*desktop_, background_); }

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
  Rgb background_;
  std::unique_ptr<Band> band_;
};

// --- Where the band is, and what it shows -------------------------------------------------

struct Background {
  const char* name;
  uint32_t colour;
};

class BandPicture : public BandOnDesktop,
                    public ::testing::WithParamInterface<std::tuple<DesktopKind, Background>> {};

TEST_P(BandPicture, LiesAcrossTheMiddleOfTheScreenTintingItRowByRow) {
  const auto& [kind, background] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(kind, background.colour));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ScreenImage screen = desktop_->Capture();
  Save(screen, std::string("band-over-") + background.name);
  for (const testing::ComposedRow& row : kComposedRows) {
    Rgb seen = MostFrequent(screen, kBandTop + row.row);
    Rgb expected = ShownOver(row, background_);
    EXPECT_TRUE(Near(seen, expected, 1)) << "row " << row.row << " shows " << Describe(seen)
                                         << ", expected about " << Describe(expected);
  }
  // The whole width from the left edge, and nothing around it.
  const Rgb row20 = ShownOver(kComposedRows[20], background_);
  EXPECT_TRUE(Near(Rgb::Of(screen.At(0, kBandTop + 20)), row20, 1))
      << Describe(Rgb::Of(screen.At(0, kBandTop + 20)));
  EXPECT_TRUE(Near(Rgb::Of(screen.At(kBandWidth - 1, kBandTop + 20)), row20, 1));
  EXPECT_EQ(MostFrequent(screen, kBandTop - 1), background_);
  EXPECT_EQ(MostFrequent(screen, kBandTop + kBandHeight), background_);
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandPicture,
                         ::testing::Combine(::testing::ValuesIn(kDesktops),
                                            ::testing::Values(Background{"white", 0xFFFFFF},
                                                              Background{"black", 0x000000})),
                         [](const auto& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

class BandOn : public BandOnDesktop, public ::testing::WithParamInterface<DesktopKind> {};

INSTANTIATE_TEST_SUITE_P(Desktops, BandOn, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST_P(BandOn, StaysAboveANativeWindowOpenedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  // The window covers the whole output (sway tiles it, KWin maximises it); the band's rows
  // still tint its red.
  desktop_->OpenWindow(0xFF0000);
  const Rgb red{255, 0, 0};
  const Rgb row20 = ShownOver(kComposedRows[20], red);
  // Rows, not pixels: a terminal's text and the pointer leave most of each row alone.
  ScreenImage screen;
  bool tinted = Eventually([&] {
    screen = desktop_->Capture();
    return screen.width > 0 && MostFrequent(screen, 800) == red &&
           Near(MostFrequent(screen, kBandTop + 20), row20, 1);
  });
  Save(screen, "band-above-window");
  EXPECT_TRUE(tinted) << "beneath the band " << Describe(MostFrequent(screen, 800))
                      << ", band row 20 shows " << Describe(MostFrequent(screen, kBandTop + 20))
                      << ", expected " << Describe(row20);
}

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

TEST_P(BandOn, IsPickedUpCarriedWithinItsLimitsAndPutDown) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  // Carries the pointer in steps that keep it over the band (picked up 11 rows below its top
  // edge), waiting for the band to handle each one: where the band moves, until the screen
  // shows it there, so that the compositor has it there before the next step.
  auto carry = [&](int from, int to) {
    int step = from < to ? 20 : -5;
    int top = Top().value_or(-1);
    for (int y = from; y != to;) {
      y = std::abs(to - y) < std::abs(step) ? to : y + step;
      int follows = std::clamp(y - 11, 1, 999);
      bool handled = follows == top
                         ? MoveAndSettle(104, y)
                         : desktop_->MoveTo(104, y) && band_->WaitShownAt(follows, kWhite);
      top = follows;
      if (!handled) {
        ADD_FAILURE() << "the band did not follow the move to row " << y << "; its top is at "
                      << Top().value_or(-1);
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(MoveAndSettle(104, 525));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  EXPECT_EQ(Top(), kBandTop) << "moved by the press itself";
  ASSERT_TRUE(carry(525, 300));
  EXPECT_EQ(Top(), 289);
  ASSERT_TRUE(carry(300, 12));
  EXPECT_EQ(Top(), 1);
  ASSERT_TRUE(carry(12, 5));
  EXPECT_EQ(Top(), 1) << "the top edge went above row 1";
  ASSERT_TRUE(carry(5, 1010));
  EXPECT_EQ(Top(), 999);
  ASSERT_TRUE(carry(1010, 1020));
  EXPECT_EQ(Top(), 999) << "the top edge went below row 999";

  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));  // put down
  ASSERT_TRUE(carry(1020, 1040));
  ScreenImage screen = desktop_->Capture();
  Save(screen, "band-put-down-at-999");
  EXPECT_EQ(BandTop(screen, background_), 999) << "still carried after the second press";
  ASSERT_TRUE(desktop_->Type({"a"}));
  band_->ExpectEndsWithZero();
}

TEST_P(BandOn, HandsTheCompositorNoSurfaceLargerThanItsWindow) {
  // The compositor draws every surface of the band on every frame, clear or not: a surface
  // larger than the window costs it those pixels for as long as the band is shown. The protocol
  // log shows each size the compositor gave the band's layer surface and each picture the band
  // handed over, from the start through a carry.
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  band_ = std::make_unique<Band>(*desktop_, std::vector<std::string>{"WAYLAND_DEBUG=client"});
  ASSERT_TRUE(band_->WaitShownAt(kBandTop, background_));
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

TEST_P(BandOn, FollowsAChainedCarryWithoutWaitingForTheScreen) {
  // A 225-row carry in 5-row steps, each sent once the band has handled the one before: the
  // compositor hit-tests each step against the place the band last committed, whether or not
  // it has drawn the band there yet.
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(MoveAndSettle(104, 525));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  for (int y = 520; y >= 300; y -= 5) {
    ASSERT_TRUE(MoveAndSettle(104, y)) << "the band did not handle the move to row " << y;
  }
  EXPECT_TRUE(band_->WaitShownAt(289, kWhite)) << "the band's top is at " << Top().value_or(-1);
  ASSERT_TRUE(desktop_->Type({"a"}));
  band_->ExpectEndsWithZero();
}

TEST_P(BandOn, FollowsMovesThatComeFasterThanItMoves) {
  // Pointer positions reach the band relative to where the compositor has it, which lags
  // behind where the band has just put itself. Bursts of moves sent without waiting for the
  // band, small enough to keep the pointer over its client area however far it lags.
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(MoveAndSettle(104, 525));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  ASSERT_TRUE(desktop_->MoveTo(104, 520));
  ASSERT_TRUE(band_->WaitShownAt(509, kWhite));
  struct Burst {
    int step, count;
  };
  int y = 520;
  for (Burst burst : {Burst{-1, 6}, Burst{5, 6}, Burst{-1, 6}, Burst{5, 6}}) {
    for (int i = 0; i < burst.count; ++i) ASSERT_TRUE(desktop_->MoveTo(104, y += burst.step));
    EXPECT_TRUE(band_->WaitShownAt(y - 11, kWhite))
        << "the pointer is at row " << y << ", the band's top at " << Top().value_or(-1);
  }
  ASSERT_TRUE(desktop_->Type({"a"}));
  band_->ExpectEndsWithZero();
}

struct Step {
  const char* what;
  int first, then;  // the pointer's rows after the press at row 525
  int top;          // where the band's top is then
};
inline void PrintTo(const Step& step, std::ostream* out) { *out << step.what; }

class BandStep : public BandOnDesktop,
                 public ::testing::WithParamInterface<std::tuple<DesktopKind, Step>> {};

TEST_P(BandStep, FollowsOnlyWhileEachStepLandsOnTheClientAreaItLastMovedTo) {
  // Picked up on the client area's row 10 (the window's row 14), the band puts its top 11 rows
  // above the pointer, and its client area 4 rows below its top. Neither step waits for the
  // screen: each is hit-tested against the place the band last moved to, drawn or not.
  const auto& [kind, step] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(kind));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(MoveAndSettle(104, 525));
  ASSERT_TRUE(ClickAndSettle(PointerButton::kLeft));
  ASSERT_TRUE(MoveAndSettle(104, step.first));
  ASSERT_TRUE(MoveAndSettle(104, step.then));
  EXPECT_TRUE(band_->WaitShownAt(step.top, kWhite))
      << "the band's top is at " << Top().value_or(-1);
  EXPECT_EQ(Top(), step.top) << "moved on after it was shown at row " << step.top;
  ASSERT_TRUE(desktop_->Type({"a"}));
  band_->ExpectEndsWithZero();
}

constexpr Step kSteps[] = {
    // At row 520 its top is at 509, its client area from row 513.
    {"OntoTheClientAreasTopRow", 520, 513, 502},
    {"OntoTheSizingBorderAboveIt", 520, 512, 509},
    {"AboveTheBand", 520, 500, 509},
    // At row 545 its top is at 534: row 575 is on it only where it is now.
    {"OntoItsNewPlaceBelowItsOldOne", 545, 575, 564},
    // At row 530 its top is at 519, its client area from 523: row 521 is on the client area it
    // left, and on the border where it is now.
    {"OntoTheBorderOfItsNewPlaceWithinItsOldClientArea", 530, 521, 519},
};

INSTANTIATE_TEST_SUITE_P(Steps, BandStep,
                         ::testing::Combine(::testing::ValuesIn(kDesktops),
                                            ::testing::ValuesIn(kSteps)),
                         [](const auto& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).what;
                         });

// --- Endings ---------------------------------------------------------------------------------

struct Ending {
  const char* name;
  bool (*act)(Desktop&);
};

class BandEnding : public BandOnDesktop,
                   public ::testing::WithParamInterface<std::tuple<DesktopKind, Ending>> {};

TEST_P(BandEnding, EndsWithExitCodeZero) {
  const auto& [kind, ending] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(kind));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(ending.act(*desktop_));
  band_->ExpectEndsWithZero();
}

constexpr Ending kEndings[] = {
    {"Letter", [](Desktop& d) { return d.Type({"a"}); }},
    {"CapitalLetter", [](Desktop& d) { return d.Type({"shift+q"}); }},
    {"Escape", [](Desktop& d) { return d.Type({"Escape"}); }},
    {"ControlLetter", [](Desktop& d) { return d.Type({"ctrl+b"}); }},
    {"DeadKeyThenLetter",
     [](Desktop& d) {
       return d.Type({"dead_acute", "e"});
     }},
    {"RightPress",
     [](Desktop& d) { return d.MoveTo(960, kBandTop + 25) && d.Click(PointerButton::kRight); }},
};

INSTANTIATE_TEST_SUITE_P(Endings, BandEnding,
                         ::testing::Combine(::testing::ValuesIn(kDesktops),
                                            ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST_P(BandOn, ARightPressEndsItOnlyAfterAPause) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(MoveAndSettle(960, kBandTop + 25));
  auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(desktop_->Click(PointerButton::kRight));
  band_->ExpectEndsWithZero();
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(200));
}

TEST_P(BandOn, EndsWithExitCodeZeroWhenTheCompositorGoes) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  desktop_->KillCompositor();
  auto status = band_->process().WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  std::string said = band_->Stderr();
  EXPECT_EQ(CountLines(said), 1) << said;
  EXPECT_NE(said.find("lost the connection"), std::string::npos) << said;
}

}  // namespace
}  // namespace stripband::wayland_e2e
