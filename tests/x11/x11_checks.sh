#!/usr/bin/env bash
# Korvan on a real X server (Xvfb): what the window system is told, which offscreen tests
# cannot see. Usage: x11_checks.sh BUILD_DIR CHECK, CHECK one of
#   title     the title while demo.bin is open and after File > Close firmware
#   cmdline   a missing command-line file: the warning comes up over the drawn main window
#   unknown   a command-line image no description knows: the firmware chooser comes up over the
#             drawn main window
#   about     Help > About shows the about box
#   placement under a window manager, dialogs open over the main window wherever it stands: the
#             options dialog at 192,114 from its corner, the others centred over it (frames
#             included); skipped without openbox
#   nodisplay Korvan and Snapvale without any display (needs no X server)
# KORVAN_SHOTS=folder keeps a screenshot of each check there.
# Exit 77 (skipped) when a needed X tool is missing.
set -euo pipefail

build=$(cd "$1" && pwd)
check=$2
korvan=$build/src/app/korvan/Korvan
makedemo=$build/tools/make-demo

# Without any display both programs say so and end with exit code 2, before Qt would abort.
if [ "$check" = nodisplay ]; then
  for program in Korvan Snapvale; do
    set +e
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/src/app/${program,,}/$program" 2>&1 >/dev/null)
    rc=$?
    set -e
    [ "$rc" = 2 ] || { echo "FAIL: $program ended with $rc: $message"; exit 1; }
    case "$message" in
      "$program: no display found"*) ;;
      *) echo "FAIL: $program said: $message"; exit 1 ;;
    esac
  done
  echo "PASS: nodisplay"
  exit 0
fi

tools="Xvfb xprop xdotool xwininfo import convert"
[ "$check" = placement ] && tools="$tools openbox"
for tool in $tools; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
korvan_pid=""
wm_pid=""
cleanup() {
  local rc=$?
  if [ -n "$korvan_pid" ]; then kill "$korvan_pid" 2>/dev/null; wait "$korvan_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/korvan.log" ] && sed 's/^/  korvan: /' "$work/korvan.log" | head -40
  exit 1
}

source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "$work" || fail "no X server"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
echo "Xvfb on $DISPLAY"

"$makedemo" "$work/demo" >/dev/null
export KORVAN_HOME="$work/demo"
# The leak report is the unit tests' business; here it would only hide the result.
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"

start_korvan() {
  (cd "$work" && exec "$korvan" "$@") >"$work/korvan.log" 2>&1 &
  korvan_pid=$!
}

# The viewable windows of Korvan whose first window type is $1 (NORMAL, DIALOG, DROPDOWN_MENU),
# one id a line.
windows_of_type() {
  local type=$1 id first
  for id in $(xdotool search --onlyvisible --pid "$korvan_pid" 2>/dev/null); do
    first=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/^[^=]*= _NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p')
    if [ "$first" = "$type" ]; then echo "$id"; fi
  done
}

# Waits up to $2 seconds for a viewable window of type $1 and prints its id.
wait_window() {
  local type=$1 seconds=$2 id i
  for ((i = 0; i < seconds * 10; ++i)); do
    kill -0 "$korvan_pid" 2>/dev/null || fail "Korvan ended early"
    id=$(windows_of_type "$type" | head -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Picks a menu item from the keyboard: Alt+$2 opens the menu of window $1, then key $3.
menu_item() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "alt+$2"
  wait_window DROPDOWN_MENU 20 >/dev/null || fail "the menu did not open"
  xdotool key "$3"
}

# The frame of window $1 as the window manager draws it: "x y width height".
frame_of() {
  local x y w h left right top bottom
  x=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$1" | sed -n 's/^ *Width: *//p')
  h=$(xwininfo -id "$1" | sed -n 's/^ *Height: *//p')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^.*= *//p' | tr -d ',')
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}

# Waits up to 10 s for a viewable dialog titled $1 and prints its id.
wait_dialog() {
  local want=$1 id i
  for ((i = 0; i < 100; ++i)); do
    for id in $(windows_of_type DIALOG); do
      if [ "$(title_of "$id")" = "$want" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# As menu_item, for a menu opened again after its window moved: the toolkit may then map the menu
# afresh without its menu type, so any new window of Korvan's counts as the menu.
menu_item_again() {
  local before id i
  before=$(xdotool search --onlyvisible --pid "$korvan_pid" 2>/dev/null | sort)
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "alt+$2"
  for ((i = 0; i < 200; ++i)); do
    for id in $(xdotool search --onlyvisible --pid "$korvan_pid" 2>/dev/null); do
      if ! grep -qx "$id" <<<"$before"; then
        xdotool key "$3"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "the menu did not open"
}

# Closes the dialog $1 with Escape and waits until it is gone.
close_dialog() {
  local i
  for ((i = 0; i < 50; ++i)); do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    if ((i % 10 == 0)); then
      xdotool windowfocus --sync "$1" 2>/dev/null || true
      xdotool key Escape
    fi
    sleep 0.1
  done
  fail "\"$(title_of "$1")\" did not close"
}

# The dialog $2 stands where it should over the main window $1: at offset $3,$4 from its corner,
# or centred over it when no offset is given (within 4 pixels: before a dialog is first mapped its
# frame is taken to be like the main window's, and a dialog's bottom edge may be thinner).
expect_placed() {
  local mx my mw mh dx dy dw dh
  sleep 0.3
  read -r mx my mw mh < <(frame_of "$1")
  read -r dx dy dw dh < <(frame_of "$2")
  if [ $# -ge 4 ]; then
    [ $((dx - mx)) = "$3" ] && [ $((dy - my)) = "$4" ] ||
      fail "\"$(title_of "$2")\" at $dx,$dy, the main window at $mx,$my: not $3,$4 from it"
  else
    local ex=$((2 * dx + dw - 2 * mx - mw)) ey=$((2 * dy + dh - 2 * my - mh))
    [ "${ex#-}" -le 8 ] && [ "${ey#-}" -le 8 ] ||
      fail "\"$(title_of "$2")\" at $dx,$dy ${dw}x$dh is not centred over the main window at $mx,$my ${mw}x$mh"
  fi
}

# Waits up to 10 s for window $1 to carry the title $2.
expect_title() {
  local id=$1 want=$2 got="" i
  for ((i = 0; i < 100; ++i)); do
    got=$(title_of "$id")
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "title is \"$got\", expected \"$want\""
}

shot() {
  [ -n "${KORVAN_SHOTS:-}" ] || return 0
  mkdir -p "$KORVAN_SHOTS"
  import -window root "$KORVAN_SHOTS/$1.png"
}

# The standard deviation of the window's pixels, 0..1: 0 for a window nothing was drawn in.
spread_of() { import -window "$1" png:- 2>/dev/null | convert - -colorspace Gray -format '%[fx:standard_deviation]' info:; }

# The main window is on screen and drawn behind the box $1 (a shot named $2 is kept).
expect_drawn_behind() {
  local main spread
  # The window manager's view of the main window may lag the box by a moment on a busy machine.
  main=$(wait_window NORMAL 3) || fail "the box came up before the main window was on screen"
  sleep 0.3
  shot "$2"
  spread=$(spread_of "$main")
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the main window behind the box is not drawn (spread $spread)"
}

case "$check" in
  title)
    start_korvan "$work/demo/Firmwares/demo.bin"
    main=$(wait_window NORMAL 60) || fail "no main window appeared"
    expect_title "$main" "Korvanta Workbox v5.4 - [demo.bin]"
    shot title-open
    menu_item "$main" f c  # File > Close firmware
    expect_title "$main" "Korvanta Workbox v5.4"
    shot title-closed
    ;;
  cmdline)
    start_korvan "$work/missing.bin"
    box=$(wait_window DIALOG 60) || fail "no warning box appeared"
    [ "$(title_of "$box")" = "Korvanta Workbox v5.4" ] || fail "the box's caption is \"$(title_of "$box")\""
    expect_drawn_behind "$box" cmdline
    ;;
  unknown)
    start_korvan "$work/demo/Firmwares/dmon500.bin"
    box=$(wait_window DIALOG 60) || fail "the firmware chooser did not appear"
    expect_drawn_behind "$box" unknown
    ;;
  about)
    # Help > About, from the keyboard: the box on screen (look at the shot for the layout).
    start_korvan
    main=$(wait_window NORMAL 60) || fail "no main window appeared"
    menu_item "$main" h a
    box=$(wait_window DIALOG 20) || fail "the about box did not appear"
    [ "$(title_of "$box")" = "About" ] || fail "the about box's title is \"$(title_of "$box")\""
    sleep 0.3
    shot about
    ;;
  placement)
    start_openbox "$work" || fail "no window manager"
    start_korvan "$work/demo/Firmwares/demo.bin"
    main=$(wait_window NORMAL 60) || fail "no main window appeared"
    expect_title "$main" "Korvanta Workbox v5.4 - [demo.bin]"
    for at in "300 200" "40 420"; do
      xdotool windowmove --sync "$main" $at
      sleep 0.3
      menu_item_again "$main" o s  # Options > Settings
      box=$(wait_dialog Options) || fail "the options dialog did not appear"
      expect_placed "$main" "$box" 192 114
      shot "placement-options-${at// /-}"
      close_dialog "$box"
      menu_item_again "$main" m v  # Firmware > Software version text
      box=$(wait_dialog "Software version") || fail "the software version box did not appear"
      expect_placed "$main" "$box"
      shot "placement-version-${at// /-}"
      close_dialog "$box"
    done
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
echo "PASS: $check"
