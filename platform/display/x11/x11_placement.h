// Where an X11 window stands on its way to the screen: asked to map, mapped, asked to move, its
// frame and how far the manager puts it from where it is asked, and whether a stand-in takes
// the pointer for it meanwhile. Each change is a named
// transition that answers what the server must be asked next; nothing here makes a request, so
// the rules can be tested without a server.
#pragma once

#include <optional>

#include "display/display.h"

namespace platform::display::x11 {

class Placement {
 public:
  // What a configure notice says about the window.
  struct Notice {
    unsigned long serial = 0;   // the request the server had taken last
    bool from_manager = false;  // a manager's synthetic notice, in root coordinates
    Rect at;                    // the window's place and size as the notice has them
  };
  struct Answer {
    bool withdraw_stand_in = false;  // the window is where it was moved: the stand-in goes
    bool place_again = false;        // a manager placed a fresh map elsewhere: ask once more
    std::optional<Rect> cover_at;    // the covering stand-in goes where the window now is
  };
  struct Withdrawal {
    bool window = false;    // the server was asked to map it: withdraw it
    bool stand_in = false;  // its stand-in is shown: unmap it
  };

  // The program shows the window: the next commit asks for its map.
  void Show() { map_due_ = true; }
  bool MapDue() const { return map_due_; }
  // The commit asked the server to map it at `at` with request `serial`; the manager's first
  // notice after it is checked against the window's place.
  void AskMap(unsigned long serial, Rect at);
  // The server mapped it. True when it is to take the focus now, asked for before the map.
  bool OnMapped();
  // The program hides the window: every map and move under way is forgotten.
  Withdrawal Withdraw();
  bool mapped() const { return mapped_; }

  // Activation without a window manager. True when the window may take the focus now;
  // otherwise it takes it once mapped, since focusing an unmapped window is an error.
  bool AskFocus();

  // Whether a move needs a stand-in: a manager carries out moves of a mapped window late, and a
  // covered window keeps its stand-in wherever it goes.
  bool NeedsStandIn(bool moves_redirected) const {
    return covered_ || (mapped_ && moves_redirected);
  }
  // The stand-in shows at the window's new place. True when it must be mapped to.
  bool ShowStandIn();
  // The window was asked to move to `at` with request `serial`.
  void AskMove(unsigned long serial, Rect at);
  // After `place_again`, the window was asked once more for its place, `at`, with request
  // `serial`: where the manager puts it then is where it puts the window for every place asked.
  void AskPlaceAgain(unsigned long serial, Rect at);
  // How far from the place asked the manager has put the window on the root, as its answer to
  // the map, then to the request after it, said: its frame's top-left extents under a manager
  // that puts the frame there (awesome), none under one that puts the window itself there.
  // Every place and point of the window's is off by this much on the root.
  Point shift() const { return shift_; }
  // The place the server was last asked for: by the map, its check's second request, or a move.
  Rect asked() const { return moved_since_ ? moved_to_ : asked_; }
  // Where on the root the window will be, asked for `wanted`.
  Rect Shifted(Rect wanted) const {
    return {wanted.left + shift_.x, wanted.top + shift_.y, wanted.right + shift_.x,
            wanted.bottom + shift_.y};
  }

  // The window's shape lets what is beneath show through its holes, and the pointer with it: its
  // stand-in covers it from now on, wherever it goes, and takes the pointer over all of it.
  void Cover() { covered_ = true; }
  // The window's shape is whole again. True when the stand-in must go now: no move is under way
  // that it stands in for.
  bool Uncover();
  bool covered() const { return covered_; }

  // A configure notice about the window, which the surface wants at `wanted`.
  Answer OnConfigured(const Notice& notice, Rect wanted);
  // A manager put the window in a frame of its own, or took it out.
  void OnReparented(bool framed) { framed_ = framed; }

 private:
  Point ShiftOf(const Notice& notice) const;

  bool map_due_ = false;           // shown, not yet asked of the server
  bool mapped_ = false;            // the server has mapped it
  bool focus_on_map_ = false;      // activation was asked for before that
  unsigned long map_serial_ = 0;   // the request that last mapped it, while its place is unchecked
  unsigned long move_serial_ = 0;  // the request that last placed it, until the server has it
  unsigned long place_again_serial_ = 0;  // the map check's second request, until answered
  Rect asked_;                // the place the map, or the map check's second request, asked for
  bool moved_since_ = false;  // a move was asked since then
  Rect moved_to_;             // the place the latest move asked for
  Point shift_;               // see shift()
  bool framed_ = false;       // a manager has put it in a frame of its own
  bool stand_in_shown_ = false;
  bool covered_ = false;                 // the stand-in stays over the window
  std::optional<Rect> cover_elsewhere_;  // where a manager put the window, not where it was asked
};

}  // namespace platform::display::x11
