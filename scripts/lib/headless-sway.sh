# shellcheck shell=bash disable=SC2034
# Sourced by scripts/try and scripts/measure-wayland: a private headless Wayland desktop (sway,
# 1920 × 1080, no Xwayland) with a pointer and a keyboard on its seat, run as the user
# stripband-wayland when this runs as root (sway refuses root; scripts/install-deps adds the
# user), and the stopping of everything started here on every way out of the sourcing script.
#
#   start_headless_sway BACKGROUND POINTER_TOOL
#       exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK; BACKGROUND is sway's output bg
#       ("#ffffff solid_color", "FILE center"); POINTER_TOOL is stripband-virtual-pointer;
#       $sway_refresh, if set, is the output's refresh rate in Hz (60 otherwise)
#   started+=("$pid")                        anything else to stop at the end, last first
#
# Uses say, fail, wait_for and started from scripts/lib/virtual-screen.sh, sourced first.

sway_work=""
cleanup_headless_sway() {
  cleanup_virtual_screen
  if [ -n "$sway_work" ]; then rm -rf "$sway_work"; fi
}
trap cleanup_headless_sway EXIT

sway_socket() { ls "$sway_work/runtime" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -n 1; }
sway_ipc() { ls "$sway_work/runtime" 2>/dev/null | grep -E '^sway-ipc\..*\.sock$' | head -n 1; }
sway_listens() { [ -n "$(sway_socket)" ]; }
sway_ipc_open() { [ -n "$(sway_ipc)" ]; }
sway_answers() { swaymsg -t get_outputs >/dev/null 2>&1; }
line_ready() { grep -qs ready "$1"; }

start_headless_sway() {
  local background=$1 pointer_tool=$2 as=()
  sway_work=$(mktemp -d /tmp/stripband-sway-XXXXXX)
  chmod 755 "$sway_work"
  mkdir -m 0700 "$sway_work/runtime"
  if [ "$(id -u)" -eq 0 ]; then
    id stripband-wayland >/dev/null 2>&1 || fail "no user stripband-wayland (scripts/install-deps adds it)"
    chown stripband-wayland: "$sway_work/runtime"
    as=(setpriv --reuid=stripband-wayland --regid=stripband-wayland --clear-groups)
  fi
  cat >"$sway_work/config" <<CONFIG
output HEADLESS-1 mode --custom 1920x1080@${sway_refresh:-60}Hz position 0 0 bg $background
xwayland disable
default_border none
CONFIG
  chmod 644 "$sway_work/config"
  env -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$sway_work/runtime" HOME="$sway_work" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as[@]}" sway --config "$sway_work/config" >"$sway_work/sway.log" 2>&1 &
  started+=($!)
  wait_for 10 sway_listens || fail "sway did not start: $(tail -n 3 "$sway_work/sway.log")"
  export XDG_RUNTIME_DIR=$sway_work/runtime
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$(sway_socket)
  wait_for 10 sway_ipc_open || fail "sway has no IPC socket"
  export SWAYSOCK=$XDG_RUNTIME_DIR/$(sway_ipc)
  unset DISPLAY
  wait_for 10 sway_answers || fail "sway does not answer"
  # NOTE: with no input device the seat has neither pointer nor keyboard: a virtual pointer,
  # and a wtype that waits for an hour, stand in for a real desktop's mouse and keyboard.
  "$pointer_tool" >"$sway_work/pointer.log" 2>&1 &
  started+=($!)
  wait_for 10 line_ready "$sway_work/pointer.log" || fail "no virtual pointer"
  wtype -s 3600000 >"$sway_work/wtype.log" 2>&1 &
  started+=($!)
  wait_for 10 seat_has_both || fail "the seat got no pointer and keyboard"
}
seat_has_both() {
  local inputs
  inputs=$(swaymsg -t get_inputs -r)
  grep -q '"type": "pointer"' <<<"$inputs" && grep -q '"type": "keyboard"' <<<"$inputs"
}
