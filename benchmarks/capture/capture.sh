#!/usr/bin/env bash
# What a VexturnCapture costs on the real platform: vexturn-play (64-bit) under
# Wine inside a private Xvfb, Wine's own Direct3D 9 (wined3d over Mesa's llvmpipe),
# the test pattern on the system's VMR-9 at the video's own size in a window of
# that size, upright. Before each of frames 5..(5+N-1) the window's thread captures
# the picture and the frame (--capture), and the player times each call with
# QueryPerformanceCounter (its `us=`). The call holds the frame lock from start to
# end, so the renderer's next frame waits for at most that long: the figure is also
# the bound of that wait (it is not measured apart).
#
# Figures as `capture.SIZE.KIND.NAME=value` lines (median_ms, worst_ms, calls) into
# $VEXTURN_BUILD/bench-capture/figures.txt and on standard output, with a table.
#
#   bash benchmarks/capture/capture.sh
#   VEXTURN_CAPTURE_CALLS=20 VEXTURN_CAPTURE_SIZES="640x480 1920x1080" bash benchmarks/capture/capture.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/benchmarks/player_runs.sh"

calls="${VEXTURN_CAPTURE_CALLS:-12}"
read -r -a sizes <<<"${VEXTURN_CAPTURE_SIZES:-640x480 1920x1080 3840x2160}"
work="$VEXTURN_BUILD/bench-capture"
figures="$work/figures.txt"
# Room for a 3840x2160 client area and its window's frame.
player_runs_setup "$work" 4000x2300x24
: >"$figures"
player="$VEXTURN_BUILD/win64/vexturn-play.exe"
status=0
for size in "${sizes[@]}"; do
  arguments=(--presenter vexturn --rotation 0 --video "$size" --window "$size" --frames $((calls + 8)))
  for ((k = 5; k < 5 + calls; ++k)); do
    arguments+=(--capture "picture@$k" "$(e2e_windows_path "$work/picture-$size.bmp")")
    arguments+=(--capture "frame@$k" "$(e2e_windows_path "$work/frame-$size.bmp")")
  done
  out="$work/$size.out"
  if ! (cd "$(dirname "$player")" && e2e_play "$prefix" "$player" "$out" "$work/$size.err" "${arguments[@]}"); then
    echo "capture bench: the player failed at $size (see $work/$size.err)" >&2
    status=1
    continue
  fi
  for kind in picture frame; do
    lines="$(tr -d '\r' <"$out" | awk -v kind="$kind" '$1 == "capture" && $3 == "what=" kind')"
    failed="$(grep -vc 'hr=0x00000000' <<<"$lines" || true)"
    n="$(grep -c . <<<"$lines" || true)"
    if [ "$n" -eq 0 ] || [ "$failed" -gt 0 ]; then
      echo "capture.$size.$kind.failed=$((failed + (n == 0)))" | tee -a "$figures"
      continue
    fi
    # The calls' times in microseconds, sorted: the median and the worst.
    sed -n 's/.* us=\([0-9]*\).*/\1/p' <<<"$lines" | sort -n | awk -v name="capture.$size.$kind" '
      { us[++n] = $1 }
      END {
        median = n % 2 ? us[(n + 1) / 2] : (us[n / 2] + us[n / 2 + 1]) / 2
        printf "%s.calls=%d\n%s.median_ms=%.2f\n%s.worst_ms=%.2f\n", name, n, name, median / 1000, name, us[n] / 1000
      }' | tee -a "$figures"
  done
done
grep -q 'failed=' "$figures" && status=1
printf '\n| size | picture, median ms | picture, worst ms | frame, median ms | frame, worst ms |\n|---|---|---|---|---|\n'
for size in "${sizes[@]}"; do
  value() { sed -n "s/^capture\.$size\.$1\.$2=//p" "$figures"; }
  printf '| %s | %s | %s | %s | %s |\n' "$size" "$(value picture median_ms)" "$(value picture worst_ms)" \
    "$(value frame median_ms)" "$(value frame worst_ms)"
done
exit "$status"
