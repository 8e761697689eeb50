#!/usr/bin/env bash
# The allocator fuzzer (libFuzzer, clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) for a bounded time, from the seed corpus in
# fuzzers/corpus and what earlier runs on this machine added to it. Any finding
# (a crash, a sanitizer report, a leak, a stuck lock, an input that hangs) fails
# the run and is kept under build/fuzz-findings.
#
# Longer runs: VEXTURN_FUZZ_SECONDS=3600 bash scripts/test.d/50-fuzz.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_packages cmake make clang-14 libclang-rt-14-dev
mkdir -p "$VEXTURN_BUILD"

seconds="${VEXTURN_FUZZ_SECONDS:-60}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
build_tree fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DVEXTURN_TESTS=OFF -DVEXTURN_FUZZERS=ON \
  "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
corpus="$VEXTURN_BUILD/fuzz-corpus"  # grows here; the seeds in the repo stay as they are
findings="$VEXTURN_BUILD/fuzz-findings"
rm -rf "$findings"
mkdir -p "$corpus" "$findings"

log "fuzzing for $seconds s"
status=0
start=$(date +%s)
"$VEXTURN_BUILD/fuzz/fuzzers/vexturn_allocator_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$VEXTURN_ROOT/fuzzers/corpus" \
  >"$VEXTURN_BUILD/fuzz.log" 2>&1 || status=$?
elapsed=$(($(date +%s) - start))

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$VEXTURN_BUILD/fuzz.log")
found=$(find "$findings" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  tail -n 60 "$VEXTURN_BUILD/fuzz.log"
  ls -l "$findings"
  # A run stopped by a finding prints no final statistics.
  [ "$found" -eq 0 ] && found=1
fi
echo "fuzz.execs=${execs:-0} fuzz.seconds=$elapsed findings=$found"
[ "$status" -eq 0 ] && [ "$found" -eq 0 ]
