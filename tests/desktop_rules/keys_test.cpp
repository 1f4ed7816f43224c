// Keys as Win32 programs see them, from what a desktop's keyboard layout says about each key.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>

#include "platform/display/desktop/keys.h"

namespace platform::display {

// Compares all five fields, so EXPECT_EQ on the vectors the translator returns fails when any one
// of them differs, including the dead flag.
bool operator==(const KeyInput& a, const KeyInput& b) {
  return a.vk == b.vk && a.scan == b.scan && a.extended == b.extended &&
         a.character == b.character && a.dead == b.dead;
}

// Googletest finds this through the argument's namespace and uses it in failure messages; int{}
// makes the one-byte vk and character print as numbers rather than as raw characters.
void PrintTo(const KeyInput& key, std::ostream* out) {
  *out << "{vk " << int{key.vk} << ", scan " << key.scan << (key.extended ? " extended" : "")
       << ", character " << int{key.character} << (key.dead ? " dead" : "") << "}";
}

namespace desktop {
namespace {

// Stands for a level the layout leaves empty on a key.
constexpr Keysym kNoSymbol = 0;

// The two keysyms the layout puts on a key unshifted and shifted, the one this press produced, and
// the virtual key Windows would report.
struct VirtualKeyCase {
  const char* what;
  Keysym level1, level2, produced;
  uint8_t vk;
};

TEST(DesktopKeys, VirtualKeysFollowTheLayout) {
  // The French rows get '1' and '2' from their shifted digits, and keypad 1 gives VK_NUMPAD1 or
  // VK_END depending on which of its two keysyms was produced.
  const VirtualKeyCase cases[] = {
      {"a letter", XK_a, XK_A, XK_a, 'A'},
      {"a letter with Shift", XK_q, XK_Q, XK_Q, 'Q'},
      {"a digit", XK_1, XK_exclam, XK_1, '1'},
      {"French top row: & over 1", XK_ampersand, XK_1, XK_ampersand, '1'},
      {"French top row: é over 2", XK_eacute, XK_2, XK_eacute, '2'},
      {"Escape", XK_Escape, kNoSymbol, XK_Escape, VK_ESCAPE},
      {"F4", XK_F4, kNoSymbol, XK_F4, VK_F4},
      {"F12", XK_F12, kNoSymbol, XK_F12, VK_F12},
      {"left Alt", XK_Alt_L, XK_Meta_L, XK_Alt_L, VK_MENU},
      {"right Shift", XK_Shift_R, kNoSymbol, XK_Shift_R, VK_SHIFT},
      {"right Ctrl", XK_Control_R, kNoSymbol, XK_Control_R, VK_CONTROL},
      {"Tab with Shift", XK_Tab, XK_ISO_Left_Tab, XK_ISO_Left_Tab, VK_TAB},
      {"US semicolon", XK_semicolon, XK_colon, XK_semicolon, VK_OEM_1},
      {"US minus", XK_minus, XK_underscore, XK_minus, VK_OEM_MINUS},
      {"US apostrophe", XK_apostrophe, XK_quotedbl, XK_apostrophe, VK_OEM_7},
      {"keypad 1 with Num Lock", XK_KP_End, XK_KP_1, XK_KP_1, VK_NUMPAD0 + 1},
      {"keypad 1 without Num Lock", XK_KP_End, XK_KP_1, XK_KP_End, VK_END},
      {"keypad Enter", XK_KP_Enter, kNoSymbol, XK_KP_Enter, VK_RETURN},
      {"keypad /", XK_KP_Divide, kNoSymbol, XK_KP_Divide, VK_DIVIDE},
      {"Delete", XK_Delete, kNoSymbol, XK_Delete, VK_DELETE},
  };
  for (const VirtualKeyCase& c : cases) {
    EXPECT_EQ(int{VirtualKeyOf(c.level1, c.level2, c.produced)}, int{c.vk}) << c.what;
  }
  // A character key no US key has still is a key.
  EXPECT_NE(VirtualKeyOf(XK_udiaeresis, XK_Udiaeresis, XK_udiaeresis), 0);
  EXPECT_NE(VirtualKeyOf(XK_dead_circumflex, XK_degree, XK_dead_circumflex), 0);
}

// The extended flag is what separates keys with equal codes: Num Lock (77) and Pause (127) both
// have scan 0x45, and only Num Lock is extended.
struct ScanCase {
  const char* what;
  unsigned keycode;  // as X servers number them: the Linux input code plus 8
  KeyScan scan;
};

TEST(DesktopKeys, ScanCodesAreThoseOfThePcKeyboard) {
  const ScanCase cases[] = {
      {"Escape", 9, {0x01, false}},        {"A", 38, {0x1E, false}},
      {"left Shift", 50, {0x2A, false}},   {"F1", 67, {0x3B, false}},
      {"F12", 96, {0x58, false}},          {"keypad .", 91, {0x53, false}},
      {"Num Lock", 77, {0x45, true}},      {"Pause", 127, {0x45, false}},
      {"keypad Enter", 104, {0x1C, true}}, {"right Ctrl", 105, {0x1D, true}},
      {"right Alt", 108, {0x38, true}},    {"Left", 113, {0x4B, true}},
      {"Delete", 119, {0x53, true}},       {"left Windows", 133, {0x5B, true}},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(ScanCodeOf(c.keycode), c.scan) << c.what;
}

// A base letter the accent does not fit composes to 0, as acute on 'x' and cedilla on 'e' show;
// expected values are Latin-1 codes, such as 0xE9 for acute on 'e'.
TEST(DesktopKeys, AccentsComposeWithTheLettersTheyFit) {
  struct Case {
    Keysym dead;
    uint8_t base, composed;
  };
  const Case cases[] = {
      {XK_dead_acute, 'e', 0xE9},      {XK_dead_acute, 'E', 0xC9},   {XK_dead_grave, 'a', 0xE0},
      {XK_dead_circumflex, 'o', 0xF4}, {XK_dead_tilde, 'n', 0xF1},   {XK_dead_diaeresis, 'u', 0xFC},
      {XK_dead_diaeresis, 'y', 0xFF},  {XK_dead_cedilla, 'c', 0xE7}, {XK_dead_abovering, 'A', 0xC5},
      {XK_dead_acute, 'x', 0},         {XK_dead_cedilla, 'e', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int{Compose(DeadKeyAccent(c.dead), c.base)}, int{c.composed})
        << "accent " << int{DeadKeyAccent(c.dead)} << " on " << c.base;
  }
  // A keysym that is no dead key has accent 0.
  EXPECT_EQ(DeadKeyAccent(XK_a), 0);
}

// One key event and what it must give.
struct Step {
  bool press;
  KeyFacts key;
  // One key event can give several inputs, as AltGr gives two, or none at all.
  std::vector<KeyInput> expected;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Facts for the keys the sequences use, by what a US or German layout gives.
const KeyFacts kE{26, XK_e, XK_E, XK_e, 'e'};
// The same keycode 26 as kE, pressed with Shift, so it produces XK_E and 'E'.
const KeyFacts kShiftE{26, XK_e, XK_E, XK_E, 'E'};
const KeyFacts kX{53, XK_x, XK_X, XK_x, 'x'};
const KeyFacts kSpace{65, XK_space, XK_space, XK_space, ' '};
const KeyFacts kShift{50, XK_Shift_L, kNoSymbol, XK_Shift_L, 0};
// kDeadAcute and kDeadGrave are one key, 21, pressed without and with Shift.
const KeyFacts kDeadAcute{21, XK_dead_acute, XK_dead_grave, XK_dead_acute, 0};
const KeyFacts kDeadGrave{21, XK_dead_acute, XK_dead_grave, XK_dead_grave, 0};
// It carries character 0x7F, yet DeleteTypesNothing expects character 0 from it.
const KeyFacts kDelete{119, XK_Delete, kNoSymbol, XK_Delete, 0x7F};
const KeyFacts kAltGr{108, XK_ISO_Level3_Shift, kNoSymbol, XK_ISO_Level3_Shift, 0};
// The Q key at its AltGr level, producing '@' while the vk stays 'Q'.
const KeyFacts kAltGrQ{24, XK_q, XK_Q, XK_at, '@'};
// Ctrl+B carries control character 2, which the expected input keeps.
const KeyFacts kCtrlB{56, XK_b, XK_B, XK_b, 2};

// With the defaults left in place, the key types no character and is neither dead nor extended.
KeyInput In(uint8_t vk, uint16_t scan, uint8_t character = 0, bool dead = false,
            bool extended = false) {
  return {.vk = vk, .scan = scan, .extended = extended, .character = character, .dead = dead};
}

// AltGr is reported as a left Control (scan 0x1D, not extended) followed by an extended right Alt
// (0x38). On release the two come back in reverse order.
const KeyInput kAltGrControl = In(VK_CONTROL, 0x1D);
const KeyInput kAltGrAlt = In(VK_MENU, 0x38, 0, false, true);

class DesktopKeySequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(DesktopKeySequence, GivesWhatWindowsGives) {
  // The same translator serves every step, because a pending dead key must carry over to the key
  // pressed after it.
  KeyTranslator translator;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    auto got = step.press ? translator.Press(step.key) : translator.Release(step.key);
    // The index tells which step of the sequence went wrong.
    EXPECT_EQ(got, step.expected) << "step " << index;
    ++index;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DesktopKeySequence,
    ::testing::Values(
        Sequence{"Letter", {{true, kE, {In('E', 0x12, 'e')}}, {false, kE, {In('E', 0x12)}}}},
        Sequence{"ControlLetter", {{true, kCtrlB, {In('B', 0x30, 2)}}}},
        Sequence{"DeleteTypesNothing", {{true, kDelete, {In(VK_DELETE, 0x53, 0, false, true)}}}},
        Sequence{"DeadKeyThenLetter",
                 {{true, kDeadAcute, {In(0xDF, 0x0D, 0xB4, true)}},
                  {false, kDeadAcute, {In(0xDF, 0x0D)}},
                  {true, kE, {In('E', 0x12, 0xE9)}}}},
        Sequence{"DeadKeyThenSpaceTypesTheAccent",
                 {{true, kDeadGrave, {In(0xDF, 0x0D, '`', true)}},
                  {true, kSpace, {In(VK_SPACE, 0x39, '`')}}}},
        Sequence{"ShiftBetweenDeadKeyAndLetter",
                 {{true, kDeadAcute, {In(0xDF, 0x0D, 0xB4, true)}},
                  {true, kShift, {In(VK_SHIFT, 0x2A)}},
                  {true, kShiftE, {In('E', 0x12, 0xC9)}}}},
        Sequence{"DeadKeyThenALetterItDoesNotFit",
                 {{true, kDeadAcute, {In(0xDF, 0x0D, 0xB4, true)}},
                  {true, kX, {In('X', 0x2D, 'x')}},
                  {true, kX, {In('X', 0x2D, 'x')}}}},
        Sequence{"TwoDeadKeysTypeTheFirstAccent",
                 {{true, kDeadAcute, {In(0xDF, 0x0D, 0xB4, true)}},
                  {true, kDeadGrave, {In(0xDF, 0x0D, 0xB4)}},
                  {true, kE, {In('E', 0x12, 'e')}}}},
        Sequence{"AltGrIsControlWithRightAlt",
                 {{true, kAltGr, {kAltGrControl, kAltGrAlt}},
                  {true, kAltGrQ, {In('Q', 0x10, '@')}},
                  {false, kAltGrQ, {In('Q', 0x10)}},
                  {false, kAltGr, {kAltGrAlt, kAltGrControl}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace desktop
}  // namespace platform::display
