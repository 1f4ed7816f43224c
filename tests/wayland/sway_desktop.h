// sway on its headless backend as a test desktop (1920 × 1080, one output, a plain background,
// no Xwayland), run as an unprivileged user with its own runtime folder; the pointer through a
// virtual pointer of this process's own, keys through wtype, the composed screen through grim,
// a native window through foot. Or, for outputs that come and go, sway nested in a headless
// sway: each of its outputs a window there, which goes when that window is closed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {

// The user sway runs as when the tests run as root (sway refuses root); scripts/install-deps
// creates it.
constexpr const char* kDesktopUser = "stripband-wayland";

// An output of the desktop and its place in sway's layout.
struct Output {
  std::string name;
  Area area;
};

class SwayDesktop final : public Desktop {
 public:
  // `nested`: outputs that can go (the headless backend of sway 1.7 cannot disable one).
  explicit SwayDesktop(bool nested = false);
  ~SwayDesktop() override;

  const char* name() const override { return "sway"; }
  std::string Start(uint32_t background) override;
  ScreenImage Capture(const Area& area = {}) override;
  bool Type(const std::vector<std::string>& keys) override;
  // A foot terminal whose background is this colour; sway tiles it over the output.
  void OpenWindow(uint32_t colour) override;
  bool MoveTo(int x, int y) override;
  bool Press(PointerButton button) override;
  bool Release(PointerButton button) override;
  bool Sync() override;

  // swaymsg with these arguments: its output, or nothing when it failed.
  std::optional<std::string> Swaymsg(const std::vector<std::string>& args, bool host = false) const;
  // The outputs enabled now, in sway's order.
  std::vector<Output> Outputs() const;
  // Nested only: a new output of this size with the desktop's background, by its name (empty
  // when it could not be made); and an output taken away, as when it is unplugged.
  std::string AddOutput(int width, int height);
  bool RemoveOutput(const std::string& name);
  // A part of one output (all of it when empty), from the output's top-left corner.
  ScreenImage CaptureOutput(const std::string& name, const Area& area = {});
  // The pointer to a point of one output.
  bool MoveOn(const std::string& name, int x, int y);

 private:
  struct Client;
  void DropClient() override;
  bool Button(uint32_t code, bool pressed);

  bool MoveInLayout(int x, int y);

  const bool nested_;
  std::string output_;  // the first output's name
  std::string host_socket_;
  std::unique_ptr<Client> client_;
  uint32_t time_ = 0;
};

}  // namespace stripband::wayland_e2e
