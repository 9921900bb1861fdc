#!/usr/bin/env bash
# Photographs the main window after a finished run, the splash and the About window into
# docs/*.png, for the README, and the main window once more after a finished run on a pocket
# query's zip (docs/main-window-zip.png). Builds what it needs in build-screenshots/, starts
# the local rating service on a free port of 127.0.0.1, and runs the sample file (a copy of
# it), then a zip made of it and of scripts/screenshots/sample-wpts.gpx, through the window on
# Qt's offscreen platform, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[[ -f data/sample.gpx && -f data/ratings.csv ]] || { echo "screenshots: data/sample.gpx and data/ratings.csv are needed" >&2; exit 1; }
for tool in zip unzip cmp; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is needed (scripts/setup.sh installs it)" >&2; exit 1; }
done

cmake -S scripts/screenshots -B build-screenshots -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-screenshots --target tavorine-screenshots tavorine-rating-service

# The zip's full path shows in the picture of its run, so the scratch folder has the same name
# on every run, wherever the checkout is: the same input gives the same pictures. It is made
# private and new each time; one of that name that is not this user's own folder is refused.
work=/tmp/tavorine-screenshots
if [[ -e $work || -L $work ]]; then
  [[ -d $work && ! -L $work && -O $work ]] ||
    { echo "screenshots: $work is there and is not a folder of this user's own: remove it" >&2; exit 1; }
  rm -rf "$work"
fi
mkdir -m 0700 "$work" || { echo "screenshots: cannot make $work" >&2; exit 1; }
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

# The runs rewrite their files and leave the reply file in the current folder: all of that
# happens in the scratch folder, never in data/.
mkdir -p docs
cp data/sample.gpx "$work/sample.gpx"

# A pocket query's zip as the site sends it: the caches and their additional waypoints, named
# by the query's number.
mkdir "$work/query"
cp data/sample.gpx "$work/query/1234567.gpx"
cp scripts/screenshots/sample-wpts.gpx "$work/query/1234567-wpts.gpx"
(cd "$work/query" && zip -q -X -9 "$work/1234567.zip" 1234567.gpx 1234567-wpts.gpx)

(
  cd "$work"
  QT_QPA_PLATFORM=offscreen TAVORINE_SERVICE_URL="http://$address/api.php" \
    "$root/build-screenshots/tavorine-screenshots" "$root/docs" sample.gpx "$work/1234567.zip"
)

# The zip was really rated: it is whole, its caches' member got the same ratings as the copy of
# the sample file on its own, and the waypoints' member, which has no rated cache, is as it was.
# The windows in German and Czech, at 96 DPI and at 144 (a scale of 1.5), each on a fresh copy
# of the sample file.
for language in de cs; do
  for dpi in 96 144; do
    suffix=-$language
    scale=1
    if [[ $dpi == 144 ]]; then suffix=$suffix-144dpi; scale=1.5; fi
    cp data/sample.gpx "$work/sample-$language.gpx"
    (
      cd "$work"
      QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale TAVORINE_SERVICE_URL="http://$address/api.php" \
        TAVORINE_SCREENSHOT_LANGUAGE=$language TAVORINE_SCREENSHOT_SUFFIX=$suffix \
        "$root/build-screenshots/tavorine-screenshots" "$root/docs" "sample-$language.gpx"
    )
  done
done

zip_failed() { echo "screenshots: the zip was not rated: $1" >&2; exit 1; }
unzip -tqq "$work/1234567.zip" || zip_failed "it does not test whole"
unzip -p "$work/1234567.zip" 1234567.gpx >"$work/zip-caches.gpx" || zip_failed "1234567.gpx does not inflate"
unzip -p "$work/1234567.zip" 1234567-wpts.gpx >"$work/zip-wpts.gpx" || zip_failed "1234567-wpts.gpx does not inflate"
! cmp -s "$work/zip-caches.gpx" data/sample.gpx || zip_failed "1234567.gpx is as it was"
grep -q '<groundspeak:name>Old Mill Race (4.5)</groundspeak:name>' "$work/zip-caches.gpx" \
  || zip_failed "1234567.gpx carries no rating of GCTAV01"
cmp -s "$work/zip-caches.gpx" "$work/sample.gpx" || zip_failed "1234567.gpx differs from the rated sample file"
cmp -s "$work/zip-wpts.gpx" scripts/screenshots/sample-wpts.gpx || zip_failed "1234567-wpts.gpx changed"
echo "screenshots: docs/main-window.png docs/splash.png docs/about.png docs/main-window-zip.png," \
  "docs/main-window-{de,cs}{,-144dpi}.png docs/about-{de,cs}{,-144dpi}.png"
