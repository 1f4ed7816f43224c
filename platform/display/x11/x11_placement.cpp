// The transitions of an X11 window's placement, and what each asks of the server.
#include "display/x11/x11_placement.h"

namespace platform::display::x11 {

void Placement::AskMap(unsigned long serial, Rect at) {
  map_due_ = false;
  map_serial_ = serial;
  asked_ = at;
  moved_since_ = false;
}

bool Placement::OnMapped() {
  mapped_ = true;
  const bool focus = focus_on_map_;
  focus_on_map_ = false;
  return focus;
}

Placement::Withdrawal Placement::Withdraw() {
  Withdrawal withdrawal{.window = !map_due_, .stand_in = stand_in_shown_};
  map_due_ = false;
  mapped_ = false;
  map_serial_ = 0;
  move_serial_ = 0;
  place_again_serial_ = 0;
  stand_in_shown_ = false;
  covered_ = false;
  cover_elsewhere_.reset();
  return withdrawal;
}

bool Placement::AskFocus() {
  if (!mapped_) focus_on_map_ = true;
  return mapped_;
}

bool Placement::ShowStandIn() {
  const bool map = !stand_in_shown_;
  stand_in_shown_ = true;
  return map;
}

void Placement::AskMove(unsigned long serial, Rect at) {
  move_serial_ = serial;
  moved_since_ = true;
  moved_to_ = at;
  cover_elsewhere_.reset();  // the stand-in goes where the window is asked to
}

bool Placement::Uncover() {
  covered_ = false;
  const bool withdraw = stand_in_shown_ && !move_serial_;
  if (withdraw) stand_in_shown_ = false;
  return withdraw;
}

void Placement::AskPlaceAgain(unsigned long serial, Rect at) {
  place_again_serial_ = serial;
  asked_ = at;
  moved_since_ = false;
}

// NOTE: a notice's serial says which requests the server had taken, not which one the manager
// answers: after a move asked since the map (openbox sends no notice for a map, only for the
// moves after it) or since the second request, the answer may be the move's. The shift is then
// none if either place gives none, else the request's.
Point Placement::ShiftOf(const Notice& notice) const {
  auto from = [&](Rect asked) {
    return Point{notice.at.left - asked.left, notice.at.top - asked.top};
  };
  const Point from_request = from(asked_);
  if (moved_since_ && from(moved_to_) == Point{}) return Point{};
  return from_request;
}

// NOTE: a manager may put a window it takes on elsewhere than its hints ask (i3 4.22 shifts a
// floating one by the frame it would have drawn around it), yet grants a request to move it
// once it manages it. So the first place a manager reports after a map is checked, and asked
// for again once if it is not the surface's: never more, so a manager that insists on a place
// of its own is not argued with. Where it puts the window for that second request, it puts it
// for every later one: awesome, as ICCCM has it for a window without a gravity of its own,
// puts its frame's corner at the place asked and the window inside, below its title bar. The
// window is shifted by as much as either answer says, until the next one.
Placement::Answer Placement::OnConfigured(const Notice& notice, Rect wanted) {
  Answer answer;
  // The server's own notice is in the parent's coordinates, which are the root's only while
  // the window has no frame.
  if (!notice.from_manager && framed_) return answer;
  // Only a manager's synthetic notice tells of its own placement.
  if (notice.from_manager && map_serial_ && notice.serial >= map_serial_) {
    map_serial_ = 0;
    shift_ = ShiftOf(notice);
    answer.place_again = notice.at != wanted;
  } else if (notice.from_manager && place_again_serial_ && notice.serial >= place_again_serial_) {
    place_again_serial_ = 0;
    shift_ = ShiftOf(notice);
  }
  // A notice made after the server took the last move says where the window is now.
  const Rect expected = Shifted(wanted);
  if (move_serial_ && notice.serial >= move_serial_ && notice.at.left == expected.left &&
      notice.at.top == expected.top && notice.at.Width() >= wanted.Width() &&
      notice.at.Height() >= wanted.Height()) {
    move_serial_ = 0;
    answer.withdraw_stand_in = stand_in_shown_ && !covered_;
    if (answer.withdraw_stand_in) stand_in_shown_ = false;
  }
  // A manager may put the window elsewhere than asked, or move it of its own accord: the
  // stand-in covering it follows, once no move of ours is under way that it stands in for.
  if (covered_ && !move_serial_) {
    const bool at_wanted = notice.at.left == expected.left && notice.at.top == expected.top;
    const std::optional<Rect> elsewhere = at_wanted ? std::nullopt : std::optional(notice.at);
    if (elsewhere != cover_elsewhere_) {
      answer.cover_at = notice.at;
      cover_elsewhere_ = elsewhere;
    }
  }
  return answer;
}

}  // namespace platform::display::x11
