#!/usr/bin/env bash
# The viewer in a real X server (Xvfb, no window manager), driven with
# synthetic mouse and keyboard input: File > Open through Qt's file dialog,
# then three drags, a resize and File > Exit. After each step the window's inner area in
# a screenshot must show exactly the right part of what tessaly-render paints
# for the same file.
#
#   open_and_pan.sh TESSALY TESSALY_RENDER COMPARE_REGION JPEG
#
# JPEG must be wider than 486 + 100 and between 352 + 50 and 900 pixels high.
set -euo pipefail

viewer=$1 render=$2 compare=$3 jpeg=$(realpath "$4")
readonly inner_width=486 inner_height=352

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh test installs it)"
done

work=$(mktemp -d)
xvfb_pid="" viewer_pid=""
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Runs "$@" until it succeeds, for at most $1 seconds.
retry_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Prints the visible windows that "xdotool search --onlyvisible $@" finds,
# nothing when there are none. xdotool stops with an X error when a window goes away while
# it looks at the windows, as the File menu's does when the menu closes: such
# a search tells nothing and fails, to be tried again.
visible_windows() {
  local found
  found=$(xdotool search --onlyvisible "$@" 2>"$work/search.log") || true
  [ ! -s "$work/search.log" ] || return 1
  [ -z "$found" ] || printf '%s\n' "$found"
}

# Prints the first visible window named like $1; fails when there is none.
window_named() {
  local found
  found=$(visible_windows --name "$1") && [ -n "$found" ] && printf '%s\n' "$found" | head -n 1
}

"$render" "$jpeg" -o "$work/reference.ppm" >"$work/render.log"

# Xvfb picks a free display itself and tells its number on fd 3. By default
# it resets whenever its last client leaves, and drops whoever is connecting
# at that moment: one xdotool run ending as the viewer connects would leave the
# viewer without a display. -noreset keeps it up.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
retry_for 30 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$viewer" >"$work/viewer.log" 2>&1 &
viewer_pid=$!
window=$(retry_for 30 window_named '^Tessaly by ') ||
  fail "the viewer's window did not appear: $(cat "$work/viewer.log")"
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
[ "$WIDTH" -eq "$inner_width" ] || fail "window is $WIDTH wide, not $inner_width"
# Without a window manager the window has no frame: the menu bar is on top,
# and the inner area fills the rest.
inner_x=$X inner_y=$((Y + HEIGHT - inner_height)) menu_height=$((HEIGHT - inner_height))

# Checks that the inner area shows the reference from (left, top) on.
shows() {
  import -display "$DISPLAY" -window root -depth 8 "$work/shot.ppm" 2>/dev/null &&
    "$compare" "$work/shot.ppm" "$inner_x" "$inner_y" "$work/reference.ppm" "$1" "$2" \
      "$inner_width" "$inner_height" >"$work/compare.log"
}

expect_shows() {
  retry_for 120 shows "$1" "$2" || fail "$3: $(cat "$work/compare.log")"
  echo "ok: $3"
}

# The File menu is a window of the viewer's own beside the main one.
file_menu_shown() {
  local found
  found=$(visible_windows --pid "$viewer_pid") && printf '%s\n' "$found" | grep -qvx -e "$window" -e ''
}

# Clicks File on the menu bar and, once the menu shows, picks an item with
# the arrow keys.
choose_from_file_menu() {
  xdotool mousemove "$((inner_x + 15))" "$((Y + menu_height / 2))" click 1
  retry_for 30 file_menu_shown || fail "the File menu did not appear"
  xdotool key "$@"
}

choose_from_file_menu Down Return  # Open
dialog=$(retry_for 30 window_named '^Select a JPEG Image$') ||
  fail "the Open dialog did not appear"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$jpeg"
xdotool key Return
dialog_closed() {
  local found
  found=$(visible_windows --name '^Select a JPEG Image$') && [ -z "$found" ]
}
retry_for 30 dialog_closed || fail "the Open dialog did not close"

expect_shows 0 0 "the picture appears at the top-left corner"

# Drags with one pointer move each: Qt merges moves that queue up while the
# decode is busy between two bands, but never across a button press.
drag_by() {
  xdotool mousemove "$start_x" "$start_y" mousedown 1
  xdotool mousemove "$((start_x + $1))" "$((start_y + $2))" mouseup 1
}
start_x=$((inner_x + 300)) start_y=$((inner_y + 200))

drag_by -100 -50
expect_shows 100 50 "a drag pans the picture"

# The last move moved the box, so the next drag's move only re-anchors; the
# one after moves right by 300, which the left edge stops at 0.
drag_by 50 0
drag_by 300 0
expect_shows 0 50 "the next drag re-anchors, the one after stops at the left edge"

# An inner area taller than the picture: the resize pulls it back to the top.
xdotool windowsize "$window" "$inner_width" "$((menu_height + 900))"
expect_shows 0 0 "a resize re-clamps the picture"

choose_from_file_menu Up Return  # Exit, the last item
retry_for 30 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "the viewer did not end on Exit"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=""
[ "$status" -eq 0 ] || fail "the viewer ended with status $status: $(cat "$work/viewer.log")"
echo "ok: Exit ends the viewer"
