// The life of a window's layer surface as one value: whether it is asked for, configured and
// shown, taken away by the compositor, what changed since the last commit, and which keyboard
// it asks for. Each transition answers what the compositor is to be asked; the value itself asks
// nothing, so its rules are tested without a compositor.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::display::wayland {

// The layer shell's keyboard interactivity, by its protocol values.
enum class Keys : uint32_t { kNone = 0, kExclusive = 1, kOnDemand = 2 };

class LayerLife {
 public:
  // What a commit begins with for the surface.
  enum class Begin { kUnmap, kMap, kKeep };
  // What the surface's root is to be asked once its subsurface had its place and pixels.
  struct RootAsks {
    bool configured = false;   // false: nothing reaches the root before its first configure
    bool commit = false;       // commit the root, with the subsurface's place and pixels
    std::optional<Keys> keys;  // set the keyboard interactivity, and commit the root again
  };

  bool mapped() const { return mapped_; }
  // Whether the surface still waits for the commit that first shows it.
  bool unshown() const { return mapped_ && (!configured_ || root_unshown_); }
  bool configured() const { return configured_; }
  // Whether the next commit has something to send that the compositor asked for.
  bool wants_commit() const { return wants_commit_; }

  // The window's place changed.
  void Moved() { place_pending_ = true; }
  // The screen took another size, and with it the place of the clear pixel at its far corner,
  // which the compositor learns with the next commit.
  void ScreenChanged() {
    place_pending_ = true;
    wants_commit_ = true;
  }
  // Its pixels or its input region changed.
  void Redrawn() { content_pending_ = true; }

  // Whether a window just shown asks for its layer surface at once.
  bool MapAtOnce(bool visible) const { return visible && !mapped_ && !closed_; }
  // Asked for: the keyboard it asks for first, exclusively, to have it as it appears.
  Keys Mapped();
  void Unmapped();

  // The compositor's configure: true for the first, which shows the root with its pixel at
  // the next commit; after it, each is answered by a commit of the root at once.
  bool Configured();
  // The compositor took the layer surface away (its output went).
  void Closed();
  // An output came or went: with none left every surface waits, closed; otherwise a closed one
  // is shown again. True when the surface is to go from the output that went, at once.
  bool OutputsChanged(bool outputs_left, bool screen_went);

  // A press on the surface: one that asks for no keyboard asks for it on demand.
  void Pressed(Keys on_demand);
  // The keyboard came: false when the compositor gave it straight back after it left with the
  // pointer elsewhere, which the surface then declines; true when the window gets the focus.
  bool KeyboardEntered(bool pointer_here);
  void KeyboardLeft() { keys_left_ = true; }

  // A commit, in two steps: what to begin with, whether to place and draw (each taken once),
  // then, with whether a picture was drawn and the surface has one, what to ask of the root.
  Begin StartCommit(bool visible);
  bool TakePlace();
  bool TakeContent();
  RootAsks FinishCommit(bool moved, bool drawn, bool has_buffer, Keys on_demand);

 private:
  bool mapped_ = false;
  bool configured_ = false;    // the compositor has sized it: buffers may follow
  bool root_unshown_ = false;  // configured, its root yet to be committed with its pixel
  // Taken away by the compositor: shown again only after an output comes or goes, never at
  // once, lest a compositor that closes every new one keep us in a loop.
  bool closed_ = false;
  bool place_pending_ = false;
  bool content_pending_ = false;
  // The keyboard interactivity last committed, and the one the next commit asks for.
  Keys keys_ = Keys::kExclusive;
  Keys keys_wanted_ = Keys::kExclusive;
  bool keys_left_ = false;  // the compositor took the keyboard away since it last gave it
  bool wants_commit_ = false;
};

}  // namespace platform::display::wayland
