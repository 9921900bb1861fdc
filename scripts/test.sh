#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tavorine and its Debian package and runs every
# test: once as it ships, once for Windows under Wine, once more with AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target over its committed corpus. The code style is
# checked first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# One style, before anything is built: a difference from clang-format or a member named in
# the other style fails the run at once.
scripts/check-style.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# The Debian package comes from this same build: the packaging script gives it the prefix /usr
# and Debian's hardening flags before anything is compiled, so the suite below tests the
# programs that the package ships. It also runs the validators and lintian on the package.
scripts/package-deb.sh build | tee build/package-deb.log
cmake --build build
# The package's own test unpacks this package into a scratch root and runs it from there.
TAVORINE_DEB=$(tail -n 1 build/package-deb.log) ctest --test-dir build --output-on-failure --timeout 300

# The Windows programs, cross-built with MinGW-w64 and tested under Wine, tavorine-cli.exe
# beside the tavorine-cli just built.
scripts/build-windows.sh

# The whole suite under the sanitizers. Any finding stops the test that made it.
# Light optimisation and no debug information: the sanitizers still name the function and
# file of a finding, and the build takes half the time on a small machine.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DTAVORINE_SANITIZE=ON
cmake --build build-asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every run is several times slower under the sanitizers, so the crash test kills fewer of them
# here; the build above has killed its full share.
TAVORINE_CRASH_KILLS=10 ctest --test-dir build-asan --output-on-failure --timeout 600 -E '^app\.'
# Qt keeps a few allocations of its own until the process ends (the event point of a synthetic
# mouse click, for one), which LeakSanitizer would report as leaks of ours: the Qt shell's tests
# run without leak checking. The headless program is still leak-checked, by the reliability
# tests above, which run it in child processes.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure --timeout 600 -R '^app\.'

# Every fuzz target over its committed corpus and regression cases. Searching for new inputs is
# left to the fuzz campaigns outside the test command (docs/reliability.md): a search of a few
# seconds finds a new input by luck, and the test command must pass or fail the same every time.
scripts/fuzz.sh 0
