// Keys from a Wayland compositor, through xkbcommon with the keymap the compositor sends.
//
// The compositor hands over the active layout as an xkb keymap and then reports key codes and
// modifier masks; this keeps the keymap and its state and turns each key into the key input
// Win32 reports (virtual key, scan code, the character typed, dead keys), by the same rules as
// the X11 backend's. Nothing here talks to the compositor.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "display/x11/x11_keyboard.h"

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

  // A keymap in xkb's text format; false (keeping the old one) when it does not compile.
  bool SetKeymap(std::string_view text);
  bool HasKeymap() const { return state_ != nullptr; }
  void SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
  // A key pressed or released, by its Linux input code.
  std::vector<KeyInput> Key(uint32_t input_code, bool down);

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  x11::KeyTranslator translator_;
};

}  // namespace platform::display::wayland
