#!/usr/bin/env bash
# tavorine-cli.exe under Wine beside the Linux tavorine-cli on the same Garmin GGZ files, made
# by our own test writer in the shapes found in the wild, against the Linux
# tavorine-rating-service on 127.0.0.1. Both must leave the same bytes, say the same and end
# alike; the new GGZ passes unzip -t and its index holds (every span at its cache, every CRC the
# file's, the rated names carrying their rating); a GGZ whose index does not match its data is
# refused by both and left as it was.
#
#   ggz_end_to_end.sh WINE WINDOWS_CLI LINUX_CLI LINUX_RATING_SERVICE LINUX_TEST_GGZ DATA_FOLDER
#
# Exits with 77 (skipped) when the Linux programs are not there. Wine's prefix comes from the
# environment (WINEPREFIX), as CTest sets it.
set -euo pipefail

wine=$1 windows_cli=$2 linux_cli=$3 rating_service=$4 test_ggz=$5 data=$6

for program in "$linux_cli" "$rating_service" "$test_ggz"; do
  if [[ ! -x $program ]]; then
    echo "no Linux build of $program" >&2
    exit 77
  fi
done

scratch=$(mktemp -d)
service_pid=""
cleanup() {
  if [[ -n $service_pid ]]; then kill "$service_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$rating_service" --port 0 --ratings "$data/ratings.csv" >"$scratch/service.out" 2>"$scratch/service.err" &
service_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$scratch/service.out")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || fail "the rating service did not say where it listens"
export TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php"

# Runs both programs on one case: `run_both CASE STATUS FILE ARGS...`; the two must end alike,
# with the same output (but for the console's CR LF) and the same file left.
run_both() {
  local case=$1 status=$2 file=$3
  shift 3
  local dir=$scratch/$case
  for side in linux windows; do
    local result=0
    if [[ $side == windows ]]; then
      (cd "$dir/$side" && "$wine" "$windows_cli" "$@" "$file" >"../$side.out" 2>"../$side.err") || result=$?
    else
      (cd "$dir/$side" && "$linux_cli" "$@" "$file" >"../$side.out" 2>"../$side.err") || result=$?
    fi
    [[ $result == "$status" ]] || fail "$case: exit status $result on $side, not $status: $(cat "$dir/$side.err")"
    tr -d '\r' <"$dir/$side.out" >"$dir/$side.out.lf"
    tr -d '\r' <"$dir/$side.err" >"$dir/$side.err.lf"
  done
  diff -u "$dir/linux.out.lf" "$dir/windows.out.lf" || fail "$case: standard output differs"
  diff -u "$dir/linux.err.lf" "$dir/windows.err.lf" || fail "$case: standard error differs"
  cmp -s "$dir/linux/$file" "$dir/windows/$file" || fail "$case: the GGZ files differ"
}

while read -r case file placement shape <&3; do
  mkdir -p "$scratch/$case/linux" "$scratch/$case/windows"
  # shellcheck disable=SC2086 # the shape is a list of words
  "$test_ggz" write "$scratch/$case/original" $shape --gpx "$data/sample.gpx" "$data/sample.gpx"
  cp "$scratch/$case/original" "$scratch/$case/linux/$file"
  cp "$scratch/$case/original" "$scratch/$case/windows/$file"
  run_both "$case" 0 "$file" "--$placement"
  new=$scratch/$case/windows/$file
  grep -q '^Tavorine: GPX File updated with ratings' "$scratch/$case/linux.err" || fail "$case: not rated"
  unzip -tqq "$new" >/dev/null || fail "$case: unzip -t fails on the new GGZ"
  "$test_ggz" check "$new" || fail "$case: the index does not hold"
  rated='<name>Old Mill Race (4.5)</name>'
  [[ $placement == beginning ]] && rated='<name>(4.5) Old Mill Race</name>'
  [[ $(unzip -p "$new" index/com/garmin/geocaches/v0/index.xml | grep -c -F "$rated") == 2 ]] ||
    fail "$case: the index does not name GCTAV01 with its rating in both files"
  echo "ok: $case"
done 3<<'CASES'
crlf-namespaced-indented  caches.ggz   beginning  crlf namespaced indented upper element
lf-bare-one-line          caches.ggz   end        lf bare one-line lower up-to-next folders comment
index-first-named-as-zip  1234567.zip  end        lf namespaced indented upper element index-first
CASES

# An index that does not match its data: refused alike, the GGZ as it was.
case=stale-crc
mkdir -p "$scratch/$case/linux" "$scratch/$case/windows"
"$test_ggz" write "$scratch/$case/original" stale-crc --gpx "$data/sample.gpx"
cp "$scratch/$case/original" "$scratch/$case/linux/caches.ggz"
cp "$scratch/$case/original" "$scratch/$case/windows/caches.ggz"
run_both "$case" 1 caches.ggz --end
grep -q '^Tavorine: Unable to open GGZ file: its index states a CRC for data/1.gpx' "$scratch/$case/linux.err" ||
  fail "$case: not refused for its CRC: $(cat "$scratch/$case/linux.err")"
cmp -s "$scratch/$case/original" "$scratch/$case/windows/caches.ggz" || fail "$case: the refused GGZ changed"
echo "ok: $case"
