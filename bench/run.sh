#!/usr/bin/env bash
# The performance suite in one command: sets up the machine, builds Tavorine in Release with the
# benchmarks, and runs bench/run_suite.py, which rewrites docs/performance.md and its plot.
# Options go to run_suite.py (--sizes 1000,10000 --line-ends CRLF for a quick look; --help).
# The whole suite (CR LF and LF files of 1,000 to 200,000 caches, one round each, GPSBabel's
# round trips most of it) takes about 25 minutes; run it on a quiet machine, from a clean commit.
set -euo pipefail
cd "$(dirname "$0")/.."

export PYTHONDONTWRITEBYTECODE=1
scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORINE_BUILD_BENCH=ON -DTAVORINE_BUILD_TESTS=OFF
cmake --build build-bench --target tavorine-cli tavorine-rating-service tavorine-pocket-query tavorine-core-bench

# Debian's python3 has matplotlib (python3-matplotlib); another python3 first on PATH may not.
python=python3
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then python=$candidate; break; fi
done
exec "$python" bench/run_suite.py --build build-bench "$@"
