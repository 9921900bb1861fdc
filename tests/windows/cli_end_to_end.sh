#!/usr/bin/env bash
# tavorine-cli.exe under Wine beside the Linux tavorine-cli, both against the Linux
# tavorine-rating-service on 127.0.0.1, on the same inputs: the sample pocket query, a CRLF
# file of several batches, a service that fails some of its batches or all, a path in other
# scripts, new locations whose names Windows keeps for devices or refuses, an interrupted run and
# wrong command lines.
# The rewritten files must be the same bytes, and the output and the exit status the same; only
# the line ends of the output differ, since a Windows console program ends its lines with CR LF.
# The exit status must also be the one that scripts are promised: 0 rewritten (or nothing to
# rate) without a warning, 1 nothing written, 2 rewritten although some batches failed.
#
#   cli_end_to_end.sh WINE WINDOWS_CLI LINUX_CLI LINUX_RATING_SERVICE DATA_FOLDER
#
# Exits with 77 (skipped) when the Linux programs are not there. Wine's prefix comes from the
# environment (WINEPREFIX), as CTest sets it.
set -euo pipefail

wine=$1 windows_cli=$2 linux_cli=$3 rating_service=$4 data=$5

if [[ ! -x $linux_cli || ! -x $rating_service ]]; then
  echo "no Linux tavorine-cli and tavorine-rating-service at $linux_cli and $rating_service" >&2
  exit 77
fi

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

# Starts a service that says "listening on 127.0.0.1:PORT" first: `start_service NAME CMD...`.
start_service() {
  local name=$1
  shift
  "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" &
  service_pid=$!
  for _ in $(seq 100); do
    port=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$scratch/$name.out")
    [[ -n $port ]] && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$scratch/$name.err" >&2
  fail "$name did not say where it listens"
}

stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

# Runs one program in its own copy of the case's folder: `run SIDE CASE ARGS...`.
run() {
  local side=$1 case=$2
  shift 2
  local folder=$scratch/$case/$side
  local status=0
  if [[ $side == windows ]]; then
    (cd "$folder" && "$wine" "$windows_cli" "$@" >"../$side.out" 2>"../$side.err") || status=$?
  else
    (cd "$folder" && "$linux_cli" "$@" >"../$side.out" 2>"../$side.err") || status=$?
  fi
  echo "$status" >"$scratch/$case/$side.status"
}

# The two runs of a case must have ended alike, with the same files left.
compare() {
  local case=$1 dir=$scratch/$1
  cmp -s "$dir/linux.status" "$dir/windows.status" ||
    fail "$case: exit status $(cat "$dir/linux.status") on Linux, $(cat "$dir/windows.status") on Windows"
  for stream in out err; do
    tr -d '\r' <"$dir/windows.$stream" >"$dir/windows.$stream.lf"
    diff -u "$dir/linux.$stream" "$dir/windows.$stream.lf" || fail "$case: standard $stream differs"
  done
  diff -r "$dir/linux" "$dir/windows" >/dev/null || fail "$case: the files differ"
}

# Sets up a case with the file `$2` (a path inside the case's folder) copied from `$3`.
prepare() {
  local case=$1 path=$2 from=$3
  for side in linux windows; do
    mkdir -p "$(dirname "$scratch/$case/$side/$path")"
    cp "$from" "$scratch/$case/$side/$path"
  done
}

# The two ended with the exit status `$2`.
expect_status() {
  local case=$1 status=$2
  [[ $(cat "$scratch/$case/linux.status") == "$status" ]] ||
    fail "$case: exit status $(cat "$scratch/$case/linux.status"), not $status"
}

# Runs both programs on a case that must end with the exit status `$2`: `run_both CASE STATUS ARGS...`.
run_both() {
  local case=$1 status=$2
  shift 2
  run linux "$case" "$@"
  run windows "$case" "$@"
  compare "$case"
  expect_status "$case" "$status"
  echo "ok: $case (exit status $status)"
}

# A pocket query of 650 caches with CR LF line ends, three batches; every third cache has no
# rating, and some ratings and texts hold what must be escaped.
python3 - "$scratch/many.gpx" "$scratch/many.csv" <<'PYTHON'
import sys
gpx, csv = sys.argv[1], sys.argv[2]
ratings = ["4.5", "3/5", "<b>&amp;", "2 ]]> 1", "5/5"]
with open(gpx, "w", newline="\r\n") as out, open(csv, "w") as table:
    table.write("code,rating\n")
    out.write('<?xml version="1.0" encoding="utf-8"?>\n<gpx version="1.0" creator="Groundspeak Pocket Query">\n')
    out.write("  <name>Several batches</name>\n  <desc>A pocket query of several batches</desc>\n")
    for n in range(650):
        code = "GCE%04d" % n
        desc = "<![CDATA[Cache & co %d]]>" % n if n % 7 == 0 else "Cache %d by tester, Traditional Cache (1.5/2)" % n
        out.write('  <wpt lat="51.%04d" lon="-2.%04d">\n    <name>%s</name>\n    <desc>%s</desc>\n' % (n, n, code, desc))
        out.write('    <groundspeak:cache id="%d">\n      <groundspeak:name>Cache %d</groundspeak:name>\n' % (n, n))
        out.write("    </groundspeak:cache>\n  </wpt>\n")
        if n % 3:
            table.write("%s,%s\n" % (code, ratings[n % len(ratings)]))
    out.write("</gpx>\n")
PYTHON
grep -q $'\r$' "$scratch/many.gpx" || fail "the generated pocket query has no CR LF line ends"

start_service rating_service "$rating_service" --port 0 --ratings "$data/ratings.csv"
export TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php"
prepare sample sample.gpx "$data/sample.gpx"
run_both sample 0 --beginning sample.gpx
grep -q '<groundspeak:name>(4.5) Old Mill Race</groundspeak:name>' "$scratch/sample/windows/sample.gpx" ||
  fail "sample: GCTAV01 did not get its rating"
# A device's root: the files of its Garmin/GPX in one run, one with LF line ends, one with CR LF,
# a track file without waypoints and a subfolder that no run reads. Windows names the files
# with backslashes, Linux with slashes; the lines are otherwise the same.
for side in linux windows; do
  gpx_folder="$scratch/device/$side/GARMIN/Garmin/GPX"
  mkdir -p "$gpx_folder/Current" "$scratch/device/$side/GARMIN/Garmin/GGZ"
  tr -d '\r' <"$data/sample.gpx" >"$gpx_folder/a-lf.gpx"
  cp "$data/sample.gpx" "$gpx_folder/b-crlf.gpx"
  printf '<?xml version="1.0"?>\n<gpx version="1.1">\n  <trk><name>Walk</name></trk>\n</gpx>\n' >"$gpx_folder/c-track.gpx"
  cp "$data/sample.gpx" "$gpx_folder/Current/Current.gpx"
done
run linux device --beginning GARMIN
run windows device --beginning GARMIN
sed -i 's#\\#/#g' "$scratch/device/windows.out" "$scratch/device/windows.err"
compare device
expect_status device 0
grep -q '^GARMIN/Garmin/GPX/c-track.gpx: nothing to rate\r\?$' "$scratch/device/linux.out" ||
  fail "device: the track file was not passed over"
for file in a-lf.gpx b-crlf.gpx; do
  grep -q '<groundspeak:name>(4.5) Old Mill Race</groundspeak:name>' "$scratch/device/windows/GARMIN/Garmin/GPX/$file" ||
    fail "device: $file was not rated"
done
cmp -s "$data/sample.gpx" "$scratch/device/windows/GARMIN/Garmin/GPX/Current/Current.gpx" ||
  fail "device: a subfolder's file changed"
echo "ok: device (exit status 0)"
prepare scripts "Grüße z Plzně/キャッシュ.gpx" "$data/sample.gpx"
run_both scripts 0 --end "Grüße z Plzně/キャッシュ.gpx"
grep -q '<groundspeak:name>Old Mill Race (4.5)</groundspeak:name>' "$scratch/scripts/windows/Grüße z Plzně/キャッシュ.gpx" ||
  fail "scripts: GCTAV01 did not get its rating"

# Pocket-query zips, made here by Info-ZIP's zip and Python's zipfile (make_test_zips.py): both
# programs make the same new zip of each, unzip -t passes on it, its caches member is the
# sample as a run on the GPX file alone rates it, its waypoints member and its note lie as they
# were; a zip that is refused stays as it was, with the same message from both. No member is
# written anywhere by its own name.
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<gpx version="1.0">\r\n  <wpt lat="51.1" lon="-2.1">\r\n    <name>PKTAV01</name>\r\n    <desc>Parking</desc>\r\n  </wpt>\r\n</gpx>\r\n' >"$scratch/wpts.gpx"
mkdir -p "$scratch/zips"
python3 "$(dirname "$0")/../support/make_test_zips.py" "$scratch/zips" "$data/sample.gpx" "$scratch/wpts.gpx" >"$scratch/zips.txt"
rated_alone="$scratch/scripts/linux/Grüße z Plzně/キャッシュ.gpx"
while read -r zip; do
  case=zip-${zip%.zip}
  prepare "$case" 1234567.zip "$scratch/zips/$zip"
  status=0
  if [[ $zip == refused_* ]]; then status=1; fi
  run_both "$case" "$status" --end 1234567.zip
  new=$scratch/$case/windows/1234567.zip
  if [[ $zip == refused_* ]]; then
    grep -q '^Tavorine: Unable to open zip file: ' "$scratch/$case/linux.err" || fail "$case: not refused"
    cmp -s "$new" "$scratch/zips/$zip" || fail "$case: the refused zip changed"
    continue
  fi
  grep -q '^Tavorine: GPX File updated with ratings' "$scratch/$case/linux.err" || fail "$case: not rated"
  unzip -tqq "$new" >/dev/null || fail "$case: unzip -t fails on the new zip"
  unzip -p "$new" 1234567-wpts.gpx | cmp -s - "$scratch/wpts.gpx" || fail "$case: the waypoints member changed"
  if [[ $zip == zipfile_dotdot.zip ]]; then
    unzip -p "$new" ../../1234567.gpx | cmp -s - "$rated_alone" || fail "$case: the caches member is not the GPX rewrite"
  else
    unzip -p "$new" 1234567.gpx | cmp -s - "$rated_alone" || fail "$case: the caches member is not the GPX rewrite"
    unzip -p "$new" readme.txt | cmp -s - <(unzip -p "$scratch/zips/$zip" readme.txt) || fail "$case: the note changed"
  fi
done <"$scratch/zips.txt"
[[ -z $(find "$scratch" -name 1234567.gpx) ]] || fail "a member was written out under its own name"
stop_service

# The pocket query against the Linux service, then against one that fails a batch, every batch,
# or knows no cache at all. The batches go from the file's end: the second holds GCE0399 down to
# GCE0150, of which 166 have a rating, so 433 - 166 are rated when it fails.
start_service rating_service "$rating_service" --port 0 --ratings "$scratch/many.csv"
export TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php"
prepare batches caches.gpx "$scratch/many.gpx"
run_both batches 0 --end caches.gpx
grep -q 'Ratings found: 433' "$scratch/batches/linux.out" || fail "batches: not every rated cache was found"
stop_service
printf 'code,rating\n' >"$scratch/none.csv"
# The cases come on their own descriptor, so that no program of a case reads them.
while read -r case failing table status rated <&3; do
  start_service batch_service python3 -B "$(dirname "$0")/batch_service.py" "$scratch/$table" "$failing"
  export TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php"
  prepare "$case" caches.gpx "$scratch/many.gpx"
  run_both "$case" "$status" --end caches.gpx
  grep -q "^Ratings found: $rated\$" "$scratch/$case/linux.out" || fail "$case: not $rated caches rated"
  if ((rated == 0)); then
    cmp -s "$scratch/many.gpx" "$scratch/$case/windows/caches.gpx" || fail "$case: the file changed"
  elif cmp -s "$scratch/many.gpx" "$scratch/$case/windows/caches.gpx"; then
    fail "$case: the file was not rewritten"
  fi
  stop_service
done 3<<'CASES'
one-batch-fails   GCE0300  many.csv  2  267
every-batch-fails *        many.csv  1  0
nothing-to-rate   -        none.csv  0  0
CASES
# A run whose every batch failed said so once, with where and why, and how many batches failed.
[[ $(grep -c '^Tavorine: Failed to get ratings data' "$scratch/every-batch-fails/windows.err") == 1 ]] ||
  fail "every-batch-fails: not one warning"
grep -qE ': HTTP 500 Internal Server Error'$'\r''?$' "$scratch/every-batch-fails/windows.err" ||
  fail "every-batch-fails: the warning does not say why"
grep -q '^Failed batches: [0-9]* of [0-9]*' "$scratch/every-batch-fails/windows.out" ||
  fail "every-batch-fails: the batches that failed are not counted"

# No service at all: one warning that names the address and the refusal, on both.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TAVORINE_SERVICE_URL="http://127.0.0.1:$closed_port/api.php"
prepare unreachable caches.gpx "$scratch/many.gpx"
run_both unreachable 1 --end caches.gpx
[[ $(grep -c '^Tavorine: Failed to get ratings data' "$scratch/unreachable/windows.err") == 1 ]] ||
  fail "unreachable: not one warning"
grep -qxE "http://127.0.0.1:$closed_port/api.php: Connection refused"$'\r''?' "$scratch/unreachable/windows.err" ||
  fail "unreachable: the warning does not name the address and the refusal"

# A service that sends the ratings' POST to a new location whose last segment Windows would take
# for a device or refuse as a file name; both programs must follow it and rate the file alike.
for location in /CON /NUL /aux.php /a:b /x.; do
  start_service relocating_service python3 -B "$(dirname "$0")/relocating_service.py" "$location" "$data/ratings.csv"
  export TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php"
  case=relocated-$(echo "$location" | tr -c 'a-zA-Z' '_')
  prepare "$case" sample.gpx "$data/sample.gpx"
  run_both "$case" 0 --beginning sample.gpx
  grep -q '<groundspeak:name>(4.5) Old Mill Race</groundspeak:name>' "$scratch/$case/windows/sample.gpx" ||
    fail "$case: GCTAV01 did not get its rating"
  stop_service
done

# A service that takes the request and never answers: Ctrl+C (SIGINT, which Wine hands to the
# console's handler as Ctrl+C) cancels the run, and the file stays as it was.
start_service silent_service python3 -c '
import socket
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print("listening on 127.0.0.1:%d" % listener.getsockname()[1], flush=True)
held = []
while True:
    held.append(listener.accept()[0])
'
export TAVORINE_SERVICE_URL="http://127.0.0.1:$port/api.php"
prepare interrupted sample.gpx "$data/sample.gpx"
for side in linux windows; do
  program=("$linux_cli")
  if [[ $side == windows ]]; then program=("$wine" "$windows_cli"); fi
  # exec: the background job is the program itself, whatever Wine's loader does under it.
  (cd "$scratch/interrupted/$side" && exec "${program[@]}" sample.gpx >"../$side.out" 2>"../$side.err") &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^Status: Sending' "$scratch/interrupted/$side.out" 2>/dev/null && break
    sleep 0.1
  done
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  echo "$status" >"$scratch/interrupted/$side.status"
done
compare interrupted
expect_status interrupted 1
grep -q '^Status: Cancelled...$' "$scratch/interrupted/linux.out" || fail "interrupted: not cancelled"
cmp -s "$data/sample.gpx" "$scratch/interrupted/windows/sample.gpx" || fail "interrupted: the file changed"
echo "ok: interrupted"
stop_service

unset TAVORINE_SERVICE_URL
# The expected exit status, then the arguments.
for line in "0 --help" "0 --version" "1 --bogus x.gpx" "1 --beginning --end x.gpx" "1 --end" "1"; do
  status=${line%% *} arguments=${line#"$status"}
  case=arguments-$(echo "$arguments" | tr -c 'a-z' '_')
  mkdir -p "$scratch/$case/linux" "$scratch/$case/windows"
  # shellcheck disable=SC2086  # the words are the arguments
  run_both "$case" "$status" $arguments
done
echo "tavorine-cli.exe behaves as tavorine-cli"
