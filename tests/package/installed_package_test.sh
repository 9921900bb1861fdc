#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a scratch root, never onto this machine,
# then checked and run from there.
#
#   installed_package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR SCRATCH
#
# TAVORINE_DEB names the package to check (the test command hands in the one it has just
# built); without it the package is built here by scripts/package-deb.sh in PACKAGE_BUILD_DIR.
set -euo pipefail
source_dir=$1
package_build_dir=$2
scratch=$3
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

if [[ -n ${TAVORINE_DEB:-} ]]; then
  deb=$(realpath "$TAVORINE_DEB")
else
  "$source_dir/scripts/package-deb.sh" "$package_build_dir" "$scratch" >"$scratch/package-deb.log" ||
    { cat "$scratch/package-deb.log"; fail "scripts/package-deb.sh failed"; }
  deb=$(tail -n 1 "$scratch/package-deb.log")
fi
[[ -f $deb ]] || fail "no package at $deb"
echo "checking $deb"

# The programs run with a home of their own, so that nothing of the user's is read or written.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset TAVORINE_SERVICE_URL DISPLAY WAYLAND_DISPLAY

# --- The package's name and control fields ------------------------------------------------
version=$(dpkg-parsechangelog -l "$source_dir/packaging/deb/changelog" -SVersion)
[[ $(basename "$deb") == "tavorine_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package file is named $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tavorine ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == "Tavorine Developers <dev@tavorine.example>" ]] || fail "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
programs=(tavorine tavorine-cli tavorine-rating-service)

# --- Every library resolves, and the dependencies are exactly those libraries' packages -----
# The package that owns a library; dpkg may know it under /lib or under /usr/lib.
owner() {
  local path candidate
  path=$(realpath "$1")
  for candidate in "$1" "$path" "${path#/usr}" "/usr${path}"; do
    dpkg-query --search "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
  done
  fail "no package owns $1"
}
needed_owners=()
for program in "${programs[@]}"; do
  [[ -x $bin/$program ]] || fail "usr/bin/$program is missing"
  libraries=$(ldd "$bin/$program") || fail "ldd $program failed"
  if grep -q 'not found' <<<"$libraries"; then
    fail "$program needs libraries that are not there:"$'\n'"$libraries"
  fi
  for soname in $(objdump -p "$bin/$program" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' <<<"$libraries")
    [[ -n $path ]] || fail "$program: ldd does not resolve $soname"
    needed_owners+=("$(owner "$path")")
  done
done
expected=$(printf '%s\n' "${needed_owners[@]}" | sort -u)
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
[[ $depends == "$expected" ]] ||
  fail "Depends lists"$'\n'"$depends"$'\n'"but the programs link the libraries of"$'\n'"$expected"
grep -qx libqt6widgets6 <<<"$depends" || fail "Depends lacks libqt6widgets6"

# --- The override of hardening-no-fortify-functions still holds ------------------------------
# lintian is told that the window and the CLI are fortified although they call no checked
# function (packaging/deb/lintian-overrides says why). That holds while the flag reaches the
# build, which the service's checked printf calls show, and while the only fortifiable calls
# of the two stay the reads whose buffers are sized at run time; any other is looked at anew.
hardened_functions=/usr/share/lintian/data/binaries/hardened-functions
imports() { objdump -T "$1" | awk '$3 == "*UND*" { print $NF }' | sort -u; }
imports "$bin/tavorine-rating-service" | grep -q '^__.*printf_chk$' ||
  fail "tavorine-rating-service calls no checked printf: the package is not built with _FORTIFY_SOURCE"
if [[ -f $hardened_functions ]]; then
  for program in tavorine tavorine-cli; do
    unchecked=$(imports "$bin/$program" | grep -vxE 'fread|pread|read' |
      grep -xFf <(sed '/^#/d; /^$/d' "$hardened_functions") || true)
    [[ -z $unchecked ]] ||
      fail "$program calls fortifiable functions that the lintian override does not account for:"$'\n'"$unchecked"
  done
fi

# --- What a desktop, a software centre and man look for -------------------------------------
for path in usr/share/applications/tavorine.desktop \
            usr/share/metainfo/example.tavorine.Tavorine.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/tavorine.png \
            usr/share/icons/hicolor/scalable/apps/tavorine.svg \
            usr/share/doc/tavorine/copyright \
            usr/share/doc/tavorine/changelog.Debian.gz \
            usr/share/tavorine/ratings.csv; do
  [[ -f $root/$path ]] || fail "$path is missing"
done
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/tavorine/copyright" || fail "the copyright file is not machine-readable"
desktop-file-validate "$root/usr/share/applications/tavorine.desktop"
# File managers offer "Open with Tavorine" for the types the entry declares, and hand it the
# file: one file a start (%f), since the window holds one path.
desktop_entry=$root/usr/share/applications/tavorine.desktop
grep -qx 'Exec=tavorine %f' "$desktop_entry" || fail "the menu entry does not start tavorine with one file"
entry_types=$(sed -n 's/^MimeType=//p' "$desktop_entry" | tr ';' '\n' | sed '/^$/d' | sort -u)
[[ $entry_types == "$(printf '%s\n' application/gpx+xml application/x-garmin-ggz application/x-gpx+xml)" ]] ||
  fail "the menu entry opens"$'\n'"$entry_types"$'\n'"not GPX files and GGZ archives alone"
# A software centre shows the types the metainfo names: the entry's, without the old GPX alias.
metainfo_types=$(sed -n 's|^ *<mediatype>\(.*\)</mediatype>$|\1|p' \
  "$root/usr/share/metainfo/example.tavorine.Tavorine.metainfo.xml" | sort -u)
[[ $metainfo_types == "$(grep -vxF -e application/x-gpx+xml <<<"$entry_types")" ]] ||
  fail "the metainfo names the types"$'\n'"$metainfo_types"$'\n'"but the menu entry opens"$'\n'"$entry_types"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.tavorine.Tavorine.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate rejects the metainfo file"

# --- What the desktop opens with Tavorine --------------------------------------------------
# The package's menu entry and MIME type as a desktop meets them once dpkg's triggers have run
# update-mime-database and update-desktop-database: in a data folder of their own beside the
# system's MIME types, with no other program's entry and no default set by anyone, as on a
# desktop that sets none (where a declared type makes Tavorine open every file of it).
mime_package=$root/usr/share/mime/packages/tavorine.xml
[[ -f $mime_package ]] || fail "usr/share/mime/packages/tavorine.xml is missing"
xmllint --noout "$mime_package" || fail "the MIME type file is not XML"
xdg=$scratch/xdg
mkdir -p "$xdg/data/mime/packages" "$xdg/data/applications" "$xdg/config"
cp /usr/share/mime/packages/freedesktop.org.xml "$mime_package" "$xdg/data/mime/packages/"
cp "$desktop_entry" "$xdg/data/applications/"
update-mime-database "$xdg/data/mime"
update-desktop-database "$xdg/data/applications"
on_desktop() {
  XDG_DATA_HOME=$HOME/.local/share XDG_DATA_DIRS=$xdg/data XDG_CONFIG_DIRS=$xdg/config \
    XDG_CURRENT_DESKTOP='' PATH="$bin:$PATH" "$@"
}
for type in application/gpx+xml application/x-garmin-ggz; do
  offered=$(on_desktop gio mime "$type") || fail "gio mime $type failed"
  grep -qxF $'\ttavorine.desktop' <<<"$offered" || fail "the desktop does not offer Tavorine for $type:"$'\n'"$offered"
done
# A zip is every archive's, not Tavorine's: Tavorine is neither its default nor offered for it.
for type in application/zip application/x-zip-compressed; do
  offered=$(on_desktop gio mime "$type") || fail "gio mime $type failed"
  ! grep -qF tavorine.desktop <<<"$offered" || fail "the desktop opens $type with Tavorine:"$'\n'"$offered"
done
# A .ggz is told from a zip by its name alone, and is still a zip to the programs of zips.
python3 -c 'import sys, zipfile; [zipfile.ZipFile(p, "w").writestr("data/a.gpx", "<gpx/>") for p in sys.argv[1:]]' \
  "$scratch/caches.ggz" "$scratch/caches.zip"
content_type() { on_desktop gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
[[ $(content_type "$scratch/caches.ggz") == application/x-garmin-ggz ]] ||
  fail "caches.ggz is of the type '$(content_type "$scratch/caches.ggz")'"
[[ $(content_type "$scratch/caches.zip") == application/zip ]] ||
  fail "caches.zip is of the type '$(content_type "$scratch/caches.zip")'"
grep -qF '<sub-class-of type="application/zip"/>' "$xdg/data/mime/application/x-garmin-ggz.xml" ||
  fail "the GGZ type is no sub-class of application/zip"

# The options each program's --help lists, and those its manual page describes, are the same.
options_in() { grep -oE -- '(^|[][ ,|(])--?[a-z][a-z-]*' | sed 's/^[^-]*//' | sort -u; }
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  [[ -f $page ]] || fail "no manual page for $program"
  gzip -t "$page" || fail "$program.1.gz is not gzip"
  help=$("$bin/$program" --help) || fail "$program --help failed"
  in_help=$(options_in <<<"$help")
  in_page=$(zcat "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' | sed 's/\\-/-/g' | options_in)
  [[ -n $in_help && $in_help == "$in_page" ]] ||
    fail "$program: --help lists"$'\n'"$in_help"$'\n'"its manual page"$'\n'"$in_page"
  [[ $("$bin/$program" --version) == "$program ${version%-*}" ]] ||
    fail "$program --version says '$("$bin/$program" --version)'"
  zcat "$page" | grep -q "^\.TH .*\"Tavorine ${version%-*}\"" || fail "$program.1 belongs to another version"
done

# --- The installed headless front end rates a copy of the sample against the installed service
service_out=$scratch/service.out
"$bin/tavorine-rating-service" --port 0 --ratings "$root/usr/share/tavorine/ratings.csv" \
  >"$service_out" 2>"$scratch/service.err" &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 300); do
  port=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$service_out")
  [[ -n $port ]] && break
  kill -0 "$service" 2>/dev/null || { cat "$scratch/service.err" >&2; fail "the rating service ended"; }
  sleep 0.1
done
[[ -n $port ]] || fail "the rating service never said where it listens"

work=$scratch/work
mkdir -p "$work"
cp "$source_dir/data/sample.gpx" "$work/sample.gpx"
(cd "$work" && TMPDIR="$scratch" TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php" "$bin/tavorine-cli" --beginning sample.gpx) ||
  fail "tavorine-cli failed"
grep -q '<groundspeak:name>(4.5) Old Mill Race</groundspeak:name>' "$work/sample.gpx" ||
  fail "GCTAV01 did not get its rating"
# Ten of the sample's twelve caches are in the ratings, and only those get one.
rated=$(grep -c '<groundspeak:name>(' "$work/sample.gpx" || true)
[[ $rated == 10 ]] || fail "$rated caches rated, not 10"
# The service's replies are kept privately and go with the run: nothing else is in the folder.
[[ $(ls -A "$work") == sample.gpx ]] || fail "the run left files beside the GPX file: $(ls -A "$work")"

# --- The installed window opens on a virtual display ----------------------------------------
xvfb-run -a -e "$scratch/xvfb.err" -s "-screen 0 1024x768x24" "$here/window_shows.sh" "$bin/tavorine" ||
  { cat "$scratch/xvfb.err" >&2; fail "the window of the installed tavorine did not show"; }

echo "the package installs, resolves its libraries, rates the sample and opens its window"
