#!/usr/bin/env bash
# The main job: builds both DLLs and the demo player, then shows what the library
# does. vexturn-play plays its built-in test pattern (a 16:9 video in an 800x600
# window), or the video file given, at 0, 90, 180 and 270 degrees, with a bottom
# margin of 100 pixels at 90 and 270, through the system's VMR-9 under Wine: in a
# real window when a display is available (DISPLAY set), otherwise inside Xvfb.
# One screenshot per rotation goes into the folder named at the end, as BMP and PNG.
#
#   scripts/run.sh [FILE]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
file=""
if [ "$#" -gt 0 ]; then
  file="$(realpath -m -- "$1")"
  [ -f "$file" ] || { echo "run.sh: no such file: $1" >&2; exit 2; }
fi
e2e_need_packages
[ -z "$file" ] || e2e_need_playback_packages
need_packages imagemagick
build_windows_dlls
echo "x86-64: $VEXTURN_BUILD/win64/vexturn.dll (player: $VEXTURN_BUILD/win64/vexturn-play.exe)"
echo "x86:    $VEXTURN_BUILD/win32/vexturn.dll (player: $VEXTURN_BUILD/win32/vexturn-play.exe)"

out="$VEXTURN_BUILD/demo"
prefix="$VEXTURN_BUILD/wine/demo-win64"
mkdir -p "$out"
e2e_make_prefix "$prefix" win64
e2e_wine_env

# What is played: the test pattern at 16:9, or the file (its first seconds at its
# own pace on a display; its first 30 frames as fast as they come inside Xvfb).
if [ -n "$file" ]; then
  source_args=(--file "$(e2e_windows_path "$file")")
  stem="$(basename "$file")"
  stem="${stem%.*}-"
else
  source_args=(--video 1280x720)
  stem=""
fi
if [ -n "${DISPLAY:-}" ]; then
  log "showing the demo on $DISPLAY"
  if [ -n "$file" ]; then pace=(--frames 150 --realtime --hold 1); else pace=(--frames 90 --fps 30 --hold 1); fi
else
  trap 'e2e_stop_xvfb' EXIT
  e2e_start_xvfb "$out/xvfb.log"
  log "no display: the demo runs inside Xvfb ($DISPLAY)"
  if [ -n "$file" ]; then pace=(--frames 30); else pace=(--frames 10); fi
fi

status=0
for rotation in 0 90 180 270; do
  case "$rotation" in
    90 | 270) margin=100; name="${stem}rotation-$rotation-margin-$margin" ;;
    *) margin=0; name="${stem}rotation-$rotation" ;;
  esac
  rm -f "$out/$name.bmp" "$out/$name.png"
  if ( cd "$VEXTURN_BUILD/win64" && e2e_play "$prefix" vexturn-play.exe "$out/$name.out" "$out/$name.log" \
         --rotation "$rotation" --margin "$margin" --window 800x600 "${source_args[@]}" --position 40,40 "${pace[@]}" \
         --title "vexturn-play: $rotation degrees, bottom margin $margin" \
         --screenshot "$(e2e_windows_path "$out/$name.bmp")" ) && [ -f "$out/$name.bmp" ]; then
    convert "$out/$name.bmp" "$out/$name.png"
    echo "$rotation degrees, margin $margin: $out/$name.png ($(tail -n1 "$out/$name.out"))"
  else
    echo "$rotation degrees, margin $margin: the player failed; see $out/$name.log" >&2
    grep -h '^cannot play' "$out/$name.out" >&2 || true
    tail -n 20 "$out/$name.log" >&2
    status=1
  fi
done
echo "screenshots: $out"
exit "$status"
