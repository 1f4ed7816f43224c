// sway on its headless backend as a test desktop (1920 × 1080, one output, a plain background,
// no Xwayland), run as an unprivileged user with its own runtime folder; the pointer through a
// virtual pointer of this process's own, keys through wtype, the composed screen through grim,
// a native window through foot.
#pragma once

#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {

// The user sway runs as when the tests run as root (sway refuses root); scripts/install-deps
// creates it.
constexpr const char* kDesktopUser = "stripband-wayland";

class SwayDesktop final : public Desktop {
 public:
  SwayDesktop();
  ~SwayDesktop() override;

  const char* name() const override { return "sway"; }
  std::string Start(uint32_t background) override;
  void KillCompositor() override;
  pid_t compositor_pid() const override { return compositor_ ? compositor_->pid() : -1; }
  std::vector<std::string> ClientEnvironment() const override;
  ScreenImage Capture(const Area& area = {}) override;
  bool Type(const std::vector<std::string>& keys) override;
  // A foot terminal whose background is this colour; sway tiles it over the output.
  void OpenWindow(uint32_t colour) override;
  bool MoveTo(int x, int y) override;
  bool Press(PointerButton button) override;
  bool Release(PointerButton button) override;
  bool Sync() override;

 private:
  struct Client;
  bool Button(uint32_t code, bool pressed);

  std::string socket_;  // the compositor's socket, by its full path
  std::unique_ptr<Client> client_;
  Child* compositor_ = nullptr;
  uint32_t time_ = 0;
};

}  // namespace stripband::wayland_e2e
