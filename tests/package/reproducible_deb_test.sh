#!/usr/bin/env bash
# The same sources give the same package, byte for byte, wherever they are built: the checkout
# is copied into two folders of different names and depths, scripts/package-deb.sh builds a
# package in each, and the two must be equal. Where they differ, the members that differ are
# named.
#
#   reproducible_deb_test.sh SOURCE_DIR SCRATCH
#
# Two Release builds of the three programs: about a minute on two cores.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
scratch=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The checkout's files are what git knows of; a tree without git cannot tell them from builds.
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

# The checkout's own files, committed or not, without any build folder.
copy_checkout() {
  mkdir -p "$1"
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar --no-recursion -cf - --) | tar -xf - -C "$1"
}
first=$scratch/one/tavorine
second=$scratch/a-second-place/deeper/tavorine-copy
debs=()
for checkout in "$first" "$second"; do
  copy_checkout "$checkout"
  "$checkout/scripts/package-deb.sh" "$checkout/build-deb" >"$checkout.log" 2>&1 ||
    { cat "$checkout.log" >&2; fail "scripts/package-deb.sh failed in $checkout"; }
  debs+=("$(tail -n 1 "$checkout.log")")
done

if ! cmp "${debs[0]}" "${debs[1]}"; then
  for i in 0 1; do
    mkdir -p "$scratch/unpacked$i"
    (cd "$scratch/unpacked$i" && ar x "${debs[$i]}" && mkdir data control &&
      tar -xf data.tar.* -C data && tar -xf control.tar.* -C control)
  done
  echo "the archives' members:" >&2
  for i in 0 1; do (cd "$scratch/unpacked$i" && sha256sum debian-binary control.tar.* data.tar.*) >&2; done
  diff -r "$scratch/unpacked0/data" "$scratch/unpacked1/data" >&2 || true
  diff -r "$scratch/unpacked0/control" "$scratch/unpacked1/control" >&2 || true
  for i in 0 1; do tar -tvf "$scratch/unpacked$i"/data.tar.* >"$scratch/listing$i"; done
  diff "$scratch/listing0" "$scratch/listing1" >&2 || true
  fail "two builds of the same sources gave different packages"
fi
echo "two builds in two folders gave the same package: $(sha256sum <"${debs[0]}" | cut -d' ' -f1)"
rm -rf "$scratch"
