#!/usr/bin/env bash
# Builds and runs every test under a virtual X server, then again with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each fuzzer for a while, then cross-builds the Windows
# programs and runs their tests under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
# Each part's heading says when it starts, in minutes and seconds since the start of the run.
section() { printf '== %s (at %d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

section "Formatting and layers"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
scripts/check_layers.sh

section "Release build and tests"
scripts/build.sh
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build -j2 --output-on-failure

section "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_SANITIZE=ON >/dev/null
cmake --build build-asan
# GTK and its libraries keep caches for the life of the process, which LeakSanitizer would report.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-asan -j2 --output-on-failure

section "Fuzzers (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLE_FUZZ=ON -DBRINDLE_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz
# Shows a fuzzer's last line, or everything it said when it found a crash.
run_quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  tail -n 1 "$log"
  rm -f "$log"
}
for fuzzer in build-fuzz/tests/fuzz/fuzz_*; do
  name=$(basename "$fuzzer")
  cases="tests/fuzz/cases/${name#fuzz_}"  # seeds and every input once found to crash
  run_quietly "$fuzzer" "$cases"/*
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "$name: fuzzing"
  run_quietly "$fuzzer" -max_total_time="$FUZZ_SECONDS" "$corpus" "$cases"
done
# The Windows programs, their suites and their window under Wine (BRINDLE_TEST_WINDOWS=0 leaves
# them out). The first run on a machine builds the Windows libraries from Debian's sources and
# caches them (see docs/windows.md for how long it takes).
if [ "${BRINDLE_TEST_WINDOWS:-1}" = 1 ]; then
  section "Windows build and suites under Wine"
  scripts/test-windows.sh
fi
section "All checks passed"
