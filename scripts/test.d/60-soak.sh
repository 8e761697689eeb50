#!/usr/bin/env bash
# The soak on the real platform: vexturn-play (64-bit) presents 20,000 frames of
# 640x480 video through vexturn.dll on Wine's VMR-9 and Direct3D 9 inside Xvfb,
# while the host sends a margin request every 4 frames. Nothing may fail, and
# the player's resident memory at the end may exceed what it was after warm-up
# by no more than the noise allowance. Bounded: the player is ended after
# VEXTURN_SOAK_TIMEOUT seconds (900).
#
#   VEXTURN_SOAK_FRAMES=100000 bash scripts/test.d/60-soak.sh   # a longer soak
#   VEXTURN_SOAK_RENDERER=scripted ...  # the player's stand-in renderer instead of Wine's VMR-9
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
if [ ! -f "$VEXTURN_ROOT/player/CMakeLists.txt" ] || [ ! -f "$VEXTURN_ROOT/e2e/wine_env.sh" ]; then
  echo "soak.skipped=1 (no player or Wine helpers in this tree)"
  exit 0
fi
source "$VEXTURN_ROOT/e2e/wine_env.sh"
need_packages cmake g++ make
e2e_need_packages
build_windows_dlls

frames="${VEXTURN_SOAK_FRAMES:-20000}"
every="${VEXTURN_SOAK_REQUEST_EVERY:-4}"
limit="${VEXTURN_SOAK_TIMEOUT:-900}"
# Growth allowed between warm-up and the end: Wine's and Mesa's own heaps move by
# a few megabytes; a leak of one 640x480 surface per request would add 1.2 MB
# every 4 frames.
allowance_kb="${VEXTURN_SOAK_ALLOWANCE_KB:-8192}"

work="$VEXTURN_BUILD/soak"
prefix="$work/wine-win64"
mkdir -p "$work"
e2e_wine_env
e2e_make_prefix "$prefix" win64

# The title makes the player's process findable: Wine starts it through start.exe,
# so it is no child of this script.
title="vexturn-soak-$$"
args=(--renderer "${VEXTURN_SOAK_RENDERER:-vmr9}" --video 640x480 --window 640x480 --rotation 90 --margin 0 --frames "$frames"
  --timeout "$limit" --title "$title")
args+=(--margin-request-every "$every")

player_pid() {
  local dir
  for dir in /proc/[0-9]*; do
    # Processes come and go while the folders are read.
    if { tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null | grep -q -- "--title $title"; then
      if [ "$(cat "$dir/comm" 2>/dev/null)" = "vexturn-play.ex" ]; then
        echo "${dir#/proc/}"
        return 0
      fi
    fi
  done
  return 1
}

cleanup() {
  e2e_end_wine "$prefix"
  e2e_stop_xvfb
}
trap cleanup EXIT
e2e_start_xvfb "$work/xvfb.log"

samples="$work/rss.txt"  # seconds since start, resident kB
: >"$samples"
log "soak: $frames frames, a margin request every $every"
start=$(date +%s)
( cd "$VEXTURN_BUILD/win64" &&
  WINEPREFIX="$prefix" exec timeout -k 10 "$((limit + 60))" wine vexturn-play.exe "${args[@]}" ) \
  </dev/null >"$work/player.out" 2>"$work/player.err" &
runner=$!
pid=""
while kill -0 "$runner" 2>/dev/null; do
  [ -n "$pid" ] || pid="$(player_pid || true)"
  if [ -n "$pid" ]; then
    rss="$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)"
    [ -n "$rss" ] && echo "$(($(date +%s) - start)) $rss" >>"$samples"
  fi
  sleep 0.5
done
status=0
wait "$runner" || status=$?
elapsed=$(($(date +%s) - start))

result="$(grep -E '^presented=' "$work/player.out" | tail -n 1 || true)"
presented="$(sed -n 's/^presented=\([0-9]*\).*/\1/p' <<<"$result")"
failed="$(sed -n 's/.* failed=\([0-9]*\).*/\1/p' <<<"$result")"
requests_failed="$(grep -c 'VexturnResize([0-9]*) -> 0x[89A-F]' "$work/player.err" || true)"

# Warm-up: the first quarter of the run. Start: the highest sample of the second
# quarter; end: the highest of the last tenth.
count=$(wc -l <"$samples")
rss_start=0
rss_end=0
if [ "$count" -ge 8 ]; then
  rss_start=$(awk -v n="$count" 'NR > n / 4 && NR <= n / 2 && $2 > m { m = $2 } END { print m + 0 }' "$samples")
  rss_end=$(awk -v n="$count" 'NR > n * 9 / 10 && $2 > m { m = $2 } END { print m + 0 }' "$samples")
fi
echo "soak.frames=${presented:-0} failed=${failed:-unknown} rss_start_kb=$rss_start rss_end_kb=$rss_end" \
  "soak.requests=$(((frames - 1) / every)) soak.requests_failed=$requests_failed soak.seconds=$elapsed soak.samples=$count"

ok=1
if [ "$status" -ne 0 ]; then echo "soak: the player ended with status $status"; ok=0; fi
if [ "${presented:-0}" -lt "$frames" ] || [ "${failed:-1}" -ne 0 ] || [ "$requests_failed" -ne 0 ]; then
  echo "soak: not every frame or request went through"
  ok=0
fi
if [ "$count" -lt 8 ] || [ "$rss_start" -eq 0 ]; then
  echo "soak: too few memory samples ($count)"
  ok=0
elif [ "$((rss_end - rss_start))" -gt "$allowance_kb" ]; then
  echo "soak: memory grew by $((rss_end - rss_start)) kB after warm-up (allowed: $allowance_kb kB)"
  ok=0
fi
if [ "$ok" -ne 1 ]; then
  echo "---- player output"; tail -n 20 "$work/player.out"
  echo "---- player log, last lines"; tail -n 40 "$work/player.err"
  exit 1
fi
