// The scenarios' desktop on Wayland: headless sway or KWin. The band has handled what it was
// given once it has woken and waits again with nothing unread; its place is where the screen
// shows it.
#include <memory>

#include "tests/scenarios/scenario_desktop.h"
#include "tests/support/process_watch.h"
#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/desktop.h"

namespace stripband::scenarios {
namespace {

using wayland_e2e::Band;
using wayland_e2e::Desktop;
using wayland_e2e::DesktopKind;
using wayland_e2e::PointerButton;

// Drives a scenario through one compositor's Desktop: pointer, keys, capture and the compositor's
// loss go straight to it, while the band's place and whether it handled an action are read from
// the screen and from the band's process state.
class WaylandScenarioDesktop final : public ScenarioDesktop {
 public:
  explicit WaylandScenarioDesktop(DesktopKind kind) : desktop_(wayland_e2e::MakeDesktop(kind)) {}

  // Must come before StartBand: the colour kept here is what StartBand and Top look for the band
  // against.
  std::string Start(const Look& look) override {
    background_ = Rgb::Of(look.background);
    return desktop_->Start(look.background);
  }

  std::string StartBand() override {
    band_ = std::make_unique<Band>(*desktop_);
    // Any non-empty return is the failure message; the band is looked for at kBandTop over the
    // kept background.
    if (!band_->WaitShownAt(testing::kBandTop, background_)) {
      return "the band never appeared at row " + std::to_string(testing::kBandTop) +
             "; stderr: " + band_->Stderr();
    }
    return "";
  }
  // A layer surface has no frame.
  Frame BandFrame() const override { return {}; }
  Child& band() override { return band_->process(); }
  std::string BandStderr() override { return band_->Stderr(); }
  void ExpectBandEndsWithZero() override { band_->ExpectEndsWithZero(); }

  bool MoveTo(int x, int y) override { return desktop_->MoveTo(x, y); }
  bool Press(Button button) override { return desktop_->Press(Of(button)); }
  bool Release(Button button) override { return desktop_->Release(Of(button)); }
  bool Type(const std::vector<std::string>& keys) override { return desktop_->Type(keys); }
  // The band's process state is read before act runs, so WokeAndWaits can tell a wake-up that came
  // after it; when act fails the wait is not checked at all.
  bool Handled(const std::function<bool()>& act) override {
    testing::ProcessState before = testing::ReadProcessState(band_->pid());
    return act() && wayland_e2e::WokeAndWaits(*desktop_, band_->pid(), before);
  }

  std::optional<int> Top() override { return wayland_e2e::BandTop(*desktop_, background_); }

  bool CanCapture() const override { return true; }
  ScreenImage Capture() override { return desktop_->Capture(); }
  // Over the whole output: sway tiles it, KWin maximises it.
  void OpenWindow(uint32_t colour) override { desktop_->OpenWindow(colour); }

  // Like Handled and band(), this dereferences band_, which stays null until StartBand.
  bool BringToRest() override { return wayland_e2e::AtRest(*desktop_, band_->pid()); }
  void LoseDisplay(Loss how) override {
    if (how == Loss::kKilled) {
      desktop_->KillCompositor();
    } else {
      desktop_->StopCompositor();
    }
  }
  const std::string& directory() const override { return desktop_->directory(); }

 private:
  // Only kLeft maps to the left button; any other Button presses the right one.
  static PointerButton Of(Button button) {
    return button == Button::kLeft ? PointerButton::kLeft : PointerButton::kRight;
  }

  std::unique_ptr<Desktop> desktop_;
  // White until Start sets it from the look.
  Rgb background_{255, 255, 255};
  std::unique_ptr<Band> band_;
};

}  // namespace

std::unique_ptr<ScenarioDesktop> MakeWaylandDesktop(DesktopKind kind) {
  return std::make_unique<WaylandScenarioDesktop>(kind);
}

}  // namespace stripband::scenarios
