# Helpers for the benchmarks that time vexturn-play (64-bit) under Wine inside a
# private Xvfb: the set-up, the four contenders and the order in which they take
# turns, one timed run, and the medians of the rounds. Sourced after
# scripts/lib.sh and e2e/wine_env.sh.
#
# The contenders, in the order of the first round; each round the order moves on
# by one, so that a drift of the machine falls on all of them:
#   rot0, rot90  vexturn.dll at 0 and 90 degrees
#   builtin      the renderer's own presenter (the VMR-9 in windowless mode)
#   null         the player's null presenter: the same surfaces, no drawing
# A bench that calls add_baseline_contenders gets two more where
# VEXTURN_BASELINE_BUILD names a build folder (its win64 holding vexturn.dll and
# the player, built earlier and used as it stands, never rebuilt here):
#   base0, base90  that build's vexturn.dll at 0 and 90 degrees, so that
#                  "before" and "after" take turns in the same rounds
contenders=(rot0 rot90 builtin null)
baseline_build=""

add_baseline_contenders() {
  [ -n "${VEXTURN_BASELINE_BUILD:-}" ] || return 0
  baseline_build="$(cd "$VEXTURN_BASELINE_BUILD" && pwd)"
  [ -f "$baseline_build/win64/vexturn.dll" ] || { echo "no $baseline_build/win64/vexturn.dll" >&2; return 1; }
  contenders+=(base0 base90)
}

# video_of ITEM, window_of ITEM: an item's video and window sizes. WxH is both,
# VIDEOinWINDOW the one scaled into the other; a rotation after it (@DEGREES, the
# build comparison's) is left out.
video_of() { local size="${1%@*}"; echo "${size%in*}"; }
window_of() { local size="${1%@*}"; echo "${size#*in}"; }

# frames_for_video WxH: frames per timed run of a video of that size, the warm-up
# included: a few seconds of vexturn at each size.
frames_for_video() {
  case "$1" in
    640x480) echo 1000 ;;
    1280x720) echo 400 ;;
    1920x1080) echo 250 ;;
    *) echo 100 ;;
  esac
}

# player_runs_setup WORKDIR SCREEN: builds the Windows DLLs and the player, makes
# the prefix, starts Xvfb with a screen of SCREEN (WxHxDEPTH) and ends both on exit.
# Sets `prefix`.
player_runs_setup() {
  local work="$1" screen="$2"
  need_packages cmake g++ make
  e2e_need_packages
  mkdir -p "$work"
  build_windows_dlls >"$work.build.log" 2>&1 || { cat "$work.build.log" >&2; return 1; }
  prefix="$VEXTURN_BUILD/wine/bench-win64"
  e2e_make_prefix "$prefix" win64
  e2e_wine_env
  trap 'e2e_end_wine "$prefix"; e2e_stop_xvfb' EXIT
  e2e_start_xvfb "$work/xvfb.log" "$screen"
}

# contender_in_turn ROUND TURN: who plays at turn TURN (0-based) of round ROUND (1-based).
contender_in_turn() { echo "${contenders[$((($2 + $1 - 1) % ${#contenders[@]}))]}"; }

# contender_args CONTENDER: the player's arguments for it.
contender_args() {
  case "$1" in
    rot0 | base0) echo --presenter vexturn --rotation 0 ;;
    rot90 | base90) echo --presenter vexturn --rotation 90 ;;
    builtin) echo --presenter builtin ;;
    null) echo --presenter null ;;
    *) echo "unknown contender $1" >&2; return 1 ;;
  esac
}

# contender_build CONTENDER: the build folder whose player and DLL it runs.
contender_build() {
  case "$1" in
    base0 | base90) echo "$baseline_build" ;;
    *) echo "$VEXTURN_BUILD" ;;
  esac
}

# play_rounds PREFIX RUNS FIGURES ITEMS...: RUNS rounds over every item (a size, a
# count of windows, a file), the contenders taking turns on each: the caller's
# `run_once ITEM CONTENDER ROUND`. Writes the load average before and after
# (PREFIX.loadavg_before, PREFIX.loadavg_after) into FIGURES and sets `elapsed`
# (seconds).
play_rounds() {
  local figure_prefix="$1" runs="$2" figures="$3"
  shift 3
  local started round item turn
  started=$(date +%s)
  echo "$figure_prefix.loadavg_before=$(cut -d ' ' -f 1-3 /proc/loadavg)" >>"$figures"
  for ((round = 1; round <= runs; round++)); do
    for item in "$@"; do
      for ((turn = 0; turn < ${#contenders[@]}; turn++)); do
        run_once "$item" "$(contender_in_turn "$round" "$turn")" "$round"
      done
    done
  done
  elapsed=$(($(date +%s) - started))
  echo "$figure_prefix.loadavg_after=$(cut -d ' ' -f 1-3 /proc/loadavg)" >>"$figures"
}

# CPU time of a process so far, in clock ticks (user and system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# play_timed OUT ERR ARGS...: one run of the player with --timing; on success sets
# `timing` to its timing line and `xvfb_ticks` to the X server's CPU time over the
# run. On failure says why (and where to look) and returns 1.
play_timed() {
  local out="$1" err="$2"
  shift 2
  local before after status=0
  before="$(cpu_ticks "$E2E_XVFB_PID")"
  (cd "$VEXTURN_BUILD/win64" && e2e_play "$prefix" vexturn-play.exe "$out" "$err" --timing "$@") || status=$?
  after="$(cpu_ticks "$E2E_XVFB_PID")"
  xvfb_ticks=$((after - before))
  timing="$(grep -E '^timing ' "$out" || true)"
  if [ "$status" -ne 0 ] || [ -z "$timing" ]; then
    log "the player failed (status $status): $* (see $err)"
    tail -n 5 "$err" >&2
    return 1
  fi
}

# timing_value NAME: one field of the last timing line.
timing_value() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$timing"; }

# ticks_ms_per_frame TICKS FRAMES: CPU clock ticks as milliseconds a frame.
ticks_ms_per_frame() {
  awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v n="$2" 'BEGIN { printf "%.3f", t * 1000 / hz / n }'
}

# The platform and the CPUs that the bench ran on.
platform_figures() {
  echo "machine.wine=$(wine --version)"
  echo "machine.mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri:amd64)"
  echo "machine.bench_cpus=$(taskset -pc $$ | sed 's/.*: //')"
}

# median_figures PREFIX KEYS FILE: the medians of a table of runs. FILE is tab
# separated with a header line; its first KEYS columns name what was run, the
# next column is the round, the others are measured values. For every key, in the
# order first seen: PREFIX.KEY.runs=COUNT, then PREFIX.KEY.NAME=MEDIAN for each
# value column with the rounds' lowest and highest (NAME_min, NAME_max).
median_figures() {
  awk -F'\t' -v prefix="$1" -v keys="$2" '
    function median(list,    n, values, i, j, swap) {
      n = split(list, values, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
        swap = values[j]; values[j] = values[j - 1]; values[j - 1] = swap
      }
      return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    function extreme(list, sign,    n, values, i, m) {
      n = split(list, values, " "); m = values[1]
      for (i = 2; i <= n; i++) if (sign * (values[i] - m) > 0) m = values[i]
      return m
    }
    # Frame rates and megabytes to a tenth, everything else to a hundredth.
    function show(name, column, value) { printf "%s=" (column ~ /fps|_mb/ ? "%.1f" : "%.2f") "\n", name, value }
    NR == 1 { for (c = keys + 2; c <= NF; c++) column[c] = $c; last = NF; next }
    {
      key = $1; for (c = 2; c <= keys; c++) key = key "." $c
      if (!(key in count)) order[++keyCount] = key
      count[key]++
      for (c = keys + 2; c <= last; c++) values[key, c] = values[key, c] " " $c
    }
    END {
      for (k = 1; k <= keyCount; k++) {
        key = order[k]; name = prefix "." key
        printf "%s.runs=%d\n", name, count[key]
        for (c = keys + 2; c <= last; c++) {
          show(name "." column[c], column[c], median(values[key, c]))
          show(name "." column[c] "_min", column[c], extreme(values[key, c], -1))
          show(name "." column[c] "_max", column[c], extreme(values[key, c], 1))
        }
      }
    }' "$3"
}

# ratio_figures FIGURES PREFIX NAME BASE SUFFIX [CONTENDERS]: for every figure
# PREFIX.KEY.CONTENDER.NAME, its ratio to PREFIX.KEY.BASE.NAME as
# PREFIX.KEY.CONTENDER.SUFFIX (for the contenders listed, default all but BASE).
ratio_figures() {
  local figures="$1" prefix="$2" name="$3" base="$4" suffix="$5" only="${6:-}"
  awk -F'=' -v prefix="$prefix." -v name=".$name" -v base="$base" -v suffix="$suffix" -v only=" $only " '
    index($1, prefix) == 1 && substr($1, length($1) - length(name) + 1) == name {
      rest = substr($1, length(prefix) + 1, length($1) - length(prefix) - length(name))
      contender = rest; sub(/.*\./, "", contender)
      key = substr(rest, 1, length(rest) - length(contender) - 1)
      value[key, contender] = $2
      if (!((key, contender) in seen)) { seen[key, contender]; order[++n] = key SUBSEP contender }
    }
    END {
      for (i = 1; i <= n; i++) {
        split(order[i], part, SUBSEP); key = part[1]; contender = part[2]
        if (contender == base || !((key, base) in value) || value[key, base] == 0) continue
        if (only != "  " && index(only, " " contender " ") == 0) continue
        printf "%s%s.%s.%s=%.2f\n", prefix, key, contender, suffix, value[key, contender] / value[key, base]
      }
    }' "$figures"
}

# figure_cell FIGURES NAME: a figure's value for a table, or "-" if there is none.
figure_cell() {
  local v
  v="$(sed -n "s/^$2=//p" "$1")"
  printf '%s' "${v:--}"
}
