#!/usr/bin/env bash
# Builds the native programs and their tests under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer in build-asan/, then runs the native tests there. Any report fails
# the run. Not part of CI's time budget: the instrumented build and run take several minutes.
# Extra arguments go to ctest (for example -R tasks_test).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# g++ 12 warns falsely about <regex> internals under the sanitizers' instrumentation, and the
# build treats warnings as errors: that one warning is allowed in this configuration only.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$sanitize -Wno-maybe-uninitialized" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j "$(nproc)"

# The fatal-signal handler's own tests need the signals to reach it, not the sanitizer's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:use_sigaltstack=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-asan
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
echo "sanitizers: the native tests ran clean under ASan+UBSan"
