// An X11 window's placement without a server: when its map and its moves are asked for and
// taken, when it takes the focus, and when its stand-in shows and goes, for a move or for good
// over a window shown see-through.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/display/x11/x11_placement.h"

namespace platform::display::x11 {
namespace {

// kWanted is 100 by 50 at 10,20. kElsewhere is the same size moved 30 to the right. kLarger is 120
// by 70 at the same corner. kSmaller is 90 by 50. Notice serials are compared against kMapSerial
// 50 and kMoveSerial 100.
constexpr Rect kWanted{10, 20, 110, 70};
constexpr Rect kElsewhere{40, 20, 140, 70};
constexpr Rect kLarger{10, 20, 130, 90};  // the same corner, made larger by a manager
constexpr Rect kSmaller{10, 20, 100, 70};
constexpr unsigned long kMapSerial = 50;
constexpr unsigned long kMoveSerial = 100;

// Shown, asked to map and mapped.
Placement Mapped() {
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  placement.OnMapped();
  return placement;
}

// Withdraw reports a window to unmap only once AskMap has been called. In every case, afterwards
// no map is due and the window counts as unmapped.
TEST(X11Placement, AHiddenWindowIsWithdrawnOnlyOnceItsMapWasAsked) {
  struct Case {
    const char* what;
    bool asked, mapped;
    bool withdraw;
  };
  for (const Case& c :
       {Case{"shown, not yet committed", false, false, false},
        Case{"its map asked", true, false, true}, Case{"mapped", true, true, true}}) {
    SCOPED_TRACE(c.what);
    Placement placement;
    placement.Show();
    // Show alone makes a map due; AskMap clears that.
    EXPECT_TRUE(placement.MapDue());
    if (c.asked) placement.AskMap(kMapSerial, kWanted);
    EXPECT_EQ(placement.MapDue(), !c.asked);
    if (c.mapped) placement.OnMapped();
    EXPECT_EQ(placement.mapped(), c.mapped);
    EXPECT_EQ(placement.Withdraw().window, c.withdraw);
    EXPECT_FALSE(placement.MapDue());
    EXPECT_FALSE(placement.mapped());
  }
}

// Focus asked for before the map is remembered, and OnMapped returns true to take it. A later show
// and map without AskFocus returns false.
TEST(X11Placement, FocusAskedBeforeTheMapIsTakenOnceMapped) {
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  EXPECT_FALSE(placement.AskFocus()) << "not mapped yet";
  EXPECT_TRUE(placement.OnMapped()) << "the focus asked for before";
  EXPECT_TRUE(placement.AskFocus()) << "mapped";
  placement.Withdraw();
  placement.Show();
  // Serial 60 for the second map, after the first was withdrawn.
  placement.AskMap(kMapSerial + 10, kWanted);
  EXPECT_FALSE(placement.OnMapped()) << "nobody asked this time";
}

// NeedsStandIn is true only in the one case that is both mapped and redirected.
TEST(X11Placement, OnlyAMappedWindowMovedByAManagerNeedsAStandIn) {
  struct Case {
    const char* what;
    bool mapped, moves_redirected;
    bool stand_in;
  };
  for (const Case& c : {Case{"unmapped, no manager", false, false, false},
                        Case{"unmapped, under a manager", false, true, false},
                        Case{"mapped, no manager", true, false, false},
                        Case{"mapped, under a manager", true, true, true}}) {
    SCOPED_TRACE(c.what);
    // A Placement{} was never shown, so it is unmapped.
    Placement placement = c.mapped ? Mapped() : Placement{};
    EXPECT_EQ(placement.NeedsStandIn(c.moves_redirected), c.stand_in);
  }
}

// A notice about a mapped window whose move (request kMoveSerial) a stand-in covers.
struct MoveCase {
  const char* what;
  // Passed to OnReparented before the move.
  bool framed;
  Placement::Notice notice;
  // The expected withdraw_stand_in from the first OnConfigured after the move.
  bool withdraw_stand_in;
};

// Lets gtest name the case by its what in failure output.
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.what; }

class X11PlacementMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(X11PlacementMove, TheStandInGoesOnceTheServerHasTheWindowAtItsPlace) {
  const MoveCase& c = GetParam();
  Placement placement = Mapped();
  placement.OnReparented(c.framed);
  EXPECT_TRUE(placement.ShowStandIn()) << "mapped at the first move";
  EXPECT_FALSE(placement.ShowStandIn()) << "already shown at the next";
  placement.AskMove(kMoveSerial, kWanted);
  EXPECT_EQ(placement.OnConfigured(c.notice, kWanted).withdraw_stand_in, c.withdraw_stand_in);
  // The same notice again: the move taken, nothing is left to withdraw; not taken, no more.
  EXPECT_FALSE(placement.OnConfigured(c.notice, kWanted).withdraw_stand_in);
  EXPECT_EQ(placement.ShowStandIn(), c.withdraw_stand_in) << "the next move maps it again";
}

// Each notice is {serial, flag, rect}. For a window that is not framed, a notice withdraws when
// its serial is at least 100 and its rect is kWanted or kLarger, which shares kWanted's corner.
// Serial 99, kElsewhere and kSmaller do not withdraw. For a framed window, only a notice with the
// flag true withdraws.
INSTANTIATE_TEST_SUITE_P(
    Notices, X11PlacementMove,
    ::testing::Values(MoveCase{"AtThePlace", false, {kMoveSerial, false, kWanted}, true},
                      MoveCase{"LargerAtThePlace", false, {kMoveSerial, false, kLarger}, true},
                      MoveCase{"LaterAtThePlace", false, {kMoveSerial + 7, false, kWanted}, true},
                      MoveCase{"BeforeTheMove", false, {kMoveSerial - 1, false, kWanted}, false},
                      MoveCase{"Elsewhere", false, {kMoveSerial, false, kElsewhere}, false},
                      MoveCase{"Smaller", false, {kMoveSerial, false, kSmaller}, false},
                      MoveCase{"FramedServersOwn", true, {kMoveSerial, false, kWanted}, false},
                      MoveCase{"FramedManagers", true, {kMoveSerial, true, kWanted}, true}),
    [](const auto& info) { return std::string(info.param.what); });

// The manager's first notice after a map is checked against the window's place, once.
struct MapCheckCase {
  const char* what;
  std::vector<Placement::Notice> notices;
  // One expected place_again per notice, in the same order.
  std::vector<bool> place_again;  // the answer to each notice
};

void PrintTo(const MapCheckCase& c, std::ostream* out) { *out << c.what; }

class X11PlacementMapCheck : public ::testing::TestWithParam<MapCheckCase> {};

TEST_P(X11PlacementMapCheck, AManagersPlaceForAFreshMapIsCorrectedOnce) {
  const MapCheckCase& c = GetParam();
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  std::vector<bool> answers;
  for (const Placement::Notice& notice : c.notices) {
    answers.push_back(placement.OnConfigured(notice, kWanted).place_again);
  }
  EXPECT_EQ(answers, c.place_again);
}

// The first manager notice at serial 50 or later is checked once. If it is off the place,
// place_again is asked and no later notice asks again. At the place, it ends the check. kLarger
// counts as off the place here, unlike in the move check. A notice with the flag false, or with
// serial 49, is passed over, and the next notice is the one checked.
INSTANTIATE_TEST_SUITE_P(
    Notices, X11PlacementMapCheck,
    ::testing::Values(
        MapCheckCase{"ElsewhereOnceOnly",
                     {{kMapSerial, true, kElsewhere}, {kMapSerial + 1, true, kElsewhere}},
                     {true, false}},
        MapCheckCase{"AtThePlaceEndsTheCheck",
                     {{kMapSerial, true, kWanted}, {kMapSerial + 1, true, kElsewhere}},
                     {false, false}},
        MapCheckCase{"LargerIsNotThePlace", {{kMapSerial, true, kLarger}}, {true}},
        MapCheckCase{"TheServersOwnNoticeIsNotTheManagers",
                     {{kMapSerial, false, kElsewhere}, {kMapSerial, true, kElsewhere}},
                     {false, true}},
        MapCheckCase{"ANoticeFromBeforeTheMapIsNotItsAnswer",
                     {{kMapSerial - 1, true, kElsewhere}, {kMapSerial, true, kElsewhere}},
                     {false, true}}),
    [](const auto& info) { return std::string(info.param.what); });

// Where the manager puts the window for its map, and for the request after it, shifts the
// window from every place asked (awesome's frame, whose corner it puts there); nothing else
// does.
constexpr Rect kFramed{11, 42, 111, 92};  // kWanted inside a frame of 1, 22 at its top left
constexpr Point kFrame{1, 22};
// Serial 60 lies between the map's 50 and the move's 100, so notices from 60 on can answer the
// second request.
constexpr unsigned long kPlaceAgainSerial = 60;

struct ShiftCase {
  const char* what;
  std::vector<Placement::Notice> notices;  // after the map; the second request asked on demand
  Point shift;                             // how far the window is then from where it is asked
};

void PrintTo(const ShiftCase& c, std::ostream* out) { *out << c.what; }

class X11PlacementShift : public ::testing::TestWithParam<ShiftCase> {};

// Replays the notices, calling AskPlaceAgain at serial 60 whenever OnConfigured asks for it, then
// checks the shift. Shifted must move a rect by the shift without resizing it. For example, a
// shift of kFrame turns kWanted into kFramed.
TEST_P(X11PlacementShift, IsWhereTheManagerPutTheWindowForTheMapOrTheRequestAfterIt) {
  const ShiftCase& c = GetParam();
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  for (const Placement::Notice& notice : c.notices) {
    if (placement.OnConfigured(notice, kWanted).place_again) {
      placement.AskPlaceAgain(kPlaceAgainSerial, kWanted);
    }
  }
  EXPECT_EQ(placement.shift(), c.shift);
  const Rect shifted = placement.Shifted(kWanted);
  EXPECT_EQ(shifted.left, kWanted.left + c.shift.x);
  EXPECT_EQ(shifted.top, kWanted.top + c.shift.y);
  EXPECT_EQ(shifted.Width(), kWanted.Width());
  EXPECT_EQ(shifted.Height(), kWanted.Height());
}

// A framed answer to the map gives kFrame. It stays kFrame if the answer at serial 60 or later is
// framed too, and drops to 0 if that answer is at kWanted. Serial 59 is no answer. After the
// second answer, later notices change nothing. With the map answered at the place, no second
// request exists, so a framed notice at 60 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Notices, X11PlacementShift,
    ::testing::Values(
        ShiftCase{"AtThePlace", {{kMapSerial, true, kWanted}}, {0, 0}},
        ShiftCase{"FramedForTheMap", {{kMapSerial, true, kFramed}}, kFrame},
        ShiftCase{"FramedForBoth",
                  {{kMapSerial, true, kFramed}, {kPlaceAgainSerial, true, kFramed}},
                  kFrame},
        ShiftCase{"PutAtThePlaceWhenAskedAgain",
                  {{kMapSerial, true, kFramed}, {kPlaceAgainSerial, true, kWanted}},
                  {0, 0}},
        ShiftCase{"AnsweredLaterThanAskedAgain",
                  {{kMapSerial, true, kFramed}, {kPlaceAgainSerial + 3, true, kWanted}},
                  {0, 0}},
        ShiftCase{"ANoticeFromBeforeTheSecondRequestIsNotItsAnswer",
                  {{kMapSerial, true, kFramed}, {kPlaceAgainSerial - 1, true, kWanted}},
                  kFrame},
        ShiftCase{"TheServersOwnNoticeIsNotTheManagers",
                  {{kMapSerial, false, kFramed}, {kMapSerial, true, kWanted}},
                  {0, 0}},
        ShiftCase{"NothingAfterTheSecondAnswer",
                  {{kMapSerial, true, kFramed},
                   {kPlaceAgainSerial, true, kFramed},
                   {kPlaceAgainSerial + 1, true, kWanted}},
                  kFrame},
        ShiftCase{"NoSecondRequestWhenTheMapWasAtThePlace",
                  {{kMapSerial, true, kWanted}, {kPlaceAgainSerial, true, kFramed}},
                  {0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// A move asked before the manager's answer came: the answer may be the move's.
struct AnswerCase {
  const char* what;
  std::vector<Placement::Notice> before;  // after the map; the second request asked on demand
  Rect moved_to;                          // then a move, request kMoveSerial
  std::vector<Placement::Notice> after;
  Point shift;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.what; }

class X11PlacementAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Notices before the move use kWanted as the wanted place; notices after it use moved_to. A second
// request is always asked at the wanted place passed in.
TEST_P(X11PlacementAnswer, AfterAMoveIsNoneIfEitherPlaceGivesNoneElseTheRequests) {
  const AnswerCase& c = GetParam();
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  auto notify = [&](const std::vector<Placement::Notice>& notices, Rect wanted) {
    for (const Placement::Notice& notice : notices) {
      if (placement.OnConfigured(notice, wanted).place_again) {
        placement.AskPlaceAgain(kPlaceAgainSerial, wanted);
      }
    }
  };
  notify(c.before, kWanted);
  placement.AskMove(kMoveSerial, c.moved_to);
  notify(c.after, c.moved_to);
  EXPECT_EQ(placement.shift(), c.shift);
}

// In each case, an answer at the move's serial gives shift 0 when it lies at kWanted or at
// kElsewhere. Otherwise, as with kFramed, it gives kFrame, which is kFramed's offset from kWanted,
// not from the move's place.
INSTANTIATE_TEST_SUITE_P(Notices, X11PlacementAnswer,
                         ::testing::Values(
                             // openbox tells of no map, only of the moves after it.
                             AnswerCase{"TheMapUnansweredTheMoveAnswered",
                                        {},
                                        kElsewhere,
                                        {{kMoveSerial, true, kElsewhere}},
                                        {0, 0}},
                             AnswerCase{"TheMapAnsweredInAFrameAfterTheMove",
                                        {},
                                        kElsewhere,
                                        {{kMoveSerial, true, kFramed}},
                                        kFrame},
                             // awesome keeps the frame it put the map in.
                             AnswerCase{"TheSecondRequestPutInTheSameFrame",
                                        {{kMapSerial, true, kFramed}},
                                        kElsewhere,
                                        {{kMoveSerial, true, kFramed}},
                                        kFrame},
                             // i3 grants the second request, and the move, where they ask.
                             AnswerCase{"TheSecondRequestGranted",
                                        {{kMapSerial, true, kFramed}},
                                        kElsewhere,
                                        {{kMoveSerial, true, kWanted}},
                                        {0, 0}},
                             AnswerCase{"TheMoveGranted",
                                        {{kMapSerial, true, kFramed}},
                                        kElsewhere,
                                        {{kMoveSerial, true, kElsewhere}},
                                        {0, 0}}),
                         [](const auto& info) { return std::string(info.param.what); });

// Each answer counts from the place its request asked for, however the window has moved since.
TEST(X11Placement, TheShiftCountsFromThePlaceEachRequestAsked) {
  // kElsewhere shifted by 1,22, the same frame as kFramed around kWanted.
  constexpr Rect kElsewhereFramed{41, 42, 141, 92};  // kElsewhere in the same frame
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  // The wanted argument kElsewhere is not used for this answer: kFramed minus the map's kWanted
  // gives kFrame.
  ASSERT_TRUE(placement.OnConfigured({kMapSerial, true, kFramed}, kElsewhere).place_again);
  EXPECT_EQ(placement.shift(), kFrame) << "from the map's place";
  placement.AskPlaceAgain(kPlaceAgainSerial, kElsewhere);
  // Measured from kElsewhere, where AskPlaceAgain asked, although kWanted is passed: 41-40 and
  // 42-20 give kFrame again.
  placement.OnConfigured({kPlaceAgainSerial, true, kElsewhereFramed}, kWanted);
  EXPECT_EQ(placement.shift(), kFrame) << "from the second request's place";
}

// Under a manager that puts the window off by its frame, a move ends where the frame puts it,
// and the stand-in takes the pointer there meanwhile.
TEST(X11Placement, AShiftedWindowsMoveEndsWhereTheManagerPutsIt) {
  Placement placement;
  placement.Show();
  placement.AskMap(kMapSerial, kWanted);
  placement.OnMapped();
  placement.OnReparented(true);
  // These four steps establish a shift of kFrame before the move.
  ASSERT_TRUE(placement.OnConfigured({kMapSerial, true, kFramed}, kWanted).place_again);
  placement.AskPlaceAgain(kPlaceAgainSerial, kWanted);
  placement.OnConfigured({kPlaceAgainSerial, true, kFramed}, kWanted);
  ASSERT_EQ(placement.shift(), kFrame);

  EXPECT_TRUE(placement.ShowStandIn());
  placement.AskMove(kMoveSerial, kWanted);
  EXPECT_FALSE(placement.OnConfigured({kMoveSerial, true, kWanted}, kWanted).withdraw_stand_in)
      << "the window is not there: its frame is";
  EXPECT_FALSE(placement.OnConfigured({kMoveSerial, true, kFramed}, kElsewhere).withdraw_stand_in)
      << "where the window was, not where it goes";
  EXPECT_TRUE(placement.OnConfigured({kMoveSerial + 1, true, kFramed}, kWanted).withdraw_stand_in);
  EXPECT_EQ(placement.shift(), kFrame) << "a move teaches nothing";
}

// A notice that comes while a move waits to be asked is checked against the place last asked.
TEST(X11Placement, ThePlaceAskedIsTheMapsUntilAMoveAndThenTheLatestMoves) {
  // asked() follows whichever of AskMap, AskMove or AskPlaceAgain came last.
  Placement placement = Mapped();
  EXPECT_EQ(placement.asked(), kWanted) << "the map's";
  placement.AskMove(kMoveSerial, kElsewhere);
  EXPECT_EQ(placement.asked(), kElsewhere) << "the move's";
  placement.AskMove(kMoveSerial + 1, kLarger);
  EXPECT_EQ(placement.asked(), kLarger) << "the latest move's";
  placement.AskPlaceAgain(kMoveSerial + 2, kSmaller);
  EXPECT_EQ(placement.asked(), kSmaller) << "the map check's second request";
}

TEST(X11Placement, HidingForgetsTheMapAndTheMoveUnderWay) {
  Placement placement = Mapped();
  EXPECT_TRUE(placement.ShowStandIn());
  placement.AskMove(kMoveSerial, kWanted);
  Placement::Withdrawal withdrawal = placement.Withdraw();
  EXPECT_TRUE(withdrawal.window);
  EXPECT_TRUE(withdrawal.stand_in) << "shown at the move";
  EXPECT_FALSE(placement.Withdraw().stand_in) << "unmapped already";

  // Neither the move nor a map check outlives the hide.
  placement.OnReparented(false);
  Placement::Answer answer = placement.OnConfigured({kMoveSerial, true, kElsewhere}, kWanted);
  EXPECT_FALSE(answer.place_again);
  EXPECT_FALSE(answer.withdraw_stand_in);
  EXPECT_FALSE(placement.NeedsStandIn(true)) << "no longer mapped";
}

TEST(X11Placement, ACoveredWindowKeepsItsStandInWhereverItGoes) {
  Placement placement = Mapped();
  placement.Cover();
  EXPECT_TRUE(placement.NeedsStandIn(false)) << "without a manager too";
  EXPECT_TRUE(placement.ShowStandIn());
  placement.AskMove(kMoveSerial, kWanted);
  EXPECT_FALSE(placement.OnConfigured({kMoveSerial, false, kWanted}, kWanted).withdraw_stand_in)
      << "the move is made, but the window is still covered";
  EXPECT_FALSE(placement.ShowStandIn()) << "still shown at the next move";
  EXPECT_TRUE(placement.Uncover()) << "no move under way: it goes at once";
  EXPECT_FALSE(placement.covered());
  EXPECT_FALSE(placement.NeedsStandIn(false));
}

TEST(X11Placement, AnUncoveredWindowKeepsItsStandInUntilItsMoveIsMade) {
  Placement placement = Mapped();
  placement.Cover();
  EXPECT_TRUE(placement.ShowStandIn());
  placement.AskMove(kMoveSerial, kWanted);
  EXPECT_FALSE(placement.Uncover()) << "the stand-in still takes the pointer for the move";
  EXPECT_TRUE(placement.OnConfigured({kMoveSerial, false, kWanted}, kWanted).withdraw_stand_in);
  EXPECT_TRUE(placement.ShowStandIn()) << "gone, so mapped again at the next move";
}

TEST(X11Placement, ACoveredWindowsStandInFollowsWhereAManagerPutsIt) {
  Placement placement = Mapped();
  placement.Cover();
  EXPECT_TRUE(placement.ShowStandIn());
  auto cover_at = [&](Placement::Notice notice) {
    return placement.OnConfigured(notice, kWanted).cover_at;
  };
  EXPECT_EQ(cover_at({kMapSerial + 1, true, kWanted}), std::nullopt) << "where it was asked";
  EXPECT_EQ(cover_at({kMapSerial + 2, true, kElsewhere}), kElsewhere) << "moved by the manager";
  EXPECT_EQ(cover_at({kMapSerial + 3, true, kElsewhere}), std::nullopt) << "already there";
  EXPECT_EQ(cover_at({kMapSerial + 4, true, kWanted}), kWanted) << "moved back";
  placement.OnReparented(true);
  // Once the window is framed, a notice with the flag false is not used for the cover.
  EXPECT_EQ(cover_at({kMapSerial + 5, false, kElsewhere}), std::nullopt)
      << "the server's notice of a framed window is in its frame's coordinates";
  placement.AskMove(kMoveSerial, kWanted);
  EXPECT_EQ(cover_at({kMoveSerial - 1, true, kElsewhere}), std::nullopt)
      << "it stands in where the window is to go, until the server has it there";
}

TEST(X11Placement, HidingUncoversTheWindow) {
  Placement placement = Mapped();
  placement.Cover();
  EXPECT_TRUE(placement.ShowStandIn());
  EXPECT_TRUE(placement.Withdraw().stand_in);
  EXPECT_FALSE(placement.covered()) << "shown again, it is covered anew if it must be";
  EXPECT_TRUE(placement.ShowStandIn());
}

}  // namespace
}  // namespace platform::display::x11
