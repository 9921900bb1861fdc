#!/usr/bin/env bash
# Photographs the Windows program's windows into docs/windows-*.png for the README: the main
# window after a finished run, the splash and the About window. The Windows program runs under
# Wine on a virtual X display (xvfb-run), inside a Wine virtual desktop, so that Wine draws the
# frames and caption bars as Windows does; its run asks the local rating service of a Linux
# build (build/), started on a free port of 127.0.0.1, and rewrites a copy of data/sample.gpx.
# Run by hand: it installs what it lacks (Wine's own fonts among them) and builds what it needs
# in build/ and build-windows/; Wine keeps its settings in a prefix of its own,
# build-windows/screenshots-wineprefix, never ~/.wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

say() { echo "screenshots-windows: $*" >&2; }

[[ -f data/sample.gpx && -f data/ratings.csv ]] || { say "data/sample.gpx and data/ratings.csv are needed"; exit 1; }

# Wine's own fonts give the dialogs their Tahoma and the caption buttons their Marlett glyphs.
packages=(wine wine64 fonts-wine xvfb xauth imagemagick g++-mingw-w64-x86-64-posix cmake ninja-build)
scripts/setup.sh "${packages[@]}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# The rating service comes from the Linux build, which scripts/test.sh makes.
if [[ ! -f build/CMakeCache.txt ]]; then
  say "no Linux build in build/ (scripts/test.sh makes one); configuring one for the rating service"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
nice cmake --build build --target tavorine-rating-service
service=build/service/rating_service/tavorine-rating-service
[[ -x "$service" ]] || { say "the Linux build in build/ made no $service"; exit 1; }

if [[ ! -f build-windows/CMakeCache.txt ]]; then
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${launcher[@]}" >/dev/null
fi
nice cmake --build build-windows --target windows-screenshots
program=build-windows/screenshots/windows-screenshots.exe
[[ -f "$program" ]] || { say "the Windows build in build-windows/ made no $program"; exit 1; }

export WINEPREFIX=$root/build-windows/screenshots-wineprefix
export WINEDEBUG=-all
# Mono, Gecko and the desktop menu entries that a new prefix would install are left out.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

work=$(mktemp -d)
# The picture shows the file's path: one on drive C: of the prefix reads as a Windows path.
gpx_folder=$WINEPREFIX/drive_c/Geocaching
service_pid=""
cleanup() {
  if [[ -n "$service_pid" ]]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  # Ends this prefix's Wine session only, whatever the program left behind.
  wineserver -k 2>/dev/null || true
  rm -rf "$work" "$gpx_folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  say "setting up the Wine prefix $WINEPREFIX"
  DISPLAY='' wine wineboot --init >/dev/null 2>&1
  wineserver -w
fi
# Wine's Tahoma (the dialogs' font) and Marlett (the caption buttons' glyphs): this Wine does
# not read them from its own folder, only from the prefix's font folder.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Every window of the prefix opens on one virtual desktop, which Wine draws the frames of.
DISPLAY='' wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shots /f >/dev/null
DISPLAY='' wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shots /d 1024x768 /f >/dev/null
wineserver -w

# The service takes a free port and names it on its first line.
"$service" --port 0 --ratings data/ratings.csv >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/service.out" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.err" >&2; say "the rating service did not start"; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$work/service.out")
[[ -n "$address" ]] || { say "the rating service did not name its port"; exit 1; }

# The run rewrites its GPX file: a copy, never data/sample.gpx. Wine shows the root as drive Z:.
mkdir -p "$gpx_folder"
cp data/sample.gpx "$gpx_folder/sample.gpx"
(
  cd "$work"
  # The Wine session starts on the virtual display and ends before it goes.
  # shellcheck disable=SC2016 # the inner shell expands them
  xvfb-run -a -s "-screen 0 1024x768x24" \
    sh -c 'wineserver -w; wine "$@"; result=$?; wineserver -w; exit $result' sh \
    "$root/$program" "Z:$work" 'C:\Geocaching\sample.gpx' "http://$address/api.php"
) || { say "the Windows program did not photograph every window"; exit 1; }

mkdir -p docs
for name in windows-main-window windows-splash windows-about; do
  convert "$work/$name.bmp" -strip "docs/$name.png"
done

# The main window and the About window in German and Czech (Wine takes the user's language
# from the locale: scripts/setup.sh makes both), at 96 DPI and at 144, which Wine reads from
# the prefix's LogPixels; each on a fresh copy of the sample file.
dpi_key='HKCU\Control Panel\Desktop'
for dpi in 96 144; do
  DISPLAY='' wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wineserver -w
  for locale in de_DE cs_CZ; do
    language=${locale%_*}
    suffix=-$language
    if [[ $dpi == 144 ]]; then suffix=$suffix-144dpi; fi
    mkdir -p "$work/$language-$dpi"
    cp data/sample.gpx "$gpx_folder/sample.gpx"
    (
      cd "$work"
      # shellcheck disable=SC2016 # the inner shell expands them
      LANG=$locale.UTF-8 LC_ALL='' xvfb-run -a -s "-screen 0 1024x768x24" \
        sh -c 'wineserver -w; wine "$@"; result=$?; wineserver -w; exit $result' sh \
        "$root/$program" "Z:$work/$language-$dpi" 'C:\Geocaching\sample.gpx' "http://$address/api.php"
    ) || { say "the Windows program did not photograph every window in $language at $dpi DPI"; exit 1; }
    for name in windows-main-window windows-about; do
      convert "$work/$language-$dpi/$name.bmp" -strip "docs/$name$suffix.png"
    done
  done
done
DISPLAY='' wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
wineserver -w
echo "screenshots-windows: docs/windows-main-window.png docs/windows-splash.png docs/windows-about.png," \
  "docs/windows-main-window-{de,cs}{,-144dpi}.png docs/windows-about-{de,cs}{,-144dpi}.png"
