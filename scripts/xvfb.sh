# Sourced by the scripts that run the programs on an X server of their own.
# start_xvfb FOLDER: starts Xvfb on a free display, keeping its log and a FIFO in FOLDER; sets
# xvfb_pid and exports DISPLAY once a client can reach the server. Returns 1, with the reason on
# standard error, when it does not come up.
start_xvfb() {
  local work=$1 display i
  # Xvfb picks a free display number itself and writes it to the descriptor it is given.
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! read -r -t 20 display <"$work/displayfd"; then
    echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$display"
  # The display is named before every client can reach it; wait until one does.
  for ((i = 0; i < 100; ++i)); do
    xprop -root >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY does not answer: $(cat "$work/xvfb.log")" >&2
  return 1
}

# start_openbox FOLDER: starts openbox on $DISPLAY, keeping its log in FOLDER; sets wm_pid and
# returns once the window manager has taken the screen (it names its check window on the root),
# so that the first window mapped after it is placed by it. Returns 1, with the reason on
# standard error, when it does not come up within 10 s.
start_openbox() {
  local work=$1 i
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for ((i = 0; i < 100; ++i)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "openbox did not start: $(cat "$work/openbox.log")" >&2
  return 1
}

# The title of window $1 as its _NET_WM_NAME gives it (empty when it has none or is gone).
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
