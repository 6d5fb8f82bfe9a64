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
