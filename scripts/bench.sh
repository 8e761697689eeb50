#!/usr/bin/env bash
# The README's bench command (not part of the test command): builds and runs the
# benchmarks (the micro benchmark natively; under Wine the frame rate, windows at
# once and a real file), prints their tables, then every figure as one
# `name=value` line.
# Arguments are passed to the micro benchmark (Google Benchmark's flags), e.g.
#   bash scripts/bench.sh --benchmark_repetitions=5
# VEXTURN_BENCH_FRAMERATE=0, VEXTURN_BENCH_SCALE=0, VEXTURN_BENCH_FILEMEM=0 and
# VEXTURN_BENCH_FILE=0 and VEXTURN_BENCH_CAPTURE=0 leave out the frame-rate part, the
# windows at once (the test pattern; an H.264 file), the real file and the captures (their
# cost, and how long a playing file's frames wait for them).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages cmake g++ make libbenchmark-dev valgrind
mkdir -p "$VEXTURN_BUILD"

figures="$VEXTURN_BUILD/bench-figures.txt"
: >"$figures"
# Prints name=value lines and keeps them for the summary at the end.
figure() { tee -a "$figures"; }

# --- the machine -----------------------------------------------------------------
lscpu_field() { LC_ALL=C lscpu | sed -n "s/^$1:[[:space:]]*//p" | head -n 1; }
{
  echo "machine.cpu=$(lscpu_field 'Model name')"
  echo "machine.cores=$(( $(lscpu_field 'Core(s) per socket') * $(lscpu_field 'Socket(s)') ))"
  echo "machine.threads_per_core=$(lscpu_field 'Thread(s) per core')"
  echo "machine.logical_cpus=$(nproc)"
  hypervisor="$(lscpu_field 'Hypervisor vendor')"
  echo "machine.hypervisor=${hypervisor:-none}"
  echo "machine.kernel=$(uname -r)"
  echo "machine.compiler=$(g++ --version | head -n 1)"
  echo "machine.google_benchmark=$(dpkg-query -W -f='${Version}' libbenchmark-dev)"
} | figure

# --- micro benchmark (native, Release, over the no-op platform) -----------------
log "micro benchmark: build"
build_log="$VEXTURN_BUILD/bench.build.log"
build_tree bench -DCMAKE_BUILD_TYPE=Release -DVEXTURN_BENCHMARKS=ON -DVEXTURN_TESTS=OFF >"$build_log" 2>&1 ||
  { cat "$build_log" >&2; exit 1; }
micro="$VEXTURN_BUILD/bench/benchmarks/vexturn_micro_bench"

log "micro benchmark: timing and allocations"
"$micro" "$@" | tee "$VEXTURN_BUILD/bench-micro.txt"
grep -E '^micro\.[a-z_.]+=' "$VEXTURN_BUILD/bench-micro.txt" >>"$figures"

# Instructions and platform calls per iteration, under callgrind: the loop run
# for N iterations less the same loop run for none (the set-up and, for ours,
# the first frame), divided by N. Exact and independent of the machine's noise.
# The platform calls of ours must be the floor's, method by method.
log "micro benchmark: instructions and platform calls (callgrind)"
trace_frames=1000
trace_dir="$VEXTURN_BUILD/bench-trace"
mkdir -p "$trace_dir"

# Calls per callee, the instruction total of one callgrind profile and, as COPY,
# the instructions spent in the split of YUV frames into planes (the inclusive
# cost on the line after each call of it).
profile_table() {
  awk -v OFS='\t' '
    copy_cost { split($0, cost, " "); copy += cost[2]; copy_cost = 0; next }
    /^cfn=/ { callee = substr($0, 5); next }
    /^calls=/ {
      split(substr($0, 7), count, " "); calls[callee] += count[1]
      copy_cost = callee ~ /^vexturn::scene::SplitPlanes\(/
      next
    }
    /^summary:/ { print "TOTAL", $2 }
    END {
      print "COPY", copy + 0
      for (name in calls) {
        if (name ~ /\(anonymous namespace\)::Noop|^GetClientRect\(|^IsWindow\(|^Direct3DCreate9\(|^pthread_mutex_(lock|unlock)@/) {
          print name, calls[name]
        }
      }
    }' "$1"
}

# Per-iteration table of one loop: platform calls by callee, and TOTAL instructions.
per_iteration() {
  local loop="$1" frames
  for frames in 0 "$trace_frames"; do
    valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
      --callgrind-out-file="$trace_dir/$loop.$frames.out" "$micro" --trace "$loop" "$frames" \
      >"$trace_dir/$loop.$frames.log" 2>&1 || { cat "$trace_dir/$loop.$frames.log" >&2; return 1; }
    profile_table "$trace_dir/$loop.$frames.out" >"$trace_dir/$loop.$frames.tsv"
  done
  awk -F'\t' -v OFS='\t' -v frames="$trace_frames" '
    NR == FNR { zero[$1] = $2; next }
    { per = ($2 - zero[$1]) / frames; if (per != 0) print $1, per }' \
    "$trace_dir/$loop.0.tsv" "$trace_dir/$loop.$trace_frames.tsv" | sort >"$trace_dir/$loop.per-iteration.tsv"
}

for loop in present_direct present_copy margin_request margin_then_present present_upright_direct present_upright_copy \
  present_stretched_direct present_converted present_upright_converted; do
  per_iteration "$loop"
  per_iteration "${loop}_floor"
  awk -F'\t' -v figure="micro.$loop" '
    NR == FNR { ours[$1] = $2; next }
    { floor[$1] = $2 }
    END {
      same = "yes"; calls = 0
      for (name in ours) if (name != "TOTAL" && name != "COPY") {
        calls += ours[name]
        if (ours[name] != floor[name]) {
          same = "no"; printf "# %s: %s: ours %s, floor %s\n", figure, name, ours[name], floor[name] + 0 > "/dev/stderr"
        }
      }
      for (name in floor) if (name != "TOTAL" && name != "COPY" && !(name in ours)) {
        same = "no"; printf "# %s: %s: ours 0, floor %s\n", figure, name, floor[name] > "/dev/stderr"
      }
      printf "%s.platform_calls=%d\n", figure, calls
      printf "%s.platform_calls_match_floor=%s\n", figure, same
      printf "%s.instructions=%.0f\n", figure, ours["TOTAL"]
      if (ours["COPY"] > 0) {
        printf "%s.plane_copy_instructions=%.0f\n", figure, ours["COPY"]
        printf "%s.instructions_besides_plane_copy=%.0f\n", figure, ours["TOTAL"] - ours["COPY"]
      }
      printf "%s.floor_instructions=%.0f\n", figure, floor["TOTAL"]
      printf "%s.instruction_ratio_vs_floor=%.2f\n", figure, ours["TOTAL"] / floor["TOTAL"]
    }' "$trace_dir/$loop.per-iteration.tsv" "$trace_dir/${loop}_floor.per-iteration.tsv" | figure
done

# --- frame-rate benchmark (the real platform, under Wine) -----------------------
# vexturn-play under Wine inside Xvfb: vexturn at 0 and 90 degrees, the renderer's
# own presenter and the null presenter, alternating, at four sizes; its tables,
# then its `fps.*` and `machine.*` figures (benchmarks/framerate/framerate.sh).
if [ "${VEXTURN_BENCH_FRAMERATE:-1}" != 0 ]; then
  log "frame-rate benchmark (Wine, Xvfb): build, then alternating runs"
  bash "$VEXTURN_ROOT/benchmarks/framerate/framerate.sh" | tee "$VEXTURN_BUILD/bench-framerate.txt"
  figure <"$VEXTURN_BUILD/bench-framerate/figures.txt" >/dev/null
fi

# --- windows at once and a real file (the real platform, under Wine) -----------
# 1, 4, 9 and 16 windows of 480x270 in one player process (the test pattern, then
# an H.264 file for the memory), and the test pattern as H.264 files at 1920x1080
# and 1280x720 (BT.709) through RenderFile, the same four contenders taking turns; their
# tables, then their `scale.*`, `filemem.*` and `file.*` figures
# (benchmarks/scale/scale.sh, benchmarks/scale/file_memory.sh, benchmarks/file/file.sh).
if [ "${VEXTURN_BENCH_SCALE:-1}" != 0 ]; then
  log "windows at once (Wine, Xvfb): alternating runs"
  bash "$VEXTURN_ROOT/benchmarks/scale/scale.sh" | tee "$VEXTURN_BUILD/bench-scale.txt"
  figure <"$VEXTURN_BUILD/bench-scale/figures.txt" >/dev/null
fi
if [ "${VEXTURN_BENCH_FILEMEM:-1}" != 0 ]; then
  log "windows at once playing an H.264 file (Wine, Xvfb): memory, alternating runs"
  bash "$VEXTURN_ROOT/benchmarks/scale/file_memory.sh" | tee "$VEXTURN_BUILD/bench-filemem.txt"
  figure <"$VEXTURN_BUILD/bench-filemem/figures.txt" >/dev/null
fi
if [ "${VEXTURN_BENCH_FILE:-1}" != 0 ]; then
  log "a real file (Wine, Xvfb, H.264 through RenderFile): alternating runs"
  bash "$VEXTURN_ROOT/benchmarks/file/file.sh" | tee "$VEXTURN_BUILD/bench-file.txt"
  figure <"$VEXTURN_BUILD/bench-file/figures.txt" >/dev/null
fi

# --- what a capture costs (Wine, Xvfb, wined3d) ----------------------------------
if [ "${VEXTURN_BENCH_CAPTURE:-1}" != 0 ]; then
  log "captures (Wine, Xvfb, VexturnCapture timed by the player)"
  bash "$VEXTURN_ROOT/benchmarks/capture/capture.sh" | tee "$VEXTURN_BUILD/bench-capture.txt"
  figure <"$VEXTURN_BUILD/bench-capture/figures.txt" >/dev/null
  log "captures beside a playing file (Wine, Xvfb, PresentImage timed by the player)"
  bash "$VEXTURN_ROOT/benchmarks/capture/capture_wait.sh" | tee "$VEXTURN_BUILD/bench-capture-wait.txt"
  figure <"$VEXTURN_BUILD/bench-capture-wait/figures.txt" >/dev/null
fi

log "figures"
cat "$figures"
