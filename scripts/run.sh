#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tavorine, starts a local rating service with the
# shipped ratings and opens Tavorine on a copy of the shipped sample file. Without a display
# it runs the headless front end on that copy instead and shows the rewritten cache names.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target tavorine tavorine-cli tavorine-rating-service

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavorine-run.XXXXXX")
service_pid=""
stop_service() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT

# The service takes a free port and names it on its first line.
"$root/build/service/rating_service/tavorine-rating-service" --port 0 --ratings "$root/data/ratings.csv" \
  >"$scratch/service.out" 2>"$scratch/service.err" &
service_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$scratch/service.out" && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    cat "$scratch/service.err" >&2
    echo "run: the local rating service did not start" >&2
    exit 1
  fi
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$scratch/service.out")
if [[ -z "$address" ]]; then
  echo "run: the local rating service did not name its port" >&2
  exit 1
fi
export TAVORINE_SERVICE_URL="http://$address/api.php"
cp "$root/data/sample.gpx" "$scratch/sample.gpx"
echo "run: local rating service at $TAVORINE_SERVICE_URL"

# The headless run below names the copy relative to the scratch folder.
cd "$scratch"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  # Tavorine takes no command line; it finds the copy through its settings. The demo keeps
  # its settings in the scratch folder, so the user's own settings are neither read nor written.
  export XDG_CONFIG_HOME="$scratch/config"
  mkdir -p "$XDG_CONFIG_HOME/Brackenfell"
  printf '[main]\ngpxpath=%s\n' "$scratch/sample.gpx" >"$XDG_CONFIG_HOME/Brackenfell/Tavorine.conf"
  echo "run: Tavorine opens with $scratch/sample.gpx: click Add Ratings."
  echo "run: the service stops when you close Tavorine; the rated copy stays in $scratch."
  "$root/build/app/qt/tavorine"
else
  echo "run: no display, so the headless front end rates $scratch/sample.gpx"
  status=0
  "$root/build/app/cli/tavorine-cli" sample.gpx || status=$?
  echo
  echo "Cache names in $scratch/sample.gpx now:"
  grep '<groundspeak:name>' sample.gpx | sed -e 's/^[[:space:]]*//' -e 's/\r$//'
  exit "$status"
fi
