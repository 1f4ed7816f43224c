// The band on a sway whose outputs come and go (sway nested in a headless sway, each output a
// window of the host that goes when closed): it shows again on an output that remains or comes,
// at its place from the output's corner, on the screen of the output it is on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/kwin_desktop.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr const char* kFirst = "WL-1";
constexpr int kLargeWidth = 2560;
constexpr int kLargeHeight = 1440;
// A column the band covers wherever these tests put it.
constexpr int kColumn = 1000;

class BandOnOutputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(desktop_.Start(0xFFFFFF), "") << "sway could not start"; }

  // Where the band's top and left edge are on one output; nothing when it is not there.
  std::optional<int> Top(const std::string& output) {
    return BandTop(desktop_.CaptureOutput(output, {kColumn, 0, 1, kLargeHeight}), kWhite, 0);
  }
  std::optional<int> Left(const std::string& output, int top) {
    ScreenImage row = desktop_.CaptureOutput(output, {0, top + 20, kLargeWidth, 1});
    const Rgb band = ShownOver(testing::kComposedRows[20], kWhite);
    for (int x = 0; x < row.width; ++x) {
      if (Near(Rgb::Of(row.At(x, 0)), band, 1)) return x;
    }
    return std::nullopt;
  }
  bool ShownAt(const std::string& output, int top, std::chrono::milliseconds within = kPatience) {
    return Eventually([&] { return Top(output) == top; }, within);
  }
  void Save(const std::string& output, const std::string& name) {
    std::string path = std::string(STRIPBAND_E2E_SCREENS) + "/sway-" + name + ".png";
    EXPECT_TRUE(desktop_.CaptureOutput(output).SavePng(path)) << path;
  }
  bool MoveAndSettle(const std::string& output, int x, int y) {
    ProcessState before = ReadProcessState(band_->pid());
    return desktop_.MoveOn(output, x, y) && WokeAndWaits(desktop_, band_->pid(), before);
  }
  bool ClickAndSettle() {
    ProcessState before = ReadProcessState(band_->pid());
    return desktop_.Click(PointerButton::kLeft) && WokeAndWaits(desktop_, band_->pid(), before);
  }

  SwayDesktop desktop_{true};
  std::unique_ptr<Band> band_;
};

struct Going {
  const char* what;
  bool on_large;              // the band starts on the 2560 × 1440 output, else on the first
  int top, left;              // where it starts, centred on that output's screen
  int top_after, left_after;  // where it shows on the output that remains
};
inline void PrintTo(const Going& going, std::ostream* out) { *out << going.what; }

class BandsOutputGoes : public BandOnOutputs, public ::testing::WithParamInterface<Going> {};

TEST_P(BandsOutputGoes, ShowsOnTheOtherOutputWhereItCanBeCarriedAndEndsWithZero) {
  const Going& going = GetParam();
  const std::string large = desktop_.AddOutput(kLargeWidth, kLargeHeight);
  ASSERT_FALSE(large.empty()) << "no second output";
  if (going.on_large) {
    ASSERT_TRUE(desktop_.Swaymsg({"focus", "output", large}));
  }
  const std::string start = going.on_large ? large : kFirst;
  const std::string remains = going.on_large ? kFirst : large;

  band_ = std::make_unique<Band>(desktop_);
  ASSERT_TRUE(ShownAt(start, going.top))
      << "the band's top is at " << Top(start).value_or(-1) << "; stderr: " << band_->Stderr();
  EXPECT_EQ(Left(start, going.top), going.left);

  ASSERT_TRUE(desktop_.RemoveOutput(start));
  EXPECT_TRUE(ShownAt(remains, going.top_after, std::chrono::seconds(1)))
      << "not shown within a second; its top is at " << Top(remains).value_or(-1);
  ASSERT_TRUE(ShownAt(remains, going.top_after));
  Save(remains, std::string("band-after-output-went-") + going.what);
  EXPECT_EQ(Left(remains, going.top_after), going.left_after);
  ASSERT_TRUE(band_->process().Running());

  // Picked up on its client area's row 10, it puts its top 11 rows above the pointer: carried
  // down in steps that keep the pointer over it, each shown before the next, then put down.
  const int grab = going.top_after + 14;
  ASSERT_TRUE(MoveAndSettle(remains, kColumn, grab));
  ASSERT_TRUE(ClickAndSettle());
  for (int y = grab + 20; y <= grab + 100; y += 20) {
    ASSERT_TRUE(desktop_.MoveOn(remains, kColumn, y));
    ASSERT_TRUE(ShownAt(remains, y - 11))
        << "not carried to row " << y - 11 << "; its top is at " << Top(remains).value_or(-1);
  }
  ASSERT_TRUE(ClickAndSettle());
  ASSERT_TRUE(desktop_.Type({"a"}));
  band_->ExpectEndsWithZero();
}

// The window is 1928 × 58 with its sizing border: centred at (316, 691) on 2560 × 1440, it
// does not fit on 1920 columns and moves to the left edge.
INSTANTIATE_TEST_SUITE_P(Outputs, BandsOutputGoes,
                         ::testing::Values(Going{"FromTheFirstOutput", false, 511, 0, 511, 0},
                                           Going{"FromTheLargerOutput", true, 691, 316, 691, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

struct NewMode {
  const char* what;
  int height;  // of the band's output, now 1280 columns wide
  int top;     // where the band is then
};
inline void PrintTo(const NewMode& mode, std::ostream* out) { *out << mode.what; }

class BandsOutputChangesMode : public BandOnOutputs,
                               public ::testing::WithParamInterface<NewMode> {};

TEST_P(BandsOutputChangesMode, KeepsTheBandOnItsScreen) {
  const NewMode& mode = GetParam();
  band_ = std::make_unique<Band>(desktop_);
  ASSERT_TRUE(ShownAt(kFirst, kBandTop)) << band_->Stderr();
  ProcessState before = ReadProcessState(band_->pid());
  ASSERT_TRUE(
      desktop_.Swaymsg({"output", kFirst, "resolution", "1280x" + std::to_string(mode.height)}));
  ASSERT_TRUE(Eventually([&] {
    std::vector<Output> outputs = desktop_.Outputs();
    return outputs.size() == 1 && outputs[0].area.height == mode.height;
  }));
  ASSERT_TRUE(WokeAndWaits(desktop_, band_->pid(), before)) << "the band did not hear of the mode";
  EXPECT_TRUE(ShownAt(kFirst, mode.top)) << "its top is at " << Top(kFirst).value_or(-1);
  Save(kFirst, std::string("band-after-mode-") + mode.what);
  EXPECT_EQ(Left(kFirst, mode.top), 0);
  ASSERT_TRUE(desktop_.Type({"a"}));
  band_->ExpectEndsWithZero();
}

// Shown, the window is the band's 50 rows from row 511: it fits on 561 rows.
INSTANTIATE_TEST_SUITE_P(Outputs, BandsOutputChangesMode,
                         ::testing::Values(NewMode{"FitsExactly", 561, 511},
                                           NewMode{"OneRowShort", 560, 510},
                                           NewMode{"HalfAsHigh", 540, 490}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(BandOnOutputs, WaitsWithoutASystemCallWhileNoOutputRemainsAndShowsOnTheNextOne) {
  band_ = std::make_unique<Band>(desktop_);
  ASSERT_TRUE(ShownAt(kFirst, kBandTop)) << band_->Stderr();
  ASSERT_TRUE(desktop_.RemoveOutput(kFirst));
  ASSERT_TRUE(desktop_.Outputs().empty());
  ASSERT_TRUE(AtRest(desktop_, band_->pid()));

  constexpr auto kIdle = 2s;
  EXPECT_EQ(SystemCalls(desktop_.directory(), band_->pid(), kIdle, [] {}), 0)
      << "system calls while no output remained";
  ASSERT_TRUE(band_->process().Running());
  // The same watch sees the band show itself on the output that comes.
  std::string next;
  int calls = SystemCalls(desktop_.directory(), band_->pid(), kIdle,
                          [&] { next = desktop_.AddOutput(kScreenWidth, kScreenHeight); });
  ASSERT_FALSE(next.empty()) << "no new output";
  EXPECT_GE(calls, 1);
  EXPECT_TRUE(ShownAt(next, kBandTop)) << "its top is at " << Top(next).value_or(-1);
  Save(next, "band-on-an-output-that-came");
  ASSERT_TRUE(desktop_.Type({"a"}));
  band_->ExpectEndsWithZero();
}

// At scale 2 the output's screen is 960 × 540: the band, drawn at scale 1 and doubled by the
// compositor, moves up to end at the screen's bottom row, its left edge at the screen's.
TEST_F(BandOnOutputs, FollowsItsOutputsScale) {
  band_ = std::make_unique<Band>(desktop_);
  ASSERT_TRUE(ShownAt(kFirst, kBandTop)) << band_->Stderr();
  ProcessState before = ReadProcessState(band_->pid());
  ASSERT_TRUE(desktop_.Swaymsg({"output", kFirst, "scale", "2"}));
  ASSERT_TRUE(WokeAndWaits(desktop_, band_->pid(), before)) << "the band did not hear of the scale";
  // The rows of column 100 of the screen, as grim copies them at the output's scale: two
  // pixels a row. A loose test of the band's yellow, which the scaling may blend at its edges.
  auto yellow_rows = [&] {
    ScreenImage column = desktop_.Capture({100, 0, 1, 540});
    std::vector<int> rows;
    for (int y = 0; y < column.height; ++y) {
      Rgb c = Rgb::Of(column.At(0, y));
      if (c.r > 200 && c.g > 200 && c.b < 200) rows.push_back(y);
    }
    return rows;
  };
  std::vector<int> rows;
  EXPECT_TRUE(Eventually([&] {
    rows = yellow_rows();
    return !rows.empty() && rows.front() >= 2 * 490 - 1 && rows.front() <= 2 * 490 + 8 &&
           rows.back() == 2 * 540 - 1;
  })) << "the band's yellow is on rows "
      << (rows.empty() ? -1 : rows.front()) << " to " << (rows.empty() ? -1 : rows.back())
      << " of 1080";
  Save(kFirst, "band-at-scale-2");
  ASSERT_TRUE(desktop_.Type({"a"}));
  band_->ExpectEndsWithZero();
}

// KWin 5.27's virtual outputs stay as they start (its output management carries out no change
// on them): on two side by side, the band shows on the one KWin gives it, the one with the
// pointer, centred on that output's screen, and is carried there.
TEST(BandOnKwinOutputs, ShowsCentredOnTheOutputWithThePointerAndIsCarriedThere) {
  KwinDesktop desktop(2);
  ASSERT_EQ(desktop.Start(0xFFFFFF), "") << "KWin could not start";
  const int second = kScreenWidth;  // the second output's left edge
  ASSERT_TRUE(desktop.MoveTo(second + 100, 100));
  Band band(desktop);
  auto top_on = [&](int left) {
    return BandTop(desktop.Capture({left + kColumn, 0, 1, kScreenHeight}), kWhite, 0);
  };
  ASSERT_TRUE(Eventually([&] { return top_on(second) == kBandTop; }))
      << "the band's top on the second output is at " << top_on(second).value_or(-1)
      << "; stderr: " << band.Stderr();
  EXPECT_EQ(top_on(0), std::nullopt) << "shown on the first output";
  ScreenImage row = desktop.Capture({second - 10, kBandTop + 20, 20, 1});
  const Rgb shown = ShownOver(testing::kComposedRows[20], kWhite);
  EXPECT_FALSE(Near(Rgb::Of(row.At(9, 0)), shown, 1)) << "the band reaches into the first output";
  EXPECT_TRUE(Near(Rgb::Of(row.At(10, 0)), shown, 1)) << "the band starts right of the edge";
  {
    ScreenImage screen = desktop.Capture({second, 0, kScreenWidth, kScreenHeight});
    std::string path = std::string(STRIPBAND_E2E_SCREENS) + "/kwin-band-on-the-second-output.png";
    EXPECT_TRUE(screen.SavePng(path)) << path;
  }

  // Picked up on its client area's row 10 and carried down in steps, each shown before the next.
  const int grab = kBandTop + 14;
  ProcessState before = ReadProcessState(band.pid());
  ASSERT_TRUE(desktop.MoveTo(second + kColumn, grab) && WokeAndWaits(desktop, band.pid(), before));
  before = ReadProcessState(band.pid());
  ASSERT_TRUE(desktop.Click(PointerButton::kLeft) && WokeAndWaits(desktop, band.pid(), before));
  for (int y = grab + 20; y <= grab + 100; y += 20) {
    ASSERT_TRUE(desktop.MoveTo(second + kColumn, y));
    ASSERT_TRUE(Eventually([&] { return top_on(second) == y - 11; }))
        << "not carried to row " << y - 11 << "; its top is at " << top_on(second).value_or(-1);
  }
  ASSERT_TRUE(desktop.Click(PointerButton::kLeft));
  ASSERT_TRUE(desktop.Type({"a"}));
  band.ExpectEndsWithZero();
}

}  // namespace
}  // namespace stripband::wayland_e2e
