# shellcheck shell=bash
# Sourced by scripts/try for `scripts/try wayland`: the band on a private headless Wayland
# desktop (sway) over the sample desktop, picked up, carried and put down with a virtual
# pointer (swaymsg seat cursor), ended with a key (wtype), a screenshot (grim) at each stage in
# $out/wayland-*.png. Expects $band, $build, $out and sample_desktop from scripts/try.

source scripts/lib/headless-sway.sh

screen_work=$(mktemp -d /tmp/stripband-try-XXXXXX)
chmod 755 "$screen_work"
desktop=$screen_work/desktop.ppm
sample_desktop "$desktop"
chmod 644 "$desktop"
start_headless_sway "$desktop center" "$build/tests/wayland/stripband-virtual-pointer"
say "headless sway at $WAYLAND_DISPLAY"

# Pixel (X, Y) as "R G B": of the screen (grim), and of the desktop picture (a P6 file whose
# header, "P6\n1920 1080\n255\n", is 17 bytes).
screen_pixel() { grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tu1 | xargs; }
desktop_pixel() { tail -c +$((18 + ($2 * 1920 + $1) * 3)) "$desktop" | head -c 3 | od -An -tu1 | xargs; }
tinted() { [ "$(screen_pixel 200 "$1")" != "$(desktop_pixel 200 "$1")" ]; }
# The band's top edge is at row $1: the row is tinted, the one above it is not.
band_at() { tinted "$1" && ! tinted $(($1 - 1)); }
desktop_shown() { [ "$(screen_pixel 200 300)" = "$(desktop_pixel 200 300)" ]; }

mkdir -p "$out"
shots=()
shot() {
  local file=$out/wayland-$1.png
  grim -o HEADLESS-1 "$file"
  shots+=("$file")
}
cursor() { swaymsg -q seat seat0 cursor "$@"; }

wait_for 10 desktop_shown || fail "sway did not show the desktop"
"$band" >"$screen_work/band.log" 2>&1 &
band_pid=$!
started+=("$band_pid")
wait_for 10 band_at 511 || fail "the band did not appear: $(tail -n 3 "$screen_work/band.log")"
say "the band is on screen at y = 511"
shot 1-shown

# A left press on the band (14 rows below its top edge) picks it up; from the first move on,
# the band keeps its top edge 11 rows above the pointer, following the pointer while the
# pointer is over it. Small steps keep it there.
offset=11
cursor set 960 525
cursor press button1
cursor release button1
shot 2-picked-up
carry() {
  local y=$1 to=$2 step
  step=$((to < y ? -5 : 10))
  while [ "$y" -ne "$to" ]; do
    y=$((y + step))
    if ((step > 0 ? y > to : y < to)); then y=$to; fi
    cursor set 960 "$y"
    wait_for 5 band_at $((y - offset)) || fail "the band did not follow the pointer to y = $y"
  done
}
carry 525 300
shot 3-carried-up
carry 300 760
shot 4-carried-down

cursor press button1
cursor release button1
cursor set 960 770
sleep 0.3
band_at $((760 - offset)) || fail "the band moved after it was put down"
shot 5-put-down

wtype a
status=""
band_ended() {
  kill -0 "$band_pid" 2>/dev/null && return 1
  wait "$band_pid" && status=0 || status=$?
}
wait_for 10 band_ended || fail "the band did not end on a typed character"
unset 'started[-1]'
[ "$status" = 0 ] || fail "the band ended with exit code $status"
say "a typed character ended the band with exit code 0"

echo "Screenshots of the headless Wayland desktop, stage by stage:"
printf '  %s\n' "${shots[@]}"
