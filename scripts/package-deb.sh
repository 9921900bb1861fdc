#!/usr/bin/env bash
# Builds the Debian package tavorine_<version>_<arch>.deb from a Release build and checks it
# with the validators a Debian maintainer uses: desktop-file-validate, appstreamcli and lintian.
#
#   scripts/package-deb.sh [BUILD_DIR [OUTPUT_DIR]]
#
# BUILD_DIR (build-deb unless given) is configured for Release with the prefix /usr, the
# programs' home once installed, and Debian's hardening flags; only the three programs are
# built in it. A build folder of other flags is built anew. The package lands in
# OUTPUT_DIR (BUILD_DIR unless given) and its path is the last line printed.
set -euo pipefail
umask 022

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build-deb}")
output_dir=$(realpath -m "${2:-$build_dir}")
packaging=$source_dir/packaging/deb

fail() {
  echo "package-deb: $*" >&2
  exit 1
}

for tool in cmake dpkg-shlibdeps dpkg-deb lintian desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup.sh installs it"
done

# Every time stamp in the package, and any that the compiler would write, is the changelog's,
# so that the same sources give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$packaging/changelog" -STimestamp)
export SOURCE_DATE_EPOCH

# Built as Debian builds its packages: hardened (stack protector, checked string functions,
# read-only relocations bound at start). Release keeps its own optimisation and no debug
# information, so only the hardening is taken from dpkg-buildflags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
hardening=()
for flag in $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS); do
  case $flag in
    -g | -O* | -ffile-prefix-map=*) ;;
    *) hardening+=("$flag") ;;
  esac
done
# Reproducible, as Debian's reproducible builds expect: the folders of the checkout and of the
# build appear in the programs as "." whatever they are called (dpkg-buildflags maps only the
# folder it runs in), and the service names no ratings file in the checkout.
hardening+=("-ffile-prefix-map=$source_dir=." "-ffile-prefix-map=$build_dir=.")
# The rating service finds its ratings under the prefix it was configured with, so the prefix
# is set before the build, not only at install time.
configure=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTAVORINE_RATINGS_FROM_CHECKOUT=OFF
           "-DCMAKE_CXX_FLAGS=${hardening[*]}"
           "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
# A folder of its own needs neither the tests nor GoogleTest; a given build keeps its tests.
[[ -f $build_dir/CMakeCache.txt ]] || configure+=(-G Ninja -DTAVORINE_BUILD_TESTS=OFF)
cmake -S "$source_dir" -B "$build_dir" "${configure[@]}" >/dev/null
if grep -q '^TAVORINE_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  fail "$build_dir is a sanitizer build; a package wants a plain Release build"
fi
cmake --build "$build_dir" --target tavorine tavorine-cli tavorine-rating-service

# The package's version comes from its changelog; its upstream part must be the program's.
version=$(dpkg-parsechangelog -l "$packaging/changelog" -SVersion)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ ${version%-*} == "$project_version" ]] ||
  fail "the changelog's version $version does not belong to Tavorine $project_version"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

# dpkg-shlibdeps and dpkg-gencontrol work in a Debian source tree's layout: debian/control,
# debian/changelog and the package's root in debian/tavorine.
work=$build_dir/deb
root=$work/debian/tavorine
rm -rf "$work"
mkdir -p "$work/debian"
cp "$packaging/control" "$packaging/changelog" "$work/debian/"
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null

# As dh_strip and dh_compress would: no symbols or build notes in the programs, manual pages
# and the larger documents compressed without names or times inside.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root"/usr/bin/*
gzip -9n "$root"/usr/share/man/man1/*.1 "$root"/usr/share/man/*/man1/*.1
doc=$root/usr/share/doc/tavorine
gzip -9n "$doc/README.md"
cp "$packaging/copyright" "$doc/copyright"
gzip -9n -c "$packaging/changelog" >"$doc/changelog.Debian.gz"
install -D -m 0644 "$packaging/lintian-overrides" "$root/usr/share/lintian/overrides/tavorine"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# The dependencies are the libraries that the programs themselves link. dpkg-shlibdeps knows
# a package's root by its DEBIAN folder.
mkdir -m 0755 "$root/DEBIAN"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/tavorine.substvars debian/tavorine/usr/bin/*
  dpkg-gencontrol -ptavorine -Pdebian/tavorine -Tdebian/tavorine.substvars -fdebian/files
)
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
# No member is newer than the changelog, as dh_builddeb clamps them: the build's own times stay
# out of the archive. dpkg-deb lists the members sorted by name, owned by root.
find "$root" -newermt "@$SOURCE_DATE_EPOCH" -print0 | xargs -0r touch --no-dereference --date="@$SOURCE_DATE_EPOCH"

mkdir -p "$output_dir"
deb=$output_dir/tavorine_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

desktop-file-validate "$root/usr/share/applications/tavorine.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# Any tag fails the package, down to the pedantic ones: the tags that remain are explained in
# docs/packaging.md and overridden in the package itself.
lintian --fail-on error,warning,info,pedantic --display-info --pedantic "$deb"

echo "$deb"
