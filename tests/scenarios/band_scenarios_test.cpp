// What a user sees and does with the real program, on every desktop of desktops.cpp: where the
// band shows, how it is carried, and what ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <tuple>

#include "tests/scenarios/desktops.h"
#include "tests/scenarios/scenario_desktop.h"
#include "tests/support/band_on_screen.h"
#include "tests/support/composed_rows.h"
#include "tests/support/file_bytes.h"

namespace stripband::scenarios {
namespace {

using testing::CellNotShownOver;
using testing::CountLines;
using testing::Describe;
using testing::kBandHeight;
using testing::kBandTop;
using testing::kBandWidth;
using testing::kComposedRows;
using testing::MostFrequent;
using testing::Near;
using testing::PixelNeitherBandNorBeneath;
using testing::RowNotShownOver;
using testing::ShownOver;

constexpr Rgb kWhite{255, 255, 255};
constexpr Button kLeft = Button::kLeft;
constexpr Button kRight = Button::kRight;

class BandScenario : public ::testing::Test {
 protected:
  void Open(const DesktopRow& row, const Look& look = {}) {
    name_ = row.name;
    desktop_ = row.make();
    ASSERT_EQ(desktop_->Start(look), "") << "the desktop could not start";
  }
  void StartBand() { ASSERT_EQ(desktop_->StartBand(), ""); }
  ScenarioDesktop& desktop() { return *desktop_; }

  std::string Top() {
    auto top = desktop_->Top();
    return top ? std::to_string(*top) : "nowhere to be seen";
  }

  void Save(const ScreenImage& screen, const std::string& name) {
    std::string path = std::string(STRIPBAND_E2E_SCREENS) + "/" + name_ + "-" + name + ".png";
    EXPECT_TRUE(screen.SavePng(path)) << path;
  }

  // Waits for the process to end, and expects what every ending gives.
  void ExpectEndsWithZero() { desktop_->ExpectBandEndsWithZero(); }

  std::string name_;
  std::unique_ptr<ScenarioDesktop> desktop_;
};

std::string RowName(const ::testing::TestParamInfo<DesktopRow>& info) { return info.param.name; }
template <typename Case>
std::string RowAndCaseName(const ::testing::TestParamInfo<std::tuple<DesktopRow, Case>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class OnEveryDesktop : public BandScenario, public ::testing::WithParamInterface<DesktopRow> {};
INSTANTIATE_TEST_SUITE_P(Desktops, OnEveryDesktop, ::testing::ValuesIn(Desktops()), RowName);

class OnTheScreen : public BandScenario, public ::testing::WithParamInterface<DesktopRow> {};
INSTANTIATE_TEST_SUITE_P(Desktops, OnTheScreen, ::testing::ValuesIn(DesktopsThatShowTheScreen()),
                         RowName);

// --- Where the band is, and what it shows -------------------------------------------------

struct Background {
  const char* name;
  uint32_t colour;
};
void PrintTo(const Background& c, std::ostream* out) { *out << c.name; }

class BandPicture : public BandScenario,
                    public ::testing::WithParamInterface<std::tuple<DesktopRow, Background>> {};

TEST_P(BandPicture, LiesAcrossTheMiddleOfTheScreenTintingItRowByRow) {
  const auto& [row, background] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(row, {.background = background.colour}));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  const Rgb q = Rgb::Of(background.colour);
  if (desktop().Showing() == testing::Showing::kSeeThrough) {
    // Without a compositor: the desktop through part of the band, unchanged, and the band's own
    // colours on the rest, mixing over each cell to the colour a compositor would blend. The
    // server draws the pointer into the screen: it waits away from the band.
    ASSERT_TRUE(desktop().MoveTo(1900, 1060));
    ScreenImage screen;
    const bool shown = Eventually([&] {
      screen = desktop().Capture();
      return !RowNotShownOver(screen, q, testing::Showing::kSeeThrough).has_value();
    });
    Save(screen, std::string("band-over-") + background.name);
    EXPECT_TRUE(shown) << CellNotShownOver(screen, q);
    EXPECT_EQ(PixelNeitherBandNorBeneath(screen, q), "");
    return;
  }
  // Where the band's own pixels start: inside its frame, where the desktop draws one.
  const Frame frame = desktop().BandFrame();
  const int left = frame.left, top = kBandTop + frame.top;
  // The compositor may still be catching up with the band's arrival.
  ScreenImage screen;
  Eventually([&] {
    screen = desktop().Capture();
    return screen.width > 0 && Near(MostFrequent(screen, top), ShownOver(kComposedRows[0], q), 1);
  });
  Save(screen, std::string("band-over-") + background.name);
  for (const testing::ComposedRow& composed : kComposedRows) {
    Rgb seen = MostFrequent(screen, top + composed.row);
    Rgb expected = ShownOver(composed, q);
    EXPECT_TRUE(Near(seen, expected, 1)) << "row " << composed.row << " shows " << Describe(seen)
                                         << ", expected about " << Describe(expected);
  }
  // The whole width from its left edge to the screen's right one, and nothing around it but
  // the desktop's frame.
  const Rgb row20 = ShownOver(kComposedRows[20], q);
  const int right = std::min(left + kBandWidth, screen.width) - 1;
  EXPECT_TRUE(Near(Rgb::Of(screen.At(left, top + 20)), row20, 1))
      << Describe(Rgb::Of(screen.At(left, top + 20)));
  EXPECT_TRUE(Near(Rgb::Of(screen.At(right, top + 20)), row20, 1))
      << Describe(Rgb::Of(screen.At(right, top + 20)));
  EXPECT_EQ(MostFrequent(screen, top - frame.top - 1), q);
  EXPECT_EQ(MostFrequent(screen, top + kBandHeight + frame.bottom), q);
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandPicture,
                         ::testing::Combine(::testing::ValuesIn(DesktopsThatShowTheScreen()),
                                            ::testing::Values(Background{"white", 0xFFFFFF},
                                                              Background{"black", 0x000000})),
                         RowAndCaseName<Background>);

TEST_P(OnTheScreen, StaysAboveAWindowOpenedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  desktop().OpenWindow(0xFF0000);
  const Rgb red{255, 0, 0};
  const Rgb row20 = ShownOver(kComposedRows[20], red);
  const int row20_y = kBandTop + desktop().BandFrame().top + 20;
  const bool see_through = desktop().Showing() == testing::Showing::kSeeThrough;
  if (see_through) {
    ASSERT_TRUE(desktop().MoveTo(1900, 1060));
  }
  // Rows, not pixels: a terminal's text and the pointer leave most of each row alone. Cells of a
  // see-through band, but for the first and last, where a window manager's frame around the
  // window may be beneath.
  ScreenImage screen;
  bool tinted = Eventually([&] {
    screen = desktop().Capture();
    return screen.width > 0 && MostFrequent(screen, 700) == red &&
           (see_through ? CellNotShownOver(screen, red, kBandTop, testing::kCell,
                                           kBandWidth - testing::kCell)
                              .empty()
                        : Near(MostFrequent(screen, row20_y), row20, 1));
  });
  Save(screen, "band-above-window");
  EXPECT_TRUE(tinted) << "beneath the band " << Describe(MostFrequent(screen, 700))
                      << ", band row 20 shows " << Describe(MostFrequent(screen, row20_y))
                      << ", expected " << Describe(row20) << "; "
                      << CellNotShownOver(screen, red, kBandTop, testing::kCell,
                                          kBandWidth - testing::kCell);
}

// --- The mouse -------------------------------------------------------------------------------

TEST_P(OnEveryDesktop, IsPickedUpCarriedWithinItsLimitsAndPutDown) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  // Carries the pointer in steps that keep it over the band's client area (picked up 11 rows
  // below the top edge, with a 4-row border), waiting for the band to follow each one: to 11
  // rows above the pointer while it is carried and that keeps its top within rows 1 to 999.
  // NOTE: a move shows only once the window manager or the compositor has made it, some time
  // after the band has asked for it; the next step waits for that.
  bool carried = false;
  int expected = kBandTop;
  auto carry = [&](int from, int to) {
    int step = from < to ? 20 : -5;
    for (int y = from; y != to;) {
      y = std::abs(to - y) < std::abs(step) ? to : y + step;
      if (!desktop().Step(104, y)) {
        ADD_FAILURE() << "the band did not handle the move to row " << y;
        return false;
      }
      if (carried) expected = std::clamp(y - 11, 1, 999);
      if (!desktop().WaitForTop(expected)) {
        ADD_FAILURE() << "with the pointer at row " << y << " the band's top is at " << Top()
                      << ", not " << expected;
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(
      desktop().Handled([&] { return desktop().MoveTo(104, 525) && desktop().Click(kLeft); }));
  EXPECT_EQ(desktop().Top(), kBandTop) << "moved by the press itself";
  carried = true;
  ASSERT_TRUE(carry(525, 300));
  EXPECT_EQ(desktop().Top(), 289);
  ASSERT_TRUE(carry(300, 12));
  EXPECT_EQ(desktop().Top(), 1);
  // One row past each limit, then further.
  ASSERT_TRUE(carry(12, 11));
  EXPECT_EQ(desktop().Top(), 1) << "the top edge went above row 1";
  ASSERT_TRUE(carry(11, 5));
  EXPECT_EQ(desktop().Top(), 1) << "the top edge went above row 1";
  ASSERT_TRUE(carry(5, 1010));
  EXPECT_EQ(desktop().Top(), 999);
  ASSERT_TRUE(carry(1010, 1011));
  EXPECT_EQ(desktop().Top(), 999) << "the top edge went below row 999";
  ASSERT_TRUE(carry(1011, 1020));
  EXPECT_EQ(desktop().Top(), 999) << "the top edge went below row 999";

  ASSERT_TRUE(desktop().Handled([&] { return desktop().Click(kLeft); }));  // put down
  carried = false;
  ASSERT_TRUE(carry(1020, 1040));
  EXPECT_EQ(desktop().Top(), 999) << "still carried after the second press";
  if (desktop().CanCapture()) Save(desktop().Capture(), "band-put-down-at-999");
  ASSERT_TRUE(desktop().Type({"a"}));
  ExpectEndsWithZero();
}

// The band follows the pointer at the pace a hand moves it, whatever the desktop: each step
// waits only until the band has taken in the one before, never for the window manager or the
// compositor to have moved the band, nor for the screen to show it. It drops exactly where
// Win32 would: at a step that leaves the moved band's client area.
// NOTE: a step made before the band has taken in the one before races the band, on Win32 as
// here: each mouse message is hit-tested against wherever the window is by then.
TEST_P(OnEveryDesktop, FollowsEveryStepWithoutWaitingForTheDesktopAndDropsOffItsClientArea) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  auto step = [&](int y) { return desktop().Step(104, y); };
  auto reaches = [&](int top) {
    bool reached = desktop().WaitForTop(top);
    EXPECT_TRUE(reached) << "the band's top is at " << Top() << ", not " << top;
    return reached;
  };
  // Picked up at client y 15 (a 4-row border): it is carried 16 rows above the pointer, whose
  // client area then reaches 12 rows above it and 29 below.
  ASSERT_TRUE(
      desktop().Handled([&] { return desktop().MoveTo(104, 530) && desktop().Click(kLeft); }));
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
  ASSERT_TRUE(desktop().Handled([&] { return desktop().Click(kLeft); }) && step(530));
  ASSERT_TRUE(desktop().Handled([&] { return desktop().Click(kLeft); }) && step(535));
  EXPECT_TRUE(reaches(532));
  ASSERT_TRUE(desktop().Type({"a"}));
  ExpectEndsWithZero();
}

struct Step {
  const char* name;
  int first, then;  // the pointer's rows after the press at row 525
  int top;          // where the band's top is then
};
void PrintTo(const Step& c, std::ostream* out) { *out << c.name; }

class BandStep : public BandScenario,
                 public ::testing::WithParamInterface<std::tuple<DesktopRow, Step>> {};

TEST_P(BandStep, FollowsOnlyWhileEachStepLandsOnTheClientAreaItLastMovedTo) {
  // Picked up on the client area's row 10 (the window's row 14), the band puts its top 11 rows
  // above the pointer, and its client area 4 rows below its top. Neither step waits for the
  // screen: each is hit-tested against the place the band last moved to, shown or not.
  const auto& [row, step] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(row));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(
      desktop().Handled([&] { return desktop().MoveTo(104, 525) && desktop().Click(kLeft); }));
  ASSERT_TRUE(desktop().Step(104, step.first));
  ASSERT_TRUE(desktop().Step(104, step.then));
  EXPECT_TRUE(desktop().WaitForTop(step.top)) << "the band's top is at " << Top();
  EXPECT_EQ(desktop().Top(), step.top) << "moved on after it was at row " << step.top;
  ASSERT_TRUE(desktop().Type({"a"}));
  ExpectEndsWithZero();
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
                         ::testing::Combine(::testing::ValuesIn(Desktops()),
                                            ::testing::ValuesIn(kSteps)),
                         RowAndCaseName<Step>);

TEST_P(OnEveryDesktop, FollowsMovesThatComeFasterThanItMoves) {
  // Where the desktop has the band lags behind where the band has just put itself. Bursts of
  // moves sent without waiting for the band, small enough to keep the pointer over its client
  // area however far it lags.
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(
      desktop().Handled([&] { return desktop().MoveTo(104, 525) && desktop().Click(kLeft); }));
  ASSERT_TRUE(desktop().MoveTo(104, 520));
  ASSERT_TRUE(desktop().WaitForTop(509));
  struct Burst {
    int step, count;
  };
  int y = 520;
  for (Burst burst : {Burst{-1, 6}, Burst{5, 6}, Burst{-1, 6}, Burst{5, 6}}) {
    for (int i = 0; i < burst.count; ++i) ASSERT_TRUE(desktop().MoveTo(104, y += burst.step));
    EXPECT_TRUE(desktop().WaitForTop(y - 11))
        << "the pointer is at row " << y << ", the band's top at " << Top();
  }
  ASSERT_TRUE(desktop().Type({"a"}));
  ExpectEndsWithZero();
}

// The system keeps the band's picture: carried up, the band shows at its new place exactly
// the pixels it showed before, and the desktop shows again where it was.
TEST_P(OnTheScreen, ItsPictureArrivesIntactWhereItIsCarried) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  const int kCorner = 1900;  // where the pointer waits, away from both places of the band
  ASSERT_TRUE(desktop().MoveTo(kCorner, 1060));
  ScreenImage before;
  ASSERT_TRUE(Eventually([&] {
    before = desktop().Capture();
    return !RowNotShownOver(before, kWhite, desktop().Showing(), desktop().BandFrame().top,
                            desktop().BandFrame().bottom);
  })) << "the band never showed over white";

  ASSERT_TRUE(
      desktop().Handled([&] { return desktop().MoveTo(104, 525) && desktop().Click(kLeft); }));
  for (int y = 520; y >= 300; y -= 5) ASSERT_TRUE(desktop().Step(104, y));
  ASSERT_TRUE(desktop().WaitForTop(289)) << "the band's top is at " << Top();
  ASSERT_TRUE(desktop().Step(kCorner, 1060));
  ASSERT_EQ(desktop().Top(), 289) << "moved by the pointer leaving it";

  // The first pixel that differs, as "x, row: seen, not expected"; empty when none does. The
  // band's own rows lie inside its frame, where the desktop draws one.
  const int frame_top = desktop().BandFrame().top;
  auto difference = [&](const ScreenImage& after) -> std::string {
    if (after.width < kBandWidth) return "no screen";
    for (int row = 0; row < kBandHeight; ++row) {
      for (int x = 0; x < kBandWidth; ++x) {
        Rgb now = Rgb::Of(after.At(x, 289 + frame_top + row));
        Rgb was = Rgb::Of(before.At(x, kBandTop + frame_top + row));
        if (now != was) {
          return "band " + std::to_string(x) + ", " + std::to_string(row) + ": " + Describe(now) +
                 ", not " + Describe(was);
        }
        Rgb left = Rgb::Of(after.At(x, kBandTop + frame_top + row));
        if (left != kWhite) {
          return "old place " + std::to_string(x) + ", " + std::to_string(row) + ": " +
                 Describe(left);
        }
      }
    }
    return "";
  };
  ScreenImage after;
  std::string differs;
  Eventually([&] {
    after = desktop().Capture();
    differs = difference(after);
    return differs.empty();
  });
  Save(after, "band-carried-up");
  EXPECT_EQ(differs, "");
  ASSERT_TRUE(desktop().Type({"a"}));
  ExpectEndsWithZero();
}

TEST_P(OnEveryDesktop, APressOnTheBorderDoesNotPickItUp) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(desktop().Handled(
      [&] { return desktop().MoveTo(960, kBandTop + 1) && desktop().Click(kLeft); }));
  ASSERT_TRUE(desktop().Step(960, kBandTop + 20));
  ASSERT_TRUE(desktop().Step(960, kBandTop + 30));
  EXPECT_EQ(desktop().Top(), kBandTop);
  // The button's release ended the border's resize loop, which would otherwise take the keys.
  ASSERT_TRUE(desktop().Type({"a"}));
  ExpectEndsWithZero();
}

// --- The keyboard ----------------------------------------------------------------------------

TEST_P(OnEveryDesktop, KeysThatTypeNoCharacterLeaveItRunning) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam(), {.keyboard_layout = "de"}));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  // Tab is taken by the band's accelerators; Alt with a letter is a system character; a dead
  // key only prepares the next one, which then types its accent.
  for (const char* keys : {"shift", "ctrl", "alt", "Tab", "shift+Tab", "F1", "F10", "Left", "Home",
                           "Page_Down", "Insert", "Delete", "alt+a", "dead_acute"}) {
    EXPECT_TRUE(desktop().Handled([&] { return desktop().Type({keys}); }))
        << "no answer after " << keys;
    ASSERT_TRUE(desktop().band().Running()) << "ended by " << keys;
  }
  ASSERT_TRUE(desktop().Type({"space"}));
  ExpectEndsWithZero();
}

// --- Endings ---------------------------------------------------------------------------------

struct Ending {
  const char* name;
  bool (*act)(ScenarioDesktop&);
  const char* keyboard_layout = "us";
};
void PrintTo(const Ending& c, std::ostream* out) { *out << c.name; }

class BandEnding : public BandScenario,
                   public ::testing::WithParamInterface<std::tuple<DesktopRow, Ending>> {};

TEST_P(BandEnding, EndsWithExitCodeZero) {
  const auto& [row, ending] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(row, {.keyboard_layout = ending.keyboard_layout}));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(ending.act(desktop()));
  ExpectEndsWithZero();
}

constexpr Ending kEndings[] = {
    {"Letter", [](ScenarioDesktop& d) { return d.Type({"a"}); }},
    {"CapitalLetter", [](ScenarioDesktop& d) { return d.Type({"shift+q"}); }},
    {"Escape", [](ScenarioDesktop& d) { return d.Type({"Escape"}); }},
    {"Enter", [](ScenarioDesktop& d) { return d.Type({"Return"}); }},
    {"ControlLetter", [](ScenarioDesktop& d) { return d.Type({"ctrl+b"}); }},
    {"DeadKeyThenLetter",
     [](ScenarioDesktop& d) {
       return d.Type({"dead_acute", "e"});
     },
     "de"},
    {"AltGrCharacter", [](ScenarioDesktop& d) { return d.Type({"ISO_Level3_Shift+q"}); }, "de"},
    {"AltF4", [](ScenarioDesktop& d) { return d.Type({"alt+F4"}); }},
    {"RightPress",
     [](ScenarioDesktop& d) { return d.MoveTo(960, kBandTop + 25) && d.Click(kRight); }},
};

INSTANTIATE_TEST_SUITE_P(Endings, BandEnding,
                         ::testing::Combine(::testing::ValuesIn(Desktops()),
                                            ::testing::ValuesIn(kEndings)),
                         RowAndCaseName<Ending>);

TEST_P(OnEveryDesktop, ARightPressEndsItOnlyAfterAPause) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(desktop().Step(960, kBandTop + 25));
  auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(desktop().Click(kRight));
  ExpectEndsWithZero();
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(200));
}

// --- The display going -----------------------------------------------------------------------

struct DisplayLoss {
  const char* name;
  // What the user is doing when it happens.
  bool (*doing)(ScenarioDesktop&);
  ScenarioDesktop::Loss how = ScenarioDesktop::Loss::kKilled;
};
void PrintTo(const DisplayLoss& c, std::ostream* out) { *out << c.name; }

class DisplayGone : public BandScenario,
                    public ::testing::WithParamInterface<std::tuple<DesktopRow, DisplayLoss>> {};

TEST_P(DisplayGone, EndsWithExitCodeZeroAndSaysSoInOneLine) {
  const auto& [row, loss] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(row));
  ASSERT_NO_FATAL_FAILURE(StartBand());
  ASSERT_TRUE(desktop().Handled([&] { return loss.doing(desktop()); }));
  desktop().LoseDisplay(loss.how);
  auto status = desktop().band().WaitForExit();
  ASSERT_TRUE(status) << "still running without its display";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  std::string said = desktop().BandStderr();
  EXPECT_EQ(CountLines(said), 1) << said;
  EXPECT_NE(said.find("lost the connection"), std::string::npos) << said;
}

constexpr DisplayLoss kLosses[] = {
    {"AtRest", [](ScenarioDesktop& d) { return d.MoveTo(960, kBandTop + 25); }},
    {"AtRestEndedInOrder", [](ScenarioDesktop& d) { return d.MoveTo(960, kBandTop + 25); },
     ScenarioDesktop::Loss::kEnded},
    {"Carried",
     [](ScenarioDesktop& d) { return d.MoveTo(104, 525) && d.Click(kLeft) && d.MoveTo(104, 480); }},
    {"ResizingFromTheBorder",
     [](ScenarioDesktop& d) {
       return d.MoveTo(960, kBandTop + 1) && d.Press(kLeft) && d.MoveTo(960, kBandTop + 19);
     }},
};

INSTANTIATE_TEST_SUITE_P(While, DisplayGone,
                         ::testing::Combine(::testing::ValuesIn(Desktops()),
                                            ::testing::ValuesIn(kLosses)),
                         RowAndCaseName<DisplayLoss>);

}  // namespace
}  // namespace stripband::scenarios
