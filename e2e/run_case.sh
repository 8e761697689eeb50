#!/usr/bin/env bash
# One end-to-end test: runs vexturn-play under Wine inside a private Xvfb and has
# vexturn-e2e-check judge its screenshot and its output.
#
#   run_case.sh --work DIR --build DIR --checker EXE --arch win64|win32 --name NAME [--lane N]
#               [--d3d9 wined3d|dxvk] [--reference UPRIGHT.bmp | --reference-run] [--check CHECKER-ARG]...
#               -- PLAYER ARGS...
#   run_case.sh --work DIR --checker EXE --arch win64|win32 --name NAME [--lane N] [--d3d9 wined3d|dxvk]
#               --exe HOST.exe --model "PLAYER ARGS" -- HOST ARGS...
#   run_case.sh --work DIR --arch win64|win32 [--lane N] [--d3d9 wined3d|dxvk [--dxvk DXVK-DIR]] --make-prefix
#
# --d3d9 chooses the Direct3D 9: Wine's own (wined3d, the default) or DXVK, each in
# prefixes of its own (wine/ARCH-N and wine/dxvk-ARCH-N, the cases' folders
# cases/ARCH/NAME and cases/dxvk-ARCH/NAME); --dxvk is fetch_dxvk.sh's folder
# ($VEXTURN_BUILD/dxvk). A DXVK run must leave DXVK's log (version and device) in
# its case folder, a wined3d run must leave none.
# --reference has the checker compare the screenshot pixel for pixel with that
# picture; --reference-run only makes the screenshot (for other cases to compare
# with) and checks that the player succeeded. A --file PATH is given to the player as
# its Windows name, a --capture's FILE as the Windows name of that file in the case's
# folder. With --exe another host runs instead of the player (in its own
# folder, with --screenshot FILE before its arguments), and the checker judges it
# as the player run with the --model arguments.
# Each --check argument goes to the checker as it stands.
# --trace-d3d9 WAY[,WAY@FRAME...] runs the player with Wine's Direct3D 9 call trace (on
# wined3d) and has the checker require the frames drawn the ways named (copy, quad or
# present, each from the frame named on).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/wine_env.sh"

work="" build="" checker="" arch="" name="" lane=0 make_prefix=0 reference="" reference_run=0 exe="" model="" drawn_by=""
d3d9=wined3d dxvk="${VEXTURN_BUILD:-$here/../build}/dxvk"
check_args=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --work) work="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --checker) checker="$2"; shift 2 ;;
    --arch) arch="$2"; shift 2 ;;
    --name) name="$2"; shift 2 ;;
    --lane) lane="$2"; shift 2 ;;
    --d3d9) d3d9="$2"; shift 2 ;;
    --dxvk) dxvk="$2"; shift 2 ;;
    --make-prefix) make_prefix=1; shift ;;
    --reference) reference="$2"; shift 2 ;;
    --reference-run) reference_run=1; shift ;;
    --exe) exe="$2"; shift 2 ;;
    --model) model="$2"; shift 2 ;;
    --check) check_args+=("$2"); shift 2 ;;
    --trace-d3d9) drawn_by="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "run_case.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$d3d9" in
  wined3d) key="$arch"; prefix_dxvk="" ;;
  dxvk) key="dxvk-$arch"; prefix_dxvk="$dxvk" ;;
  *) echo "run_case.sh: --d3d9 is wined3d or dxvk, not $d3d9" >&2; exit 2 ;;
esac
prefix="$work/wine/$key-$lane"
e2e_wine_env "$d3d9"

if [ "$make_prefix" -eq 1 ]; then
  e2e_make_prefix "$prefix" "$arch" "$prefix_dxvk" || exit 1
  echo "Wine prefix ready: $prefix"
  exit 0
fi

case_dir="$work/cases/$key/$name"
rm -rf "$case_dir"
mkdir -p "$case_dir"
screenshot="$case_dir/screen.bmp"
if [ -n "$exe" ]; then
  read -r -a model_arguments <<<"$model"
else
  exe="$build/$arch/vexturn-play.exe"
  model_arguments=("$@")
fi
if [ ! -f "$exe" ] || [ ! -f "$(dirname "$exe")/vexturn.dll" ]; then
  echo "missing $exe or vexturn.dll beside it: build the Windows trees first" >&2
  exit 1
fi
if [ ! -f "$prefix/.vexturn-prefix" ]; then
  echo "no Wine prefix at $prefix (the prefix test makes it)" >&2
  exit 1
fi

# A --capture's file (its second value) is written into the case's folder.
player_arguments=()
after_file=0 after_capture=0
for argument in "$@"; do
  if [ "$after_file" -eq 1 ]; then argument="$(e2e_windows_path "$argument")"; fi
  if [ "$after_capture" -eq 1 ]; then argument="$(e2e_windows_path "$case_dir/$(basename "$argument")")"; fi
  after_file=0
  [ "$after_capture" -gt 0 ] && after_capture=$((after_capture - 1))
  [ "$argument" = --file ] && after_file=1
  [ "$argument" = --capture ] && after_capture=2
  player_arguments+=("$argument")
done

# A screen large enough for the case's grid of windows (--windows N, each of
# --window WxH and its frame), at least the usual 1600x1200.
screen_for_case() {
  local windows=1 width=800 height=600
  while [ "$#" -gt 0 ]; do
    case "$1" in
      --windows) windows="$2"; shift ;;
      --window) width="${2%x*}"; height="${2#*x}"; shift ;;
    esac
    shift
  done
  local columns=1
  while [ $((columns * columns)) -lt "$windows" ]; do columns=$((columns + 1)); done
  local rows=$(((windows + columns - 1) / columns))
  local screen_width=$((columns * (width + 64))) screen_height=$((rows * (height + 96)))
  [ "$screen_width" -lt 1600 ] && screen_width=1600
  [ "$screen_height" -lt 1200 ] && screen_height=1200
  echo "${screen_width}x${screen_height}x24"
}

trap 'e2e_stop_xvfb; e2e_end_wine "$prefix"' EXIT
if [ -n "$drawn_by" ]; then
  export WINEDEBUG=-all,trace+d3d9
  check_args+=(--d3d9-trace "$case_dir/player.err" --drawn-by "$drawn_by")
fi
e2e_d3d9_run_env "$d3d9" "$case_dir"
e2e_start_xvfb "$case_dir/xvfb.log" "$(screen_for_case "$@")" || exit 1
echo "$E2E_XVFB_PID" >"$case_dir/xvfb.pid"  # for the stage's final clean-up
player_status=0
check_options=()
if [[ " $* " == *" --cycles "* ]]; then
  # A playlist: no screenshot; played again on the renderer's own presenter, whose
  # memory growth the checker compares with vexturn's. Each may take up to 8 minutes
  # (a few seconds a cycle on 2 busy cores).
  export E2E_PLAY_SECONDS=480
  ( cd "$(dirname "$exe")" && e2e_play "$prefix" "$exe" "$case_dir/player.out" "$case_dir/player.err" \
      "${player_arguments[@]}" ) || player_status=$?
  baseline_arguments=()
  for argument in "${player_arguments[@]}"; do
    [ "$argument" = --direct ] || baseline_arguments+=("$argument")
  done
  ( cd "$(dirname "$exe")" && e2e_play "$prefix" "$exe" "$case_dir/builtin.out" "$case_dir/builtin.err" \
      "${baseline_arguments[@]}" --presenter builtin ) || true
  check_options=(--baseline-output "$case_dir/builtin.out")
else
  ( cd "$(dirname "$exe")" && e2e_play "$prefix" "$exe" "$case_dir/player.out" "$case_dir/player.err" \
      --screenshot "$(e2e_windows_path "$screenshot")" "${player_arguments[@]}" ) || player_status=$?
fi
e2e_stop_xvfb
d3d9_status=0
e2e_check_d3d9_log "$d3d9" "$case_dir" >"$case_dir/d3d9.txt" || d3d9_status=$?

if [ "$reference_run" -eq 1 ]; then
  cat "$case_dir/d3d9.txt"
  if [ "$player_status" -eq 0 ] && [ -s "$screenshot" ] && [ "$d3d9_status" -eq 0 ]; then
    echo "reference screenshot: $screenshot"
    exit 0
  fi
  echo "---- $key/$name: no reference screenshot (player exit code $player_status)"
  echo "player: $exe ${player_arguments[*]}"
  cat "$case_dir/player.out"
  tail -n 40 "$case_dir/player.err"
  exit 1
fi

check_status=0
reference_options=()
[ -n "$reference" ] && reference_options=(--reference "$reference")
"$checker" --output "$case_dir/player.out" --exit-code "$player_status" --bmp "$screenshot" "${reference_options[@]}" \
  --d3d9 "$d3d9" \
  --log "$case_dir/player.err" "${check_options[@]}" "${check_args[@]}" -- "${model_arguments[@]}" \
  >"$case_dir/check.txt" 2>&1 || check_status=$?
cat "$case_dir/d3d9.txt" "$case_dir/check.txt"
if [ "$check_status" -ne 0 ] || [ "$d3d9_status" -ne 0 ]; then
  echo "---- $key/$name failed (player exit code $player_status)"
  echo "player: $exe ${player_arguments[*]}"
  if [ -f "$screenshot" ]; then
    echo "screenshot: $screenshot"
  else
    echo "screenshot: none was saved ($screenshot)"
  fi
  echo "---- player output ($case_dir/player.out)"
  cat "$case_dir/player.out"
  echo "---- player log, last lines ($case_dir/player.err)"
  tail -n 40 "$case_dir/player.err"
  exit 1
fi
exit 0
