#!/usr/bin/env bash
# Run under a virtual display: window_shows.sh PROGRAM
# Starts PROGRAM and succeeds once its main window is on the screen: a viewable top-level
# window named "Tavorine" of the normal type only (the banner before it, of the same name, is
# a dialog that names the normal type as its fallback). The program is killed either way; it gets no chance to write settings.
set -euo pipefail
program=$1

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

main_window_shown() {
  local id
  for id in $(xwininfo -root -tree | awk '$2 == "\"Tavorine\":" { print $1 }'); do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable' &&
       xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -qx '.* = _NET_WM_WINDOW_TYPE_NORMAL'; then
      echo "window_shows: main window $id"
      return 0
    fi
  done
  return 1
}

# The banner stays three seconds; a minute is only the point at which to give up.
for _ in $(seq 600); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "window_shows: $program ended with status $status before its window showed" >&2
    exit 1
  fi
  main_window_shown && exit 0
  sleep 0.1
done
echo "window_shows: no main window of $program within a minute" >&2
xwininfo -root -tree >&2
exit 1
