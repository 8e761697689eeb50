#!/usr/bin/env bash
# The native tests again in two sanitizer builds (clang): AddressSanitizer with
# UndefinedBehaviorSanitizer, and ThreadSanitizer. Any report fails the run. Each
# build also runs the failure injection and the stress and prints their figures.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_native_toolchain
need_packages clang-14 libclang-rt-14-dev
mkdir -p "$VEXTURN_BUILD"

# No recovery: the first report ends the process with a failure.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1"

sanitizer_tree() {
  local name="$1" flags="$2"
  build_tree "$name" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer $flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags"
}

# The reliability programs print their figures here rather than inside ctest.
run_tree() {
  local name="$1" tree="$VEXTURN_BUILD/$1"
  log "$name: unit tests"
  ctest --test-dir "$tree" --output-on-failure -j "$VEXTURN_JOBS" -E '^reliability\.'
  log "$name: failure injection"
  "$tree/tests/reliability/vexturn_failure_injection" | tail -n 40
  log "$name: stress"
  "$tree/tests/reliability/vexturn_stress" --frames 100000 --seconds 240
}

sanitizer_tree asan "-fsanitize=address,undefined -fno-sanitize-recover=all"
run_tree asan

sanitizer_tree tsan "-fsanitize=thread"
run_tree tsan
