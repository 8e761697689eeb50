#!/usr/bin/env bash
# A real file on the real platform: the player's test pattern encoded as H.264 at
# 1920x1080 and 1280x720, converted with BT.709's matrix and tagged so, as HD files
# are (made here by Debian's ffmpeg through e2e/media/make_media.sh, into the
# build tree), played by vexturn-play (64-bit)
# under Wine inside a private Xvfb through the system's graph builder
# (RenderFile: Wine's splitter and GStreamer decoder, YV12 frames on the
# copy-texture path), unthrottled (no reference clock), in a window of the
# video's size. The four contenders of benchmarks/player_runs.sh take turns in an
# order that moves on every round.
#
# The renderer's own presenter gives no frame count on this platform, so every
# contender is timed the same way: the player measures the wall clock and its
# CPU time from Run to the end of the stream (EC_COMPLETE). Each turn plays a
# long and a short file of the same size; the difference of the two is the cost
# of the long file's extra frames, free of the start and the end of a stream.
# The player's resident memory at the end of the long file, less that before any
# graph was built, is its memory for the playback.
#
# The medians of the rounds go out as `file.SIZE.CONTENDER.NAME=value` lines
# into $VEXTURN_BUILD/bench-file/figures.txt, with the ratios of the medians to
# the renderer's own presenter's (NAME_vs_builtin), and each round's CPU time
# over the renderer's own presenter's in the same round, its median and spread
# (cpu_vs_builtin_in_round), and as a table on standard output.
#
# A size VIDEOinWINDOW plays the file of the video's size scaled into a window of
# the other (1920x1080in1280x720: the scaled upright picture). With
# VEXTURN_BASELINE_BUILD, an earlier build's vexturn takes turns too (base0,
# base90: benchmarks/player_runs.sh).
#
#   bash benchmarks/file/file.sh                       # 5 rounds, 1920x1080 and 1280x720
#   VEXTURN_FILE_RUNS=7 VEXTURN_FILE_SIZES=1280x720 bash benchmarks/file/file.sh
#   VEXTURN_FILE_SIZES=1920x1080in1280x720 bash benchmarks/file/file.sh
#   VEXTURN_BASELINE_BUILD=../build-before bash benchmarks/file/file.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

add_baseline_contenders
runs="${VEXTURN_FILE_RUNS:-5}"
read -r -a sizes <<<"${VEXTURN_FILE_SIZES:-1920x1080 1280x720}"
# Frame counts are whole seconds of the files' 15 frames a second.
short_frames=30
# Frames of the long file: a few seconds of the slowest contender at each size.
long_frames_for() {
  case "$1" in
    1920x1080) echo 240 ;;
    1280x720) echo 390 ;;
    *) echo 300 ;;
  esac
}
media_name() { echo "h264-bt709-$1-$2f.mp4"; }

work="$VEXTURN_BUILD/bench-file"
figures="$work/figures.txt"
samples="$work/runs.tsv"
media="$work/media"
player_runs_setup "$work" 2560x1600x24
need_packages ffmpeg
for size in "${sizes[@]}"; do
  video="$(video_of "$size")"
  bash "$VEXTURN_ROOT/e2e/media/make_media.sh" "$media" "$(media_name "$video" "$short_frames")" \
    "$(media_name "$video" "$(long_frames_for "$video")")"
done
: >"$figures"
printf 'size\tcontender\tround\tfps\tcpu_ms_per_frame\tmemory_mb\txvfb_cpu_ms_per_frame\n' >"$samples"

# play_file SIZE CONTENDER FRAMES OUT ERR: one playback of that size's file of
# FRAMES frames; sets `seconds`, `cpu_ms`, `memory_kb` and `xvfb_ticks`. With a
# presenter that counts, every frame of the file must have been presented.
play_file() {
  local size="$1" contender="$2" frames="$3" out="$4" err="$5"
  local file
  file="$(e2e_windows_path "$media/$(media_name "$(video_of "$size")" "$frames")")"
  # shellcheck disable=SC2046  # the contender's arguments are words
  VEXTURN_BUILD="$(contender_build "$contender")" play_timed "$out" "$err" --file "$file" --window "$(window_of "$size")" --timeout 120 \
    $(contender_args "$contender") || return 1
  local presented
  presented="$(sed -n 's/^presented=\([0-9]*\) .*/\1/p' "$out")"
  if [ "$contender" != builtin ] && [ "$presented" != "$frames" ]; then
    log "$size $contender: $presented of the file's $frames frames presented (see $out)"
    return 1
  fi
  seconds="$(timing_value seconds)"
  cpu_ms="$(timing_value cpu_ms)"
  memory_kb="$(awk -v end="$(timing_value working_set_kb)" -v base="$(timing_value base_working_set_kb)" \
    'BEGIN { print end - base }')"
}

# run_once SIZE CONTENDER ROUND: the long and the short file; appends to $samples.
run_once() {
  local size="$1" contender="$2" round="$3"
  local long short
  long="$(long_frames_for "$(video_of "$size")")"
  short="$short_frames"
  local base="$work/$size.$contender.$round"
  play_file "$size" "$contender" "$long" "$base.long.out" "$base.long.err" || return 0
  local long_seconds="$seconds" long_cpu="$cpu_ms" memory="$memory_kb" xvfb="$xvfb_ticks"
  play_file "$size" "$contender" "$short" "$base.short.out" "$base.short.err" || return 0
  local row
  row="$(awk -v f="$((long - short))" -v ls="$long_seconds" -v ss="$seconds" -v lc="$long_cpu" -v sc="$cpu_ms" \
    -v mem="$memory" 'BEGIN {
      if (ls <= ss) exit 1
      printf "%.2f\t%.3f\t%.2f", f / (ls - ss), (lc - sc) / f, mem / 1024
    }')" || { log "$size $contender round $round: the long file took no longer than the short one"; return 0; }
  local xvfb_ms
  xvfb_ms="$(ticks_ms_per_frame "$((xvfb - xvfb_ticks))" "$((long - short))")"
  printf '%s\t%s\t%s\t%s\t%s\n' "$size" "$contender" "$round" "$row" "$xvfb_ms" >>"$samples"
  log "$size $contender round $round: $(cut -f 1 <<<"$row") fps, $(cut -f 2 <<<"$row") ms CPU a frame"
}

play_rounds file "$runs" "$figures" "${sizes[@]}"

{
  platform_figures
  echo "machine.gstreamer=$(dpkg-query -W -f='${Version}' gstreamer1.0-libav:amd64)"
  echo "file.runs=$runs"
  echo "file.short_frames=$short_frames"
  for size in "${sizes[@]}"; do echo "file.$size.long_frames=$(long_frames_for "$(video_of "$size")")"; done
  echo "file.seconds=$elapsed"
  median_figures file 2 "$samples"
} >>"$figures"
# Each round's CPU time over the renderer's own presenter's in that round: the
# machine's drift within a round falls on both.
awk -F'\t' -v OFS='\t' '
  NR == 1 { print "size", "contender", "round", "cpu_vs_builtin_in_round"; next }
  { cpu[$1, $3, $2] = $5; if (!(($1, $3, $2) in seen)) { seen[$1, $3, $2]; order[++n] = $1 SUBSEP $3 SUBSEP $2 } }
  END {
    for (i = 1; i <= n; i++) {
      split(order[i], part, SUBSEP)
      if (part[3] == "builtin" || !((part[1], part[2], "builtin") in cpu)) continue
      printf "%s\t%s\t%s\t%.3f\n", part[1], part[3], part[2], cpu[order[i]] / cpu[part[1], part[2], "builtin"]
    }
  }' "$samples" >"$work/ratios.tsv"
median_figures file 2 "$work/ratios.tsv" | grep -v "\.runs=" >>"$figures"
{
  for name in fps cpu_ms_per_frame memory_mb; do
    ratio_figures "$figures" file "$name" builtin "${name%_ms_per_frame}_vs_builtin"
  done
} >"$figures.ratios"
cat "$figures.ratios" >>"$figures"
rm -f "$figures.ratios"

cell() { figure_cell "$figures" "$1"; }
# spread NAME: the rounds' lowest and highest of a figure, or "-".
spread() {
  local low
  low="$(cell "$1_min")"
  if [ "$low" = - ]; then printf -- -; else printf '%s-%s' "$low" "$(cell "$1_max")"; fi
}
echo
echo "H.264 files through RenderFile, unthrottled: frames per second, CPU ms per frame (the player's process), memory MB"
echo "(median of $runs alternating rounds; Wine $(wine --version | sed 's/^wine-//'), Xvfb; CPUs $(taskset -pc $$ | sed 's/.*: //'); took ${elapsed} s)"
format='%-10s %-8s %8s %8s %15s %8s | %8s %8s %8s | %14s %11s\n'
printf "$format" size contender fps "cpu ms" "(lowest-highest)" "MB" "fps/bi" "cpu/bi" "MB/bi" "cpu/bi a round" "(low-high)"
for size in "${sizes[@]}"; do
  for contender in "${contenders[@]}"; do
    # shellcheck disable=SC2059  # the format is ours
    printf "$format" "$size" "$contender" "$(cell "file.$size.$contender.fps")" \
      "$(cell "file.$size.$contender.cpu_ms_per_frame")" \
      "$(spread "file.$size.$contender.cpu_ms_per_frame")" \
      "$(cell "file.$size.$contender.memory_mb")" \
      "$(cell "file.$size.$contender.fps_vs_builtin")" "$(cell "file.$size.$contender.cpu_vs_builtin")" \
      "$(cell "file.$size.$contender.memory_mb_vs_builtin")" \
      "$(cell "file.$size.$contender.cpu_vs_builtin_in_round")" \
      "$(spread "file.$size.$contender.cpu_vs_builtin_in_round")"
  done
done
echo "runs: $samples"
