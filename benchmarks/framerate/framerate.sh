#!/usr/bin/env bash
# The frame-rate benchmark on the real platform: vexturn-play (64-bit) under Wine
# inside a private Xvfb (no vertical sync), on Wine's VMR-9 and Direct3D 9 over
# Mesa, unthrottled (--fps 0: no reference clock, no time stamps), window and
# video of the same size (the picture at its own size), and one video scaled into
# a smaller window (VIDEOinWINDOW, e.g. 1920x1080in1280x720: the scaled upright
# picture). At each size the four contenders of
# benchmarks/player_runs.sh (vexturn at 0 and 90 degrees, the renderer's own
# presenter, the null presenter) take turns, in an order that moves on by one
# every round, so that a drift of the machine falls on all.
#
# Each run times its frames after a warm-up (--timing) and reports frames per
# second and the player's CPU time per frame (all its threads, Mesa's included);
# the X server's CPU time over the whole run is read from outside. The medians of
# the rounds go out as `fps.SIZE.CONTENDER.NAME=value` lines into
# $VEXTURN_BUILD/bench-framerate/figures.txt, and as tables on standard output.
#
#   bash benchmarks/framerate/framerate.sh                        # 5 rounds, 4 sizes, 1 scaled
#   VEXTURN_FPS_RUNS=7 VEXTURN_FPS_SIZES="640x480 1920x1080in1280x720" bash benchmarks/framerate/framerate.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

runs="${VEXTURN_FPS_RUNS:-5}"
read -r -a sizes <<<"${VEXTURN_FPS_SIZES:-640x480 1280x720 1920x1080 3840x2160 1920x1080in1280x720}"
warmup=10
# Frames per run, by the video's size (player_runs.sh).
frames_for() { frames_for_video "$(video_of "$1")"; }

work="$VEXTURN_BUILD/bench-framerate"
figures="$work/figures.txt"
samples="$work/runs.tsv"  # size, contender, round, fps, cpu ms/frame, Xvfb ms/frame
# Room for the largest window and its frame.
player_runs_setup "$work" 4096x2400x24
: >"$figures"
printf 'size\tcontender\tround\tfps\tcpu_ms_per_frame\txvfb_cpu_ms_per_frame\n' >"$samples"

# run_once SIZE CONTENDER ROUND: one run of the player; appends to $samples.
run_once() {
  local size="$1" contender="$2" round="$3"
  local frames
  frames="$(frames_for "$size")"
  local out="$work/$size.$contender.$round.out" err="$work/$size.$contender.$round.err"
  # shellcheck disable=SC2046  # the contender's arguments are words
  play_timed "$out" "$err" --window "$(window_of "$size")" --video "$(video_of "$size")" --frames "$frames" --fps 0 --warmup "$warmup" \
    --timeout 120 $(contender_args "$contender") || return 0
  local fps cpu xvfb
  fps="$(timing_value fps)"
  cpu="$(timing_value cpu_ms_per_frame)"
  xvfb="$(ticks_ms_per_frame "$xvfb_ticks" "$frames")"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$contender" "$round" "$fps" "$cpu" "$xvfb" >>"$samples"
  log "$size $contender round $round: $fps fps, $cpu ms CPU a frame"
}

play_rounds fps "$runs" "$figures" "${sizes[@]}"

{
  platform_figures
  echo "fps.runs=$runs"
  echo "fps.warmup_frames=$warmup"
  for size in "${sizes[@]}"; do echo "fps.$size.frames=$(frames_for "$size")"; done
  echo "fps.seconds=$elapsed"
  median_figures fps 2 "$samples"
} >>"$figures"
# vexturn's medians against the others'.
{
  ratio_figures "$figures" fps fps builtin vs_builtin "rot0 rot90"
  ratio_figures "$figures" fps fps null vs_null "rot0 rot90"
} >"$figures.ratios"
cat "$figures.ratios" >>"$figures"
rm -f "$figures.ratios"

# The tables, from the figures.
cell() { figure_cell "$figures" "$1"; }
echo
echo "Frames per second (median of $runs alternating runs; Wine $(wine --version | sed 's/^wine-//'), Xvfb, $(nproc) CPUs; took ${elapsed} s)"
printf '%-20s %10s %10s %10s %10s | %8s %8s | %8s %8s\n' size "vexturn 0" "vexturn 90" built-in null \
  "0/bi" "90/bi" "0/null" "90/null"
for size in "${sizes[@]}"; do
  printf '%-20s %10s %10s %10s %10s | %8s %8s | %8s %8s\n' "$size" \
    "$(cell "fps.$size.rot0.fps")" "$(cell "fps.$size.rot90.fps")" "$(cell "fps.$size.builtin.fps")" \
    "$(cell "fps.$size.null.fps")" "$(cell "fps.$size.rot0.vs_builtin")" "$(cell "fps.$size.rot90.vs_builtin")" \
    "$(cell "fps.$size.rot0.vs_null")" "$(cell "fps.$size.rot90.vs_null")"
done
echo
echo "CPU time per frame, ms: the player's process (all threads) | the X server (whole run / frames)"
printf '%-20s %10s %10s %10s %10s | %8s %8s %8s %8s\n' size "vexturn 0" "vexturn 90" built-in null \
  "0" "90" "bi" "null"
for size in "${sizes[@]}"; do
  printf '%-20s %10s %10s %10s %10s | %8s %8s %8s %8s\n' "$size" \
    "$(cell "fps.$size.rot0.cpu_ms_per_frame")" "$(cell "fps.$size.rot90.cpu_ms_per_frame")" \
    "$(cell "fps.$size.builtin.cpu_ms_per_frame")" "$(cell "fps.$size.null.cpu_ms_per_frame")" \
    "$(cell "fps.$size.rot0.xvfb_cpu_ms_per_frame")" "$(cell "fps.$size.rot90.xvfb_cpu_ms_per_frame")" \
    "$(cell "fps.$size.builtin.xvfb_cpu_ms_per_frame")" "$(cell "fps.$size.null.xvfb_cpu_ms_per_frame")"
done
echo "runs: $samples"
