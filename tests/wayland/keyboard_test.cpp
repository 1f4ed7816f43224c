// Keys through xkbcommon as the Wayland backend reports them: the keymap a compositor sends
// for a layout, key codes and modifier masks in, Win32's key input out.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <windows.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "display/wayland/wayland_keyboard.h"

namespace platform::display::wayland {
namespace {

// The keymap text a compositor sends for this layout.
std::string KeymapText(const char* layout) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{.rules = nullptr, .model = "pc105", .layout = layout};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap) {
    char* string = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = string;
    free(string);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

// The modifier masks of this keymap's layout for Shift, Control and AltGr (Mod5) held.
struct Held {
  bool shift = false, control = false, altgr = false;
};

uint32_t Mask(const std::string& keymap_text, Held held) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = xkb_keymap_new_from_string(
      context, keymap_text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  uint32_t mask = 0;
  auto bit = [&](const char* name) { return 1u << xkb_keymap_mod_get_index(keymap, name); };
  if (held.shift) mask |= bit(XKB_MOD_NAME_SHIFT);
  if (held.control) mask |= bit(XKB_MOD_NAME_CTRL);
  if (held.altgr) mask |= bit("Mod5");
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return mask;
}

struct KeyCase {
  const char* what;
  const char* layout;
  std::vector<uint32_t> keys;  // pressed and released in turn, with `held` for the last
  Held held;
  uint8_t vk;         // of the last key's press (0xDF: a character key with no other name)
  uint8_t character;  // what it types
  bool dead = false;
};

TEST(WaylandKeyboard, KeysTypeWhatTheActiveLayoutSays) {
  const KeyCase cases[] = {
      {"a", "us", {KEY_A}, {}, 'A', 'a'},
      {"shifted q", "us", {KEY_Q}, {.shift = true}, 'Q', 'Q'},
      {"control b", "us", {KEY_B}, {.control = true}, 'B', 0x02},
      {"Escape", "us", {KEY_ESC}, {}, VK_ESCAPE, 0x1B},
      {"Enter", "us", {KEY_ENTER}, {}, VK_RETURN, '\r'},
      {"Left types nothing", "us", {KEY_LEFT}, {}, VK_LEFT, 0},
      {"the key right of L on a German keyboard", "de", {KEY_SEMICOLON}, {}, 0xDF, 0xF6},
      {"z and y swap places on a German keyboard", "de", {KEY_Y}, {}, 'Z', 'z'},
      {"AltGr q on a German keyboard", "de", {KEY_Q}, {.altgr = true}, 'Q', '@'},
      {"a dead acute", "de", {KEY_EQUAL}, {}, 0xDF, 0xB4, true},
      {"a dead acute, then e", "de", {KEY_EQUAL, KEY_E}, {}, 'E', 0xE9},
      {"the French top row types symbols unshifted", "fr", {KEY_2}, {}, '2', 0xE9},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = KeymapText(c.layout);
    ASSERT_FALSE(text.empty()) << "no keymap for " << c.layout;
    Keyboard keyboard;
    keyboard.SetKeymap(text);
    std::vector<KeyInput> pressed;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      bool last = i + 1 == c.keys.size();
      keyboard.SetModifiers(last ? Mask(text, c.held) : 0, 0, 0, 0);
      pressed = keyboard.Key(c.keys[i], true);
      keyboard.Key(c.keys[i], false);
    }
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(int{pressed[0].vk}, int{c.vk});
    EXPECT_EQ(int{pressed[0].character}, int{c.character});
    EXPECT_EQ(pressed[0].dead, c.dead);
  }
}

TEST(WaylandKeyboard, AKeymapThatDoesNotCompileKeepsTheOldOne) {
  Keyboard keyboard;
  EXPECT_TRUE(keyboard.Key(KEY_A, true).empty()) << "keys before any keymap";
  keyboard.SetKeymap(KeymapText("de"));
  EXPECT_EQ(keyboard.Key(KEY_Y, true).at(0).character, 'z');
  keyboard.SetKeymap("xkb_keymap { nonsense");
  std::vector<KeyInput> pressed = keyboard.Key(KEY_Y, true);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].character, 'z');
}

TEST(WaylandKeyboard, ModifiersSentBeforeTheKeymapIsCompiledHold) {
  // A compositor sends a new keymap and then the modifiers; the keymap is compiled at the key.
  std::string text = KeymapText("us");
  Keyboard keyboard;
  keyboard.SetKeymap(text);
  keyboard.SetModifiers(Mask(text, {.shift = true}), 0, 0, 0);
  EXPECT_EQ(keyboard.Key(KEY_Q, true).at(0).character, 'Q');
}

TEST(WaylandKeyboard, TheKeymapEndsAtItsTerminatingZero) {
  // Compositors send the text NUL-terminated inside a mapping that may be longer.
  std::string text = KeymapText("us");
  text.push_back('\0');
  text += "garbage after the end";
  Keyboard keyboard;
  keyboard.SetKeymap(text);
  EXPECT_EQ(keyboard.Key(KEY_S, true).at(0).character, 's');
}

}  // namespace
}  // namespace platform::display::wayland
