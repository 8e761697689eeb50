#!/usr/bin/env bash
# Memory per window with a real file: vexturn-play (64-bit) under Wine inside a
# private Xvfb plays 1, 4, 9 and 16 windows at once in one process, each window
# 480x270 with its own graph and presenter, all playing the same H.264 file of
# the player's test pattern (480x270, made here by Debian's ffmpeg through
# e2e/media/make_media.sh) through RenderFile (Wine's GStreamer decoder, YV12 on
# the copy-texture path) at the file's own 15 frames a second (--realtime), so
# that every window plays while the last ones start. The four contenders of
# benchmarks/player_runs.sh take turns in an order that moves on every round.
#
# The player times a file in one window only, so the memory is read from
# outside: the peak resident memory (VmHWM) of the player's process, polled
# while it runs. Its median at each count goes out as
# `filemem.N.CONTENDER.peak_mb`; what each window beyond the first adds,
# (peak at N - peak at 1) / (N - 1), as `filemem.N.CONTENDER.mb_per_extra_window`,
# with the ratios to the renderer's own presenter (NAME_vs_builtin), into
# $VEXTURN_BUILD/bench-filemem/figures.txt and as a table on standard output.
# With VEXTURN_BASELINE_BUILD, an earlier build's vexturn takes turns too
# (base0, base90: benchmarks/player_runs.sh).
#
#   bash benchmarks/scale/file_memory.sh                      # 5 rounds, 1 4 9 16 windows
#   VEXTURN_FILEMEM_RUNS=3 VEXTURN_FILEMEM_WINDOWS="1 16" bash benchmarks/scale/file_memory.sh
#   VEXTURN_BASELINE_BUILD=../build-before bash benchmarks/scale/file_memory.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

add_baseline_contenders
runs="${VEXTURN_FILEMEM_RUNS:-5}"
read -r -a counts <<<"${VEXTURN_FILEMEM_WINDOWS:-1 4 9 16}"
size=480x270
# 10 seconds at 15 frames a second: longer than 16 windows take to start.
frames=150
media_name="h264-$size-${frames}f.mp4"

work="$VEXTURN_BUILD/bench-filemem"
figures="$work/figures.txt"
samples="$work/runs.tsv"
media="$work/media"
player_runs_setup "$work" 2560x1600x24
need_packages ffmpeg
bash "$VEXTURN_ROOT/e2e/media/make_media.sh" "$media" "$media_name"
file="$(e2e_windows_path "$media/$media_name")"
: >"$figures"
printf 'windows\tcontender\tround\tpeak_mb\n' >"$samples"

# peak_kb: the highest VmHWM among the player's processes in this bench's prefix
# (Wine starts the program as a process of its own, outside the caller's tree), or nothing.
peak_kb() {
  local dir best="" hwm comm
  for dir in /proc/[0-9]*; do
    comm=""
    read -r comm 2>/dev/null <"$dir/comm" || true
    [ "$comm" = vexturn-play.ex ] || continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "WINEPREFIX=$prefix" || continue
    hwm="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "$dir/status" 2>/dev/null || true)"
    [ -n "$hwm" ] && { [ -z "$best" ] || [ "$hwm" -gt "$best" ]; } && best="$hwm"
  done
  echo "$best"
}

# run_once COUNT CONTENDER ROUND: one run of the player, its peak polled; appends to $samples.
run_once() {
  local count="$1" contender="$2" round="$3"
  local out="$work/$count.$contender.$round.out" err="$work/$count.$contender.$round.err"
  # shellcheck disable=SC2046  # the contender's arguments are words
  (cd "$(contender_build "$contender")/win64" &&
    e2e_play "$prefix" vexturn-play.exe "$out" "$err" --windows "$count" --window "$size" --file "$file" \
      --realtime --timeout 120 $(contender_args "$contender")) &
  local runner=$! peak="" now status=0
  while kill -0 "$runner" 2>/dev/null; do
    now="$(peak_kb)"
    [ -n "$now" ] && { [ -z "$peak" ] || [ "$now" -gt "$peak" ]; } && peak="$now"
    sleep 0.2
  done
  wait "$runner" || status=$?
  if [ "$status" -ne 0 ] || [ -z "$peak" ]; then
    log "$count windows, $contender, round $round: the player failed (status $status) or was not seen (see $err)"
    tail -n 5 "$err" >&2
    return 0
  fi
  local windows_ok
  windows_ok="$(tr -d '\r' <"$out" | grep -c '^window=.* status=0$' || true)"
  if [ "$count" -gt 1 ] && [ "$windows_ok" != "$count" ]; then
    log "$count windows, $contender, round $round: $windows_ok of $count windows played (see $out)"
    return 0
  fi
  printf '%s\t%s\t%s\t%s\n' "$count" "$contender" "$round" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" \
    >>"$samples"
  log "$count windows, $contender, round $round: peak $((peak / 1024)) MB"
}

play_rounds filemem "$runs" "$figures" "${counts[@]}"

{
  platform_figures
  echo "machine.gstreamer=$(dpkg-query -W -f='${Version}' gstreamer1.0-libav:amd64)"
  echo "filemem.runs=$runs"
  echo "filemem.window_size=$size"
  echo "filemem.file_frames=$frames"
  echo "filemem.seconds=$elapsed"
  median_figures filemem 2 "$samples"
} >>"$figures"
# What each window beyond the first adds, from the medians.
awk -F'=' -v first="${counts[0]}" '
  $1 ~ /^filemem\.[0-9]+\.[a-z0-9]+\.peak_mb$/ {
    split($1, part, "."); peak[part[2], part[3]] = $2; if (!(part[2] in seen)) { seen[part[2]]; order[++n] = part[2] }
    contenders[part[3]]
  }
  END {
    for (i = 1; i <= n; i++) for (c in contenders) if (order[i] != first && ((order[i], c) in peak) && ((first, c) in peak)) {
      printf "filemem.%s.%s.mb_per_extra_window=%.1f\n", order[i], c, (peak[order[i], c] - peak[first, c]) / (order[i] - first)
    }
  }' "$figures" | sort -t. -k2,2n -k3,3 >"$figures.extra"
cat "$figures.extra" >>"$figures"
{
  ratio_figures "$figures" filemem peak_mb builtin peak_mb_vs_builtin
  ratio_figures "$figures" filemem mb_per_extra_window builtin mb_per_extra_window_vs_builtin
} >"$figures.ratios"
cat "$figures.ratios" >>"$figures"
rm -f "$figures.extra" "$figures.ratios"

cell() { figure_cell "$figures" "$1"; }
echo
echo "$size windows at once playing an H.264 file (RenderFile, --realtime): the player's peak resident MB | MB each window beyond the first adds"
echo "(median of $runs alternating runs; Wine $(wine --version | sed 's/^wine-//'), Xvfb; CPUs $(taskset -pc $$ | sed 's/.*: //'); took ${elapsed} s)"
# A column a contender, for its peak and again for what a window adds.
columns="$(printf ' %%10s%.0s' "${contenders[@]}")"
format="%-7s$columns |$columns\n"
# shellcheck disable=SC2059  # the format is ours
printf "$format" windows "${contenders[@]}" "${contenders[@]}"
for count in "${counts[@]}"; do
  row=()
  for contender in "${contenders[@]}"; do row+=("$(cell "filemem.$count.$contender.peak_mb")"); done
  for contender in "${contenders[@]}"; do row+=("$(cell "filemem.$count.$contender.mb_per_extra_window")"); done
  # shellcheck disable=SC2059  # the format is ours
  printf "$format" "$count" "${row[@]}"
done
echo "runs: $samples"
