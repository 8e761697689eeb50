#!/usr/bin/env bash
# How the cost grows with the number of windows: vexturn-play (64-bit) under Wine
# inside a private Xvfb plays 1, 4, 9 and 16 windows at once in one process, each
# window 480x270 with its own graph, presenter and the player's 480x270 test
# pattern (RGB32, the push source), unthrottled (--fps 0: no reference clock). At
# each count the four contenders of benchmarks/player_runs.sh take turns in an
# order that moves on every round.
#
# The player times the frames while every window plays (from the moment the last
# window has finished its warm-up to the moment the first one has taken its last
# frame) and reports, over that interval: the frames per second of all windows
# together and of the slowest one, the process's CPU time per frame (all threads,
# Mesa's included) and its resident memory after the warm-up; less its resident
# memory before any graph was built, divided by the count, that is the memory per
# window. The X server's CPU time is read from outside over the whole run.
#
# The medians of the rounds go out as `scale.N.CONTENDER.NAME=value` lines into
# $VEXTURN_BUILD/bench-scale/figures.txt, with the ratios to the renderer's own
# presenter at the same count (NAME_vs_builtin) and to the same contender's
# figure at one window (cpu_vs_1), and as tables on standard output.
#
#   bash benchmarks/scale/scale.sh                        # 5 rounds, 1 4 9 16 windows
#   VEXTURN_SCALE_RUNS=7 VEXTURN_SCALE_WINDOWS="1 16" bash benchmarks/scale/scale.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

runs="${VEXTURN_SCALE_RUNS:-5}"
read -r -a counts <<<"${VEXTURN_SCALE_WINDOWS:-1 4 9 16}"
size=480x270
warmup=10
# Frames per window and run: a few seconds of the slowest contender at each count.
frames_for() {
  if [ "$1" -le 1 ]; then echo 1200
  elif [ "$1" -le 4 ]; then echo 400
  elif [ "$1" -le 9 ]; then echo 200
  else echo 120
  fi
}

work="$VEXTURN_BUILD/bench-scale"
figures="$work/figures.txt"
samples="$work/runs.tsv"
# A 4x4 grid of 480x270 windows with their frames fits.
player_runs_setup "$work" 2560x1600x24
: >"$figures"
printf 'windows\tcontender\tround\tfps\tslowest_fps\tcpu_ms_per_frame\tmemory_mb_per_window\txvfb_cpu_ms_per_frame\n' >"$samples"

# run_once COUNT CONTENDER ROUND: one run of the player; appends to $samples.
run_once() {
  local count="$1" contender="$2" round="$3"
  local frames
  frames="$(frames_for "$count")"
  local out="$work/$count.$contender.$round.out" err="$work/$count.$contender.$round.err"
  # shellcheck disable=SC2046  # the contender's arguments are words
  play_timed "$out" "$err" --windows "$count" --window "$size" --video "$size" --frames "$frames" --fps 0 \
    --warmup "$warmup" --timeout 120 $(contender_args "$contender") || return 0
  local fps slowest cpu memory xvfb
  fps="$(timing_value fps)"
  slowest="$(timing_value slowest_fps)"
  cpu="$(timing_value cpu_ms_per_frame)"
  memory="$(awk -v warm="$(timing_value working_set_kb)" -v base="$(timing_value base_working_set_kb)" \
    -v n="$count" 'BEGIN { printf "%.2f", (warm - base) / 1024 / n }')"
  xvfb="$(ticks_ms_per_frame "$xvfb_ticks" "$((count * frames))")"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$count" "$contender" "$round" "$fps" "$slowest" "$cpu" "$memory" \
    "$xvfb" >>"$samples"
  log "$count windows, $contender, round $round: $fps fps (slowest window $slowest), $cpu ms CPU a frame," \
    "$memory MB a window"
}

play_rounds scale "$runs" "$figures" "${counts[@]}"

{
  platform_figures
  echo "scale.runs=$runs"
  echo "scale.warmup_frames=$warmup"
  echo "scale.window_size=$size"
  for count in "${counts[@]}"; do echo "scale.$count.frames_per_window=$(frames_for "$count")"; done
  echo "scale.seconds=$elapsed"
  median_figures scale 2 "$samples"
} >>"$figures"
{
  for name in fps slowest_fps cpu_ms_per_frame memory_mb_per_window; do
    ratio_figures "$figures" scale "$name" builtin "${name%_ms_per_frame}_vs_builtin"
  done
  # Each contender's CPU time per frame against its own at one window, and how
  # much faster vexturn's grows than the renderer's own presenter's.
  awk -F'=' -v first="${counts[0]}" '
    $1 ~ /^scale\.[0-9]+\.[a-z0-9]+\.cpu_ms_per_frame$/ {
      split($1, part, "."); cpu[part[2], part[3]] = $2; if (!(part[2] in seen)) { seen[part[2]]; order[++n] = part[2] }
      contenders[part[3]]
    }
    END {
      for (i = 1; i <= n; i++) for (c in contenders) if ((order[i], c) in cpu && cpu[first, c] > 0) {
        growth[order[i], c] = cpu[order[i], c] / cpu[first, c]
        printf "scale.%s.%s.cpu_vs_%s=%.2f\n", order[i], c, first, growth[order[i], c]
      }
      for (i = 1; i <= n; i++) for (c in contenders) if (c != "builtin" && ((order[i], c) in growth) &&
          growth[order[i], "builtin"] > 0) {
        printf "scale.%s.%s.cpu_growth_vs_builtin=%.2f\n", order[i], c, growth[order[i], c] / growth[order[i], "builtin"]
      }
    }' "$figures" | sort -t. -k2,2n -k3,3
} >>"$figures.ratios"
cat "$figures.ratios" >>"$figures"
rm -f "$figures.ratios"

# The tables, from the figures.
cell() { figure_cell "$figures" "$1"; }
row() {
  local count="$1" format="$2"
  shift 2
  local cells=() name
  for name in "$@"; do cells+=("$(cell "scale.$count.$name")"); done
  # shellcheck disable=SC2059  # the format is the caller's
  printf "$format" "$count" "${cells[@]}"
}
echo
echo "$size windows at once, frames per second over all windows (slowest window) and against the built-in presenter"
echo "(median of $runs alternating runs; Wine $(wine --version | sed 's/^wine-//'), Xvfb; CPUs $(taskset -pc $$ | sed 's/.*: //'); took ${elapsed} s)"
format='%-7s %9s %9s %9s %9s | %7s %7s %7s %7s | %7s %7s\n'
printf "$format" windows "vexturn 0" "vexturn 90" built-in null "(0)" "(90)" "(bi)" "(null)" "0/bi" "90/bi"
for count in "${counts[@]}"; do
  row "$count" "$format" rot0.fps rot90.fps builtin.fps null.fps rot0.slowest_fps rot90.slowest_fps \
    builtin.slowest_fps null.slowest_fps rot0.fps_vs_builtin rot90.fps_vs_builtin
done
echo
echo "CPU time per frame, ms (the player's process, all threads) | against one window | resident MB per window"
format='%-7s %9s %9s %9s %9s | %6s %6s %6s %6s | %6s %6s %6s %6s\n'
printf "$format" windows "vexturn 0" "vexturn 90" built-in null 0 90 bi null 0 90 bi null
for count in "${counts[@]}"; do
  row "$count" "$format" rot0.cpu_ms_per_frame rot90.cpu_ms_per_frame builtin.cpu_ms_per_frame \
    null.cpu_ms_per_frame "rot0.cpu_vs_${counts[0]}" "rot90.cpu_vs_${counts[0]}" "builtin.cpu_vs_${counts[0]}" \
    "null.cpu_vs_${counts[0]}" rot0.memory_mb_per_window rot90.memory_mb_per_window \
    builtin.memory_mb_per_window null.memory_mb_per_window
done
echo "runs: $samples"
