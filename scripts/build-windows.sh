#!/usr/bin/env bash
# Cross-builds the Windows programs and tests of Tavorine with MinGW-w64 into build-windows/,
# then runs the tests under Wine. Installs what it needs through scripts/setup.sh.
#   scripts/build-windows.sh            configure, build and test
#   scripts/build-windows.sh --no-test  configure and build only
# When build/ holds a Linux build of tavorine-cli and tavorine-rating-service (scripts/test.sh
# makes one first), the tests also run tavorine-cli.exe beside tavorine-cli on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=1
for arg in "$@"; do
  case "$arg" in
    --no-test) run_tests=0 ;;
    *) echo "usage: $0 [--no-test]" >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 fonts-wine googletest nsis zip unzip xvfb xauth locales)
scripts/setup.sh "${packages[@]}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

linux_build=()
if [[ -x build/app/cli/tavorine-cli && -x build/service/rating_service/tavorine-rating-service ]]; then
  linux_build=(-DTAVORINE_LINUX_BUILD="$PWD/build")
fi

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${launcher[@]}" "${linux_build[@]}"
cmake --build build-windows

if ((run_tests)); then
  # The tests run in a Wine prefix of the build's own (build-windows/wineprefix), set up by
  # the first test on its first run.
  # Two at a time: most of the time goes to waiting (Wine starting, a run waiting for another).
  ctest --test-dir build-windows --output-on-failure --timeout 300 -j2
fi
