# shellcheck shell=bash disable=SC2034
# Sourced by scripts/measure-carry-x11: GNOME's compositor, mutter, headless (one virtual monitor,
# 1920 × 1080) with the Xwayland it starts, on a session bus of its own; and the stopping of
# everything started here on every way out of the sourcing script.
#
#   start_headless_mutter   exports the session's DISPLAY, XAUTHORITY, WAYLAND_DISPLAY,
#                           XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS
#   stop_headless_mutter    stops it (and everything else in $started)
#   window_manager_running  true once a manager (mutter, or any other) names itself on the root
#
# Uses say, fail, wait_for and started from scripts/lib/virtual-screen.sh, sourced first.

mutter_work=""
cleanup_headless_mutter() {
  cleanup_virtual_screen
  if [ -n "$mutter_work" ]; then rm -rf "$mutter_work"; fi
}
trap cleanup_headless_mutter EXIT

file_written() { [ -s "$1" ]; }

# NOTE: mutter aborts without a session bus, and says where its displays are only to the
# command it runs, which writes its environment to a file and then waits (mutter ends when it
# does). The wait ends with mutter, by a parent-death signal.
start_headless_mutter() {
  mutter_work=$(mktemp -d /tmp/stripband-mutter-XXXXXX)
  mkdir -m 0700 "$mutter_work/runtime"
  dbus-daemon --session --nofork --nosyslog --print-address=3 \
    --address="unix:path=$mutter_work/bus" 3>"$mutter_work/bus.address" \
    >"$mutter_work/dbus.log" 2>&1 &
  started+=($!)
  wait_for 10 file_written "$mutter_work/bus.address" || fail "dbus-daemon did not start"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$mutter_work/runtime" \
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$mutter_work/bus.address")" \
    mutter --wayland --headless --virtual-monitor 1920x1080 -- sh -c \
    'env > "$0.part" && mv "$0.part" "$0" && exec setpriv --pdeathsig KILL sleep infinity' \
    "$mutter_work/session.env" >"$mutter_work/mutter.log" 2>&1 &
  started+=($!)
  wait_for 30 file_written "$mutter_work/session.env" ||
    fail "mutter did not start: $(tail -n 3 "$mutter_work/mutter.log")"
  local name line
  for name in DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS; do
    line=$(grep -m 1 "^$name=" "$mutter_work/session.env") || fail "mutter's session has no $name"
    export "${line?}"
  done
  wait_for 10 window_manager_running || fail "mutter does not manage windows"
}

# An EWMH manager names a window of its own on the root.
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

stop_headless_mutter() {
  stop_started
  rm -rf "$mutter_work"
  mutter_work=""
}
