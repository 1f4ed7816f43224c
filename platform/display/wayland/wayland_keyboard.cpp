// Keys through xkbcommon, as the Win32 layer wants them reported.
#include "display/wayland/wayland_keyboard.h"

#include <errno.h>

#include <cstdio>

#include "display/wayland/wayland_library.h"

namespace platform::display::wayland {
namespace {

// xkb numbers keys as Linux input codes plus 8, as X servers do.
constexpr uint32_t kXkbKeycodeOffset = 8;

}  // namespace

Keyboard::Keyboard() = default;

Keyboard::~Keyboard() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

void Keyboard::SetKeymap(std::string_view text) {
  // NOTE: the compositor's keymap is a NUL-terminated string inside a larger mapping.
  pending_keymap_.assign(text.substr(0, text.find('\0')));
}

// xkbcommon is opened, and its context made, with the first keymap compiled, at the first key:
// the band starts without either. Without the library the keys go unreported, said once.
bool Keyboard::OpenContext() {
  if (context_ || no_context_) return context_ != nullptr;
  std::string why_not;
  if (LoadXkbcommon(&why_not)) context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context_) {
    no_context_ = true;
    std::fprintf(stderr, "%s: no keyboard: %s\n", program_invocation_short_name,
                 why_not.empty() ? "xkbcommon has no context" : why_not.c_str());
  }
  return context_ != nullptr;
}

void Keyboard::CompilePendingKeymap() {
  if (pending_keymap_.empty() || !OpenContext()) return;
  std::string text = std::move(pending_keymap_);
  pending_keymap_.clear();
  xkb_keymap* keymap = xkb_keymap_new_from_string(context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return;
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    return;
  }
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = state;
  // The compositor sends the modifiers after a new keymap; these are the latest.
  xkb_state_update_mask(state_, modifiers_.depressed, modifiers_.latched, modifiers_.locked, 0, 0,
                        modifiers_.group);
}

void Keyboard::SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  modifiers_ = {depressed, latched, locked, group};
  if (state_ && pending_keymap_.empty()) {
    xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
  }
}

std::vector<KeyInput> Keyboard::Key(uint32_t input_code, bool down) {
  CompilePendingKeymap();
  if (!state_) return {};
  const xkb_keycode_t keycode = input_code + kXkbKeycodeOffset;
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, keycode);
  auto at_level = [&](xkb_level_index_t level) -> desktop::Keysym {
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, level, &syms);
    // Keys with fewer layouts than the active one fall back to their first.
    if (count <= 0) count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, level, &syms);
    return count > 0 ? syms[0] : 0;
  };
  desktop::KeyFacts facts{.keycode = keycode, .level1 = at_level(0), .level2 = at_level(1)};
  facts.produced = xkb_state_key_get_one_sym(state_, keycode);
  // The character the layout types with the modifiers held, Control's codes included, as a
  // Latin-1 byte; other characters type nothing here.
  uint32_t typed = xkb_state_key_get_utf32(state_, keycode);
  facts.typed = typed > 0 && typed <= 0xFF ? static_cast<uint8_t>(typed) : 0;
  return down ? translator_.Press(facts) : translator_.Release(facts);
}

}  // namespace platform::display::wayland
