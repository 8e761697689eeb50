#!/usr/bin/env bash
# Two builds of vexturn.dll timed against each other on one Direct3D 9: the
# player (64-bit) under Wine inside a private Xvfb, unthrottled (--fps 0), the
# same sizes as benchmarks/framerate/framerate.sh, with the DLL of $VEXTURN_BUILD
# ("after") and of $VEXTURN_BASELINE_BUILD ("before") taking turns with the
# renderer's own presenter ("builtin") in an order that moves on by one every
# round. Each size is played at the rotation given with it (SIZE@DEGREES).
#
# Each run reports the player's CPU time per frame (--timing after a warm-up);
# the medians and the rounds' lowest and highest go out as
# `compare.D3D9.SIZE@DEGREES.CONTENDER.NAME=value` lines into
# $VEXTURN_BUILD/bench-compare-D3D9/figures.txt and on standard output.
#
#   VEXTURN_BASELINE_BUILD=../build-before VEXTURN_COMPARE_D3D9=dxvk \
#     taskset -c 3-9 bash benchmarks/framerate/compare_builds.sh
#   VEXTURN_COMPARE_RUNS=7 VEXTURN_COMPARE_SIZES="640x480@90 1920x1080in1280x720@0" ...
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/e2e/dxvk/fetch_dxvk.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

baseline="${VEXTURN_BASELINE_BUILD:?VEXTURN_BASELINE_BUILD: the build to compare with (its win64 folder holds vexturn.dll and the player)}"
baseline="$(cd "$baseline" && pwd)"
d3d9="${VEXTURN_COMPARE_D3D9:-dxvk}"
runs="${VEXTURN_COMPARE_RUNS:-5}"
read -r -a items <<<"${VEXTURN_COMPARE_SIZES:-640x480@90 1920x1080@90 1920x1080in1280x720@0}"
warmup=10
after_build="$VEXTURN_BUILD"
[ -f "$baseline/win64/vexturn.dll" ] || { echo "no $baseline/win64/vexturn.dll" >&2; exit 1; }

degrees_of() { echo "${1#*@}"; }
# Frames per run, as framerate.sh plays them (player_runs.sh).
frames_for() { frames_for_video "$(video_of "$1")"; }

work="$VEXTURN_BUILD/bench-compare-$d3d9"
figures="$work/figures.txt"
samples="$work/runs.tsv"
need_packages cmake g++ make
e2e_need_packages
mkdir -p "$work"
build_windows_dlls >"$work.build.log" 2>&1 || { cat "$work.build.log" >&2; exit 1; }
dxvk_dir=""
if [ "$d3d9" = dxvk ]; then
  dxvk_need_vulkan
  dxvk_dir="$VEXTURN_BUILD/dxvk"
  dxvk_fetch "$dxvk_dir"
fi
prefix="$VEXTURN_BUILD/wine/compare-$d3d9-win64"
e2e_make_prefix "$prefix" win64 "$dxvk_dir"
e2e_wine_env "$d3d9"
e2e_d3d9_run_env "$d3d9" "$work"
trap 'e2e_end_wine "$prefix"; e2e_stop_xvfb' EXIT
# Room for the largest window: a portrait 2160x3840 one needs VEXTURN_COMPARE_SCREEN=4096x4096x24.
e2e_start_xvfb "$work/xvfb.log" "${VEXTURN_COMPARE_SCREEN:-4096x2400x24}"
: >"$figures"
printf 'item\tcontender\tround\tfps\tcpu_ms_per_frame\n' >"$samples"

contenders=(after before builtin)
run_once() {
  local item="$1" contender="$2" round="$3" frames args
  frames="$(frames_for "$item")"
  case "$contender" in
    after) VEXTURN_BUILD="$after_build" args="--presenter vexturn --rotation $(degrees_of "$item")" ;;
    before) VEXTURN_BUILD="$baseline" args="--presenter vexturn --rotation $(degrees_of "$item")" ;;
    builtin) VEXTURN_BUILD="$after_build" args="--presenter builtin" ;;
  esac
  local out="$work/$item.$contender.$round.out" err="$work/$item.$contender.$round.err"
  # shellcheck disable=SC2086  # the contender's arguments are words
  play_timed "$out" "$err" --window "$(window_of "$item")" --video "$(video_of "$item")" --frames "$frames" \
    --fps 0 --warmup "$warmup" --timeout 120 $args || { VEXTURN_BUILD="$after_build"; return 0; }
  VEXTURN_BUILD="$after_build"
  printf '%s\t%s\t%s\t%s\t%s\n' "$item" "$contender" "$round" "$(timing_value fps)" "$(timing_value cpu_ms_per_frame)" \
    >>"$samples"
  log "$d3d9 $item $contender round $round: $(timing_value cpu_ms_per_frame) ms CPU a frame"
}

play_rounds compare "$runs" "$figures" "${items[@]}"
{
  platform_figures
  echo "compare.d3d9=$d3d9"
  echo "compare.baseline=$baseline"
  echo "compare.runs=$runs"
  echo "compare.seconds=$elapsed"
  median_figures "compare.$d3d9" 2 "$samples"
} >>"$figures"
cat "$figures"
