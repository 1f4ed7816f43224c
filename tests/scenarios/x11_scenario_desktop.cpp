// The scenarios' desktop on X11: Xvfb with picom and a window manager, or without a compositor,
// or mutter's Xwayland.
// The band has handled what it was given once it answers a ping that comes after it; its place
// is its window's, as the X server has it, and its frame the one its manager says it drew.
#include <memory>

#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"
#include "tests/scenarios/scenario_desktop.h"
#include "tests/support/process_watch.h"

namespace stripband::scenarios {
namespace {

using e2e::Band;
using e2e::WindowManager;
using e2e::XDesktop;

class X11ScenarioDesktop final : public ScenarioDesktop {
 public:
  X11ScenarioDesktop(WindowManager window_manager, bool compositor)
      : window_manager_(window_manager), compositor_(compositor) {}

  std::string Start(const Look& look) override {
    background_ = look.background;
    return desktop_.Start({.background = look.background,
                           .window_manager = window_manager_,
                           .compositor = compositor_,
                           .keyboard_layout = look.keyboard_layout});
  }

  std::string StartBand() override {
    band_ = std::make_unique<Band>(desktop_);
    auto shown = band_->WaitShown();
    if (!shown) return "the band never appeared; stderr: " + band_->Stderr();
    window_ = shown->window;
    const e2e::FrameExtents frame = desktop_.FrameOf(window_);
    frame_ = {.left = frame.left, .top = frame.top, .right = frame.right, .bottom = frame.bottom};
    return "";
  }
  Frame BandFrame() const override { return frame_; }
  Child& band() override { return band_->process(); }
  std::string BandStderr() override { return band_->Stderr(); }
  void ExpectBandEndsWithZero() override { band_->ExpectEndsWithZero(); }

  bool MoveTo(int x, int y) override {
    return desktop_.Xdotool(
        {"mousemove", std::to_string(x + frame_.left), std::to_string(y + frame_.top)});
  }
  bool Press(Button button) override { return desktop_.Xdotool({"mousedown", Number(button)}); }
  bool Release(Button button) override { return desktop_.Xdotool({"mouseup", Number(button)}); }
  bool Type(const std::vector<std::string>& keys) override {
    for (const std::string& key : keys) {
      if (!desktop_.Xdotool({"key", "--clearmodifiers", key})) return false;
    }
    return true;
  }
  bool Handled(const std::function<bool()>& act) override {
    return act() && desktop_.Ping(window_);
  }

  std::optional<int> Top() override {
    auto where = band_->Where();
    if (!where) return std::nullopt;
    return where->y - frame_.top;
  }

  bool CanCapture() const override { return desktop_.CanCapture(); }
  testing::Showing Showing() const override {
    return compositor_ || window_manager_ == WindowManager::kMutter ? testing::Showing::kBlended
                                                                    : testing::Showing::kSeeThrough;
  }
  ScreenImage Capture() override { return desktop_.Capture(); }
  void OpenWindow(uint32_t colour) override {
    const e2e::XWindow window = desktop_.OpenWindow(0, 300, 1920, 500, colour);
    // NOTE: awesome places a new window where it overlaps no other, whatever place it asks
    // for, and carries out a request to move it once it manages it.
    auto opened = [&] {
      auto where = desktop_.Geometry(desktop_.TopLevel(window));
      return where && where->viewable ? where : std::nullopt;
    };
    if (!Eventually([&] { return opened().has_value(); }) || !desktop_.SyncWindowManager()) return;
    if (auto where = opened(); where && (where->x != 0 || where->y != 300)) {
      desktop_.Xdotool({"windowmove", std::to_string(window), "0", "300"});
    }
  }

  bool BringToRest() override {
    // The compositor starts redirecting, and maps its overlay window, only when it first
    // paints: a window mapped on the desktop, which the band hears of. (mutter composes its
    // screen before it shows a window; without a compositor nothing is redirected.)
    if (compositor_ && desktop_.CanCapture() && !Eventually([&] {
          return !testing::RowNotShownOver(desktop_.Capture(), Rgb::Of(background_),
                                           testing::Showing::kBlended, frame_.top, frame_.bottom)
                      .has_value();
        })) {
      return false;
    }
    // NOTE: the band answers a ping to the root window, and hears its own answer there as a
    // window of the root's: one more wake-up, which may come late. Once the server has sent it
    // (a round trip after the answer), the band has all there was to read.
    if (!desktop_.Ping(window_)) return false;
    desktop_.Sync();
    return Eventually([&] { return testing::AtRestInItsWait(band_->process().pid()); });
  }
  void LoseDisplay(Loss how) override {
    if (how == Loss::kKilled) {
      desktop_.KillServer();
    } else {
      desktop_.Stop();
    }
  }
  const std::string& directory() const override { return desktop_.directory(); }

 private:
  static std::string Number(Button button) { return button == Button::kLeft ? "1" : "3"; }

  WindowManager window_manager_;
  bool compositor_;
  uint32_t background_ = 0xFFFFFF;
  XDesktop desktop_;
  std::unique_ptr<Band> band_;
  e2e::XWindow window_ = 0;
  Frame frame_;
};

}  // namespace

std::unique_ptr<ScenarioDesktop> MakeX11Desktop(WindowManager window_manager, bool compositor) {
  return std::make_unique<X11ScenarioDesktop>(window_manager, compositor);
}

}  // namespace stripband::scenarios
