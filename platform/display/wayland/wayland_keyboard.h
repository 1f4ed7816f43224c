// Keys from a Wayland compositor, through xkbcommon with the keymap the compositor sends.
//
// The compositor hands over the active layout as an xkb keymap and then reports key codes and
// modifier masks; this keeps the keymap and its state and turns each key into the key input
// Win32 reports (virtual key, scan code, the character typed, dead keys), by the rules the
// desktop backends share. Nothing here talks to the compositor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/desktop/keys.h"
#include "display/display.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::display::wayland {

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // A keymap in xkb's text format, from the next key on. It is compiled then, not now: a
  // compositor sends one as the program starts, and compiling it costs milliseconds that the
  // band's first picture should not wait for. One that does not compile leaves the old one.
  void SetKeymap(std::string_view text);
  void SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
  // A key pressed or released, by its Linux input code.
  std::vector<KeyInput> Key(uint32_t input_code, bool down);

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  bool no_context_ = false;     // xkbcommon could not be opened: not tried again
  std::string pending_keymap_;  // sent, not yet compiled
  struct Modifiers {
    uint32_t depressed = 0, latched = 0, locked = 0, group = 0;
  } modifiers_;
  desktop::KeyTranslator translator_;

  bool OpenContext();
  void CompilePendingKeymap();
};

}  // namespace platform::display::wayland
