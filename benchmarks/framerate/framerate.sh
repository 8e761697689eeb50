#!/usr/bin/env bash
# The frame-rate benchmark on the real platform: vexturn-play (64-bit) under Wine
# inside a private Xvfb (no vertical sync), on Wine's VMR-9 and Direct3D 9 over
# Mesa, unthrottled (--fps 0: no reference clock, no time stamps), window and
# video of the same size. At each size four contenders take turns, in an order
# that moves on by one every round, so that a drift of the machine falls on all:
#
#   rot0, rot90  vexturn.dll at 0 and 90 degrees
#   builtin      the renderer's own presenter (the VMR-9 in windowless mode)
#   null         the player's null presenter: the same surfaces, no drawing
#
# Each run times its frames after a warm-up (--timing) and reports frames per
# second and the player's CPU time per frame (all its threads, Mesa's included);
# the X server's CPU time over the whole run is read from outside. The medians of
# the rounds go out as `fps.SIZE.CONTENDER.NAME=value` lines into
# $VEXTURN_BUILD/bench-framerate/figures.txt, and as tables on standard output.
#
#   bash benchmarks/framerate/framerate.sh                        # 5 rounds, 4 sizes
#   VEXTURN_FPS_RUNS=7 VEXTURN_FPS_SIZES="640x480 1920x1080" bash benchmarks/framerate/framerate.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
need_packages cmake g++ make
e2e_need_packages
build_windows_dlls >"$VEXTURN_BUILD/bench-framerate.build.log" 2>&1 ||
  { cat "$VEXTURN_BUILD/bench-framerate.build.log" >&2; exit 1; }

runs="${VEXTURN_FPS_RUNS:-5}"
read -r -a sizes <<<"${VEXTURN_FPS_SIZES:-640x480 1280x720 1920x1080 3840x2160}"
contenders=(rot0 rot90 builtin null)
warmup=10
# Frames per run: a few seconds for vexturn at each size, the warm-up included.
frames_for() {
  case "$1" in
    640x480) echo 1000 ;;
    1280x720) echo 400 ;;
    1920x1080) echo 250 ;;
    *) echo 100 ;;
  esac
}

work="$VEXTURN_BUILD/bench-framerate"
prefix="$VEXTURN_BUILD/wine/bench-win64"
figures="$work/figures.txt"
samples="$work/runs.tsv"  # size, contender, round, fps, cpu ms/frame, Xvfb ms/frame
mkdir -p "$work"
: >"$figures"
printf 'size\tcontender\tround\tfps\tcpu_ms_per_frame\txvfb_cpu_ms_per_frame\n' >"$samples"
e2e_make_prefix "$prefix" win64
e2e_wine_env

cleanup() {
  e2e_end_wine "$prefix"
  e2e_stop_xvfb
}
trap cleanup EXIT
# Room for the largest window and its frame.
e2e_start_xvfb "$work/xvfb.log" 4096x2400x24

# CPU time of a process so far, in clock ticks (user and system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second="$(getconf CLK_TCK)"

# run_once SIZE CONTENDER ROUND: one run of the player; appends to $samples.
run_once() {
  local size="$1" contender="$2" round="$3"
  local frames
  frames="$(frames_for "$size")"
  local args=(--window "$size" --video "$size" --frames "$frames" --fps 0 --timing --warmup "$warmup" --timeout 120)
  case "$contender" in
    rot0) args+=(--presenter vexturn --rotation 0) ;;
    rot90) args+=(--presenter vexturn --rotation 90) ;;
    builtin) args+=(--presenter builtin) ;;
    null) args+=(--presenter null) ;;
  esac
  local out="$work/$size.$contender.$round.out" err="$work/$size.$contender.$round.err"
  local before after status=0
  before="$(cpu_ticks "$E2E_XVFB_PID")"
  (cd "$VEXTURN_BUILD/win64" && e2e_play "$prefix" vexturn-play.exe "$out" "$err" "${args[@]}") || status=$?
  after="$(cpu_ticks "$E2E_XVFB_PID")"
  local timing
  timing="$(grep -E '^timing ' "$out" || true)"
  if [ "$status" -ne 0 ] || [ -z "$timing" ]; then
    log "$size $contender round $round: the player failed (status $status); see $err"
    tail -n 5 "$err" >&2
    return 0
  fi
  local fps cpu xvfb
  fps="$(sed -n 's/.* fps=\([0-9.]*\).*/\1/p' <<<"$timing")"
  cpu="$(sed -n 's/.* cpu_ms_per_frame=\([0-9.]*\).*/\1/p' <<<"$timing")"
  xvfb="$(awk -v t="$((after - before))" -v hz="$ticks_per_second" -v n="$frames" 'BEGIN { printf "%.3f", t * 1000 / hz / n }')"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$contender" "$round" "$fps" "$cpu" "$xvfb" >>"$samples"
  log "$size $contender round $round: $fps fps, $cpu ms CPU a frame"
}

started=$(date +%s)
load_start="$(cut -d ' ' -f 1-3 /proc/loadavg)"
for ((round = 1; round <= runs; round++)); do
  for size in "${sizes[@]}"; do
    for ((turn = 0; turn < ${#contenders[@]}; turn++)); do
      run_once "$size" "${contenders[$(((turn + round - 1) % ${#contenders[@]}))]}" "$round"
    done
  done
done
elapsed=$(($(date +%s) - started))
load_end="$(cut -d ' ' -f 1-3 /proc/loadavg)"

{
  echo "machine.wine=$(wine --version)"
  echo "machine.mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri:amd64)"
  echo "machine.loadavg_before=$load_start"
  echo "machine.loadavg_after=$load_end"
  echo "fps.runs=$runs"
  echo "fps.warmup_frames=$warmup"
  for size in "${sizes[@]}"; do echo "fps.$size.frames=$(frames_for "$size")"; done
  echo "fps.seconds=$elapsed"
  # Medians per size and contender, then the ratios of vexturn's medians to the others'.
  awk -F'\t' -v sizes="${sizes[*]}" '
    function median(list,    n, values, i, j, swap) {
      n = split(list, values, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
        swap = values[j]; values[j] = values[j - 1]; values[j - 1] = swap
      }
      return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    function lowest(list,    n, values, i, m) {
      n = split(list, values, " "); m = values[1]
      for (i = 2; i <= n; i++) if (values[i] + 0 < m + 0) m = values[i]
      return m
    }
    function highest(list,    n, values, i, m) {
      n = split(list, values, " "); m = values[1]
      for (i = 2; i <= n; i++) if (values[i] + 0 > m + 0) m = values[i]
      return m
    }
    NR > 1 {
      key = $1 "." $2
      fps[key] = fps[key] " " $4; cpu[key] = cpu[key] " " $5; xvfb[key] = xvfb[key] " " $6; count[key]++
    }
    END {
      split(sizes, list, " ")
      split("rot0 rot90 builtin null", names, " ")
      for (s = 1; s in list; s++) {
        for (c = 1; c <= 4; c++) {
          key = list[s] "." names[c]
          printf "fps.%s.runs=%d\n", key, count[key]
          if (!count[key]) continue
          m[key] = median(fps[key])
          printf "fps.%s.fps=%.1f\n", key, m[key]
          printf "fps.%s.fps_min=%.1f\n", key, lowest(fps[key])
          printf "fps.%s.fps_max=%.1f\n", key, highest(fps[key])
          printf "fps.%s.cpu_ms_per_frame=%.2f\n", key, median(cpu[key])
          printf "fps.%s.xvfb_cpu_ms_per_frame=%.2f\n", key, median(xvfb[key])
        }
        for (c = 1; c <= 2; c++) {
          key = list[s] "." names[c]
          if (!(key in m)) continue
          if ((list[s] ".builtin") in m) printf "fps.%s.vs_builtin=%.2f\n", key, m[key] / m[list[s] ".builtin"]
          if ((list[s] ".null") in m) printf "fps.%s.vs_null=%.2f\n", key, m[key] / m[list[s] ".null"]
        }
      }
    }' "$samples"
} >"$figures"

# The tables, from the figures.
value() { sed -n "s/^$1=//p" "$figures"; }
cell() { local v; v="$(value "$1")"; printf '%s' "${v:--}"; }
echo
echo "Frames per second (median of $runs alternating runs; Wine $(wine --version | sed 's/^wine-//'), Xvfb, $(nproc) CPUs; took ${elapsed} s)"
printf '%-10s %10s %10s %10s %10s | %8s %8s | %8s %8s\n' size "vexturn 0" "vexturn 90" built-in null \
  "0/bi" "90/bi" "0/null" "90/null"
for size in "${sizes[@]}"; do
  printf '%-10s %10s %10s %10s %10s | %8s %8s | %8s %8s\n' "$size" \
    "$(cell "fps.$size.rot0.fps")" "$(cell "fps.$size.rot90.fps")" "$(cell "fps.$size.builtin.fps")" \
    "$(cell "fps.$size.null.fps")" "$(cell "fps.$size.rot0.vs_builtin")" "$(cell "fps.$size.rot90.vs_builtin")" \
    "$(cell "fps.$size.rot0.vs_null")" "$(cell "fps.$size.rot90.vs_null")"
done
echo
echo "CPU time per frame, ms: the player's process (all threads) | the X server (whole run / frames)"
printf '%-10s %10s %10s %10s %10s | %8s %8s %8s %8s\n' size "vexturn 0" "vexturn 90" built-in null \
  "0" "90" "bi" "null"
for size in "${sizes[@]}"; do
  printf '%-10s %10s %10s %10s %10s | %8s %8s %8s %8s\n' "$size" \
    "$(cell "fps.$size.rot0.cpu_ms_per_frame")" "$(cell "fps.$size.rot90.cpu_ms_per_frame")" \
    "$(cell "fps.$size.builtin.cpu_ms_per_frame")" "$(cell "fps.$size.null.cpu_ms_per_frame")" \
    "$(cell "fps.$size.rot0.xvfb_cpu_ms_per_frame")" "$(cell "fps.$size.rot90.xvfb_cpu_ms_per_frame")" \
    "$(cell "fps.$size.builtin.xvfb_cpu_ms_per_frame")" "$(cell "fps.$size.null.xvfb_cpu_ms_per_frame")"
done
echo "runs: $samples"
