#!/usr/bin/env bash
# Fails when the tree strays from its one style: a C++ file that clang-format would change, or
# a data member named in snake case. Members are camelCase with a trailing underscore
# (`blockSize_`), locals and parameters snake_case, so the two never look alike.
#   scripts/check-style.sh
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')

if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-style: clang-format would change the files above; run clang-format -i on them" >&2
  status=1
fi

# A trailing underscore marks a data member; snake_case before it is the other style.
if grep -nE '\b[a-z0-9]+(_[a-z0-9]+)+_\b' "${sources[@]}" | grep -v '^\S*:[0-9]*:\s*//' >&2; then
  echo "check-style: data members are named camelCase_ (blockSize_), not snake_case_" >&2
  status=1
fi
exit $status
