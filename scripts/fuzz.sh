#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs each for a given time.
#
#   scripts/fuzz.sh [SECONDS_EACH] [TARGET...]
#
# SECONDS_EACH defaults to 10; 0 only replays the committed corpus and the working corpus, with
# no new inputs, so that its outcome does not depend on luck (the test command does this). The
# targets default to all of them (gpx_scanner gpx_rewriter
# reply_line http_response_parser document_name waypoint_lookup zip_reader ggz_index). Each run starts from the committed corpus in
# fuzz/corpus/TARGET, which holds every earlier finding as a regression case, and grows a working
# corpus in build-fuzz/corpus/TARGET that later runs go on from. A finding stops with its input
# in build-fuzz/findings/TARGET/ and a non-zero exit; copy that input into fuzz/corpus/TARGET/
# once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(gpx_scanner gpx_rewriter reply_line http_response_parser document_name waypoint_lookup zip_reader ggz_index)
fi

build=build-fuzz
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVORINE_FUZZ=ON -DTAVORINE_BUILD_APP=OFF -DTAVORINE_BUILD_TESTS=OFF >/dev/null
fi
cmake --build $build --target fuzzers >/dev/null

# Inputs long enough to cross the 19999-character piece limit for the GPX targets; the others
# need little.
max_len_of() {
  case $1 in
    gpx_scanner | gpx_rewriter) echo 24000 ;;
    reply_line) echo 16384 ;;
    zip_reader) echo 16384 ;;
    ggz_index) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# The targets' scratch files, in memory where the machine offers it; gone when the script ends.
scratch_base=/dev/shm
[[ -d $scratch_base && -w $scratch_base ]] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/tavorine-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TAVORINE_FUZZ_SCRATCH=$scratch

if ((seconds == 0)); then
  budget=(-runs=0)
else
  budget=(-max_total_time="$seconds")
fi

status=0
for target in "${targets[@]}"; do
  work=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$work" "$findings"
  echo "fuzz: $target for ${seconds}s (0: the corpus only)"
  if ! "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
      "${budget[@]}" -max_len="$(max_len_of "$target")" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$build/fuzz-$target.log" 2>&1; then
    echo "fuzz: $target FAILED; input kept in $findings/, log in $build/fuzz-$target.log" >&2
    grep -E 'property failed|ERROR|SUMMARY' "$build/fuzz-$target.log" | head -5 >&2 || true
    status=1
    continue
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/fuzz-$target.log" \
    | sed "s/^/fuzz: $target /"
done
exit $status
