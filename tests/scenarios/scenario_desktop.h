// One desktop that the band's scenarios run on, whatever its display protocol: how it starts,
// how a user acts on it, and what a test can read back of it. desktops.cpp lists every desktop
// there is; x11_scenario_desktop.cpp and wayland_scenario_desktop.cpp drive the two kinds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/band_on_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/patience.h"
#include "tests/support/screen_image.h"

namespace stripband::scenarios {

using testing::Child;
using testing::Eventually;
using testing::Rgb;
using testing::ScreenImage;

enum class Button { kLeft, kRight };

// The frame a desktop draws around the band, in pixels on each side, as the desktop says:
// awesome's border and title bar. A window manager that frames every window puts the frame's
// corner where the band asks to be, and the band inside it.
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// What a scenario asks of the desktop it starts.
struct Look {
  uint32_t background = 0xFFFFFF;  // the desktop's plain colour, 0xRRGGBB
  // The layout keys are typed through, where the desktop lets a test choose it. Wayland's test
  // desktops type through keymaps of their own, with dead keys and AltGr.
  const char* keyboard_layout = "us";
};

class ScenarioDesktop {
 public:
  virtual ~ScenarioDesktop() = default;

  // An empty string on success, else what went wrong.
  virtual std::string Start(const Look& look) = 0;
  // Starts the program and returns once its band shows where it starts, 1920 x 50 from row 511
  // (inside its frame, where the desktop draws one), and takes the user's keys: an empty
  // string, else what went wrong.
  virtual std::string StartBand() = 0;
  // The frame around the band, as the desktop said when the band started; none where nothing
  // frames it. Points a scenario gives and the band's top it reads are counted from the place
  // the band asks for, the frame's corner: the desktop moves each point by the frame's left and
  // top, and takes its top off the band's top.
  virtual Frame BandFrame() const = 0;
  virtual Child& band() = 0;
  virtual std::string BandStderr() = 0;
  // Waits for the band to end, and expects what every ending gives (band_ending.h).
  virtual void ExpectBandEndsWithZero() = 0;

  // The pointer and the keys; each returns once the desktop has handled it. Keys are named by
  // their X keysyms, modifiers held before them: "shift+q", "dead_acute".
  virtual bool MoveTo(int x, int y) = 0;
  virtual bool Press(Button button) = 0;
  virtual bool Release(Button button) = 0;
  bool Click(Button button) { return Press(button) && Release(button); }
  virtual bool Type(const std::vector<std::string>& keys) = 0;
  // Runs `act` and returns once the band has handled all that it caused; false when the act
  // failed or the band never did. The act must give the band something (a key, a pointer event
  // on or off the band).
  virtual bool Handled(const std::function<bool()>& act) = 0;
  bool Step(int x, int y) {
    return Handled([&] { return MoveTo(x, y); });
  }

  // The band's top row where the desktop has it; nothing when it cannot be told.
  virtual std::optional<int> Top() = 0;
  bool WaitForTop(int top) {
    return Eventually([&] { return Top() == top; });
  }

  // Whether the screen can be read back; mutter keeps its screen to itself.
  virtual bool CanCapture() const = 0;
  // How the band shows there: blended by a compositor, or see-through on an X server without
  // one.
  virtual testing::Showing Showing() const { return testing::Showing::kBlended; }
  virtual ScreenImage Capture() = 0;
  // Another program's window in one colour, opened after the band over its rows and at least
  // rows 300 to 799.
  virtual void OpenWindow(uint32_t colour) = 0;

  // Returns once the band has handled everything the desktop gave it and waits with nothing
  // unread, so that only something new can wake it.
  virtual bool BringToRest() = 0;
  // The display server, or the compositor, killed as a crash would end it, or ended in order as
  // at a logout.
  enum class Loss { kKilled, kEnded };
  virtual void LoseDisplay(Loss how) = 0;
  // A folder of this desktop's own, for logs.
  virtual const std::string& directory() const = 0;
};

}  // namespace stripband::scenarios
