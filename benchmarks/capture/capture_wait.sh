#!/usr/bin/env bash
# How long the renderer's next frame waits for a VexturnCapture, on the real
# platform: vexturn-play (64-bit) under Wine inside a private Xvfb, Wine's own
# Direct3D 9 (wined3d over Mesa's llvmpipe), an H.264 file of the player's test
# pattern (BT.709, made by Debian's ffmpeg through e2e/media/make_media.sh into the
# build tree) played through RenderFile, unthrottled, upright, in a window of the
# video's size: the frames come on the renderer's own thread while the window's
# thread captures the picture and the frame in turn, every few frames (--capture).
#
# A capture holds the presenter's frame lock for the whole call, and PresentImage
# takes the same lock. The player's counting layer times every PresentImage call
# (--timing with captures) and sets the calls that overlapped a capture of a kind
# against those that overlapped none: its `capture_wait` lines. The capture calls'
# own times are the `capture` lines' `us=`.
#
# Figures as `capture_wait.SIZE.KIND.NAME=value` lines into
# $VEXTURN_BUILD/bench-capture-wait/figures.txt and on standard output, with a table.
#
#   bash benchmarks/capture/capture_wait.sh
#   VEXTURN_CAPTURE_WAIT_SIZES="640x480 1920x1080" bash benchmarks/capture/capture_wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

read -r -a sizes <<<"${VEXTURN_CAPTURE_WAIT_SIZES:-640x480 1920x1080 3840x2160}"
# The file's frames (a multiple of 15) and the frames between two captures: some
# seconds of playback at each size, with room between captures for frames that
# overlap none.
frames_of() {
  case "$1" in
    640x480) echo 300 ;;
    1920x1080) echo 150 ;;
    *) echo 90 ;;
  esac
}
step_of() {
  case "$1" in
    640x480) echo 10 ;;
    1920x1080) echo 8 ;;
    *) echo 6 ;;
  esac
}
media_name() { echo "h264-bt709-$1-$2f.mp4"; }

work="$VEXTURN_BUILD/bench-capture-wait"
figures="$work/figures.txt"
media="$work/media"
# Room for a 3840x2160 client area and its window's frame.
player_runs_setup "$work" 4000x2300x24
need_packages ffmpeg
for size in "${sizes[@]}"; do
  bash "$VEXTURN_ROOT/e2e/media/make_media.sh" "$media" "$(media_name "$size" "$(frames_of "$size")")"
done
: >"$figures"
platform_figures >>"$figures"
echo "capture_wait.loadavg_before=$(cut -d ' ' -f 1-3 /proc/loadavg)" >>"$figures"
status=0
for size in "${sizes[@]}"; do
  frames="$(frames_of "$size")"
  step="$(step_of "$size")"
  arguments=(--presenter vexturn --rotation 0 --window "$size" --timeout 600
    --file "$(e2e_windows_path "$media/$(media_name "$size" "$frames")")")
  kind=picture
  for ((k = 10; k < frames - 5; k += step)); do
    arguments+=(--capture "$kind@$k" "$(e2e_windows_path "$work/$kind-$size.bmp")")
    if [ "$kind" = picture ]; then kind=frame; else kind=picture; fi
  done
  out="$work/$size.out"
  if ! play_timed "$out" "$work/$size.err" "${arguments[@]}"; then
    echo "capture_wait.$size.failed=1" | tee -a "$figures"
    status=1
    continue
  fi
  for kind in picture frame; do
    name="capture_wait.$size.$kind"
    calls="$(tr -d '\r' <"$out" | awk -v kind="$kind" '$1 == "capture" && $3 == "what=" kind')"
    # Captures answered otherwise than S_OK (E_PENDING: a frame held the lock past the bounded wait).
    echo "$name.not_ok=$(grep -vc 'hr=0x00000000' <<<"$calls" || true)" | tee -a "$figures"
    sed -n 's/.* us=\([0-9]*\).*/\1/p' <<<"$calls" | sort -n | awk -v name="$name" '
      { us[++n] = $1 }
      END { if (n) printf "%s.call_median_ms=%.2f\n%s.call_worst_ms=%.2f\n", name, (n % 2 ? us[(n + 1) / 2] : (us[n / 2] + us[n / 2 + 1]) / 2) / 1000, name, us[n] / 1000 }' |
      tee -a "$figures"
    line="$(tr -d '\r' <"$out" | grep "^capture_wait what=$kind " || true)"
    if [ -z "$line" ]; then
      echo "$name.failed=1" | tee -a "$figures"
      continue
    fi
    field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$line"; }
    {
      echo "$name.captures=$(field captures)"
      echo "$name.overlapped=$(field overlapped)"
      awk -v us="$(field median_us)" 'BEGIN { printf "%.2f\n", us / 1000 }' | sed "s/^/$name.overlapped_median_ms=/"
      awk -v us="$(field worst_us)" 'BEGIN { printf "%.2f\n", us / 1000 }' | sed "s/^/$name.overlapped_worst_ms=/"
      echo "$name.begun_inside=$(field begun_inside)"
      awk -v us="$(field begun_inside_median_us)" 'BEGIN { printf "%.2f\n", us / 1000 }' | sed "s/^/$name.begun_inside_median_ms=/"
      awk -v us="$(field begun_inside_worst_us)" 'BEGIN { printf "%.2f\n", us / 1000 }' | sed "s/^/$name.begun_inside_worst_ms=/"
      echo "$name.others=$(field others)"
      awk -v us="$(field others_median_us)" 'BEGIN { printf "%.2f\n", us / 1000 }' | sed "s/^/$name.others_median_ms=/"
      awk -v us="$(field others_worst_us)" 'BEGIN { printf "%.2f\n", us / 1000 }' | sed "s/^/$name.others_worst_ms=/"
      echo "$name.dropped=$(field dropped)"
    } | tee -a "$figures"
  done
done
echo "capture_wait.loadavg_after=$(cut -d ' ' -f 1-3 /proc/loadavg)" >>"$figures"
grep -q 'failed=' "$figures" && status=1

value() { sed -n "s/^capture_wait\.$1=//p" "$figures"; }
printf '\nPresentImage beside a capture (ms; CPUs %s; load average %s before, %s after)\n' \
  "$(taskset -pc $$ | sed 's/.*: //')" "$(value loadavg_before)" "$(value loadavg_after)"
printf '| size | kind | captures | call, median | call, worst | frames overlapping | median | worst | of them begun during the capture | median | worst | other frames | median | worst |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for size in "${sizes[@]}"; do
  for kind in picture frame; do
    n="$size.$kind"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$size" "$kind" \
      "$(value "$n.captures")" "$(value "$n.call_median_ms")" "$(value "$n.call_worst_ms")" \
      "$(value "$n.overlapped")" "$(value "$n.overlapped_median_ms")" "$(value "$n.overlapped_worst_ms")" \
      "$(value "$n.begun_inside")" "$(value "$n.begun_inside_median_ms")" "$(value "$n.begun_inside_worst_ms")" \
      "$(value "$n.others")" "$(value "$n.others_median_ms")" "$(value "$n.others_worst_ms")"
  done
done
exit "$status"
