#!/usr/bin/env bash
# Photographs the main window after a finished run, the splash and the About window into
# docs/*.png, for the README. Builds what it needs in build-screenshots/, starts the local
# rating service on a free port of 127.0.0.1, and runs the sample file (a copy of it) through
# the window on Qt's offscreen platform, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[[ -f data/sample.gpx && -f data/ratings.csv ]] || { echo "screenshots: data/sample.gpx and data/ratings.csv are needed" >&2; exit 1; }

cmake -S scripts/screenshots -B build-screenshots -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-screenshots --target tavorine-screenshots tavorine-rating-service

work=$(mktemp -d)
service_pid=""
cleanup() {
  if [[ -n "$service_pid" ]]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

service=build-screenshots/tavorine/service/rating_service/tavorine-rating-service
# The service takes a free port and names it on its first line.
"$service" --port 0 --ratings data/ratings.csv >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/service.out" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.err" >&2; echo "screenshots: the rating service did not start" >&2; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$work/service.out")
[[ -n "$address" ]] || { echo "screenshots: the rating service did not name its port" >&2; exit 1; }

# The run rewrites its GPX file and leaves the reply file in the current folder: both happen
# in the scratch folder, never in data/.
mkdir -p docs
cp data/sample.gpx "$work/sample.gpx"
(
  cd "$work"
  QT_QPA_PLATFORM=offscreen TAVORINE_SERVICE_URL="http://$address/api.php" \
    "$root/build-screenshots/tavorine-screenshots" "$root/docs" sample.gpx
)
echo "screenshots: docs/main-window.png docs/splash.png docs/about.png"
