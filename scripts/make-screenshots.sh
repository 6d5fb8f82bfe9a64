#!/usr/bin/env bash
# Makes the README's pictures from the built programs, on an X server of its own (Xvfb, with
# openbox as the window manager), so that they show what the programs show:
#   main-window.png   Korvan on the demo image, the tree with a picture's page open
#   file-manager.png  Korvan's file manager (phone mode) connected to the simulated phone
# Usage: scripts/make-screenshots.sh [BUILD_DIR (build/release)] [OUT_DIR (docs/pictures)]
# The demo folder it runs on is its own, made afresh by make-demo and removed again. The tests run
# it on the Debug build (ctest label x11) to see that it still gets both pictures.
# Exit 77 (skipped) when a needed X tool is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
out=${2:-$root/docs/pictures}
korvan=$build/src/app/korvan/Korvan
makedemo=$build/tools/make-demo
simphone=$build/tools/simphone/simphone

for tool in Xvfb openbox xdotool xprop import convert; do
  command -v "$tool" >/dev/null || { echo "make-screenshots: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 77; }
done
for program in "$korvan" "$makedemo" "$simphone"; do
  [ -x "$program" ] || { echo "make-screenshots: $program is not built (make release builds it)" >&2; exit 1; }
done

# A fixed place, so that the path the file manager shows is the same on every run; one run at a
# time has it.
work=${TMPDIR:-/tmp}/korvan-pictures
exec 9>"$work.lock"
flock -n 9 || { echo "make-screenshots: another run is using $work" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work" "$out"
xvfb_pid="" wm_pid="" phone_pid="" korvan_pid=""
cleanup() {
  local rc=$? pid
  for pid in "$korvan_pid" "$phone_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

fail() {
  echo "make-screenshots: $*" >&2
  [ -s "$work/korvan.log" ] && sed 's/^/  korvan: /' "$work/korvan.log" | head -20 >&2
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; ++i)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

source "$root/scripts/xvfb.sh"
start_xvfb "$work" || fail "no X server"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_openbox "$work" || fail "no window manager"

# The demo folder as `make run` has it, with the sound library beside it.
"$makedemo" "$work/demo" >/dev/null
[ -f "$build/src/app/korvan/ma3smwemu_gsm.so" ] && ln -s "$build/src/app/korvan/ma3smwemu_gsm.so" "$work/demo/"

# The simulated phone, with the folders of the demo's file manager profile and two files.
"$simphone" --folder /Sounds --folder /Pictures --folder /Ems --folder /Java --folder /Other \
  --put /Other/whatsnew.txt="$work/demo/whatsnew.txt" --put /Other/idledisplay.cfg="$work/demo/idledisplay.cfg" \
  >"$work/simphone.log" 2>&1 &
phone_pid=$!
wait_for 10 grep -q '^/dev/' "$work/simphone.log" || fail "simphone did not start: $(cat "$work/simphone.log")"
printf '[FileManager]\r\nPortName=%s\r\n' "$(grep -m1 '^/dev/' "$work/simphone.log")" >"$work/demo/Korvan.ini"

(cd "$work/demo" && KORVAN_HOME="$work/demo" exec "$korvan" "$work/demo/Firmwares/demo.bin") >"$work/korvan.log" 2>&1 &
korvan_pid=$!

main_window() { xdotool search --onlyvisible --pid "$korvan_pid" --name '^Korvanta Workbox' 2>/dev/null | head -1; }
has_title() { local id; id=$(main_window); [ -n "$id" ] && [ "$(title_of "$id")" = "$1" ]; }

# What window $1 shows, as a digest.
looks_of() { import -window "$1" rgb:- 2>/dev/null | md5sum; }
# Waits up to $2 seconds for window $1 to show something else than $3.
wait_change() { local id=$1 seconds=$2 before=$3; wait_for "$seconds" sh -c '[ "$(import -window "$0" rgb:- 2>/dev/null | md5sum)" != "$1" ]' "$id" "$before"; }
# True when a menu of Korvan's is open (grep reads all: with pipefail an early exit would fail it).
menu_open() {
  xdotool search --onlyvisible --pid "$korvan_pid" 2>/dev/null | while read -r id; do xprop -id "$id" _NET_WM_WINDOW_TYPE; done |
    grep DROPDOWN_MENU >/dev/null
}

# A window with the WM's frame, as few colours as it needs, no time stamps.
shoot() {
  sleep 0.5
  import -frame -window "$1" "$work/shot.png"
  convert "$work/shot.png" -strip -dither None -colors 256 -define png:exclude-chunks=date,time "PNG8:$out/$2"
  echo "$out/$2"
}

wait_for 60 has_title "Korvanta Workbox v5.4 - [demo.bin]" || fail "Korvan's window with demo.bin did not come up"
main=$(main_window)
xdotool windowactivate --sync "$main"
# The tree has the focus: find "Raw pictures" by typing and open it, then find its first picture.
# Typing again starts a new search only after a pause.
before=$(looks_of "$main")
xdotool type --delay 50 "Raw"
xdotool key Right
wait_change "$main" 20 "$before" || fail "the tree did not open Raw pictures"
sleep 1
before=$(looks_of "$main")
xdotool type --delay 50 "Wallpaper"
wait_change "$main" 20 "$before" || fail "the tree did not show the picture's page"
shoot "$main" main-window.png

# Phone > Phone mode: the file manager connects to the port named in Korvan.ini.
xdotool key --clearmodifiers alt+p
wait_for 20 menu_open || fail "the Phone menu did not open"
xdotool key m
wait_for 30 has_title "Korvanta Workbox v5.4 - [SGH-X100]" || fail "phone mode did not connect to the simulated phone"
sleep 0.5
shoot "$main" file-manager.png
