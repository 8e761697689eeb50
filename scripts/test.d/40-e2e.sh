#!/usr/bin/env bash
# End-to-end tests: both DLLs, driven by vexturn-play on Wine's real VMR-9 inside
# Xvfb, with the pixels on screen checked (e2e/, under ctest). Every case runs on
# two Direct3D 9 implementations: Wine's own (wined3d, over Mesa's OpenGL) and DXVK
# (over Mesa's software Vulkan, lavapipe).
#   VEXTURN_D3D9=wined3d bash scripts/test.d/40-e2e.sh    # one of them only (both by default)
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/e2e/dxvk/fetch_dxvk.sh"
d3d9_list="${VEXTURN_D3D9:-wined3d dxvk}"
d3d9_list="${d3d9_list//[,;]/ }"
for d3d9 in $d3d9_list; do
  case "$d3d9" in
    wined3d | dxvk) ;;
    *) echo "VEXTURN_D3D9: wined3d or dxvk (or both), not $d3d9" >&2; exit 2 ;;
  esac
done
need_packages cmake g++ make
e2e_need_packages
e2e_need_playback_packages
dxvk_dir="$VEXTURN_BUILD/dxvk"
if [[ " $d3d9_list " == *" dxvk "* ]]; then
  dxvk_need_vulkan
  dxvk_fetch "$dxvk_dir"
fi
package_version() { dpkg-query -W -f='${Version}\n' "$1" | head -n1; }
for d3d9 in $d3d9_list; do
  if [ "$d3d9" = dxvk ]; then
    log "e2e on dxvk: DXVK $(cat "$dxvk_dir/version") (Debian trixie's dxvk-wine64 and dxvk-wine32) in $(wine --version), over Mesa's lavapipe (mesa-vulkan-drivers $(package_version mesa-vulkan-drivers))"
  else
    log "e2e on wined3d: $(wine --version)'s own Direct3D 9, over Mesa's OpenGL (libgl1-mesa-dri $(package_version libgl1-mesa-dri))"
  fi
done
build_windows_dlls

work="$VEXTURN_BUILD/e2e"
mkdir -p "$work"
d3d9_cmake_list="${d3d9_list// /;}"
cmake -S "$VEXTURN_ROOT/e2e" -B "$work" -DVEXTURN_BUILD="$VEXTURN_BUILD" -DVEXTURN_E2E_D3D9="$d3d9_cmake_list" \
  -DVEXTURN_DXVK_DIR="$dxvk_dir" >"$VEXTURN_BUILD/e2e.configure.log" 2>&1 ||
  { cat "$VEXTURN_BUILD/e2e.configure.log"; exit 1; }
cmake --build "$work" -j "$VEXTURN_JOBS"
# The video files of the cases, made from the test pattern (kept between runs).
bash "$VEXTURN_ROOT/e2e/media/make_media.sh" "$work/media"
# The stills of the pixel-for-pixel cases and their videos; their text needs a font.
need_packages fonts-dejavu-core
bash "$VEXTURN_ROOT/e2e/media/make_stills.sh" "$work/media"

# Each lane (a Wine prefix of its own) runs its cases in turn; three lanes of each
# implementation, side by side as far as the cores go: each case keeps more than a
# core busy (Wine, Mesa's rasterizer, Xvfb), and on 2 cores six at once starve the
# playlists.
lanes=0
for d3d9 in $d3d9_list; do lanes=$((lanes + 3)); done
cores="$(nproc)"
jobs=$((cores + 1))
[ "$jobs" -gt "$lanes" ] && jobs="$lanes"
status=0
ctest --test-dir "$work" --output-on-failure -j "$jobs" 2>&1 | tee "$work/ctest.log" || status=1

# The figures of each implementation: its cases passed (and failed), and on DXVK the
# device that its logs named.
for d3d9 in $d3d9_list; do
  if [ "$d3d9" = dxvk ]; then pattern='e2e\.dxvk\.'; else pattern='e2e\.win[36][24]\.'; fi
  results="$(sed -n -E "s/^.*Test +#[0-9]+: ($pattern[^ ]+) \.*[ *]*([A-Za-z]+).*$/\1 \2/p" "$work/ctest.log" |
    grep -v -E '\.prefix-[0-9]+ ' || true)"
  passed="$(grep -c ' Passed$' <<<"$results" || true)"
  failed="$(grep -vc -e ' Passed$' -e '^$' <<<"$results" || true)"
  figure="$passed passed"
  [ "$failed" -gt 0 ] && figure="$figure, $failed failed"
  if [ "$d3d9" = dxvk ]; then
    device="$(sed -n 's/^d3d9: DXVK [0-9.]* on //p' "$work"/cases/dxvk-win*/*/d3d9.txt 2>/dev/null | sort | uniq -c | sort -rn |
      head -n1 | sed 's/^ *[0-9]* //')"
    log "e2e dxvk: the cases' DXVK logs name the device ${device:-(none)}"
    echo "e2e dxvk ($(cat "$dxvk_dir/version"), ${device%% *}): $figure"
  else
    echo "e2e wined3d: $figure"
  fi
done

# Nothing of the tests may outlive this command: every case ends its own Wine and
# Xvfb; anything left by a case that was killed is ended here, by its id.
for prefix in "$work"/wine/*/; do
  [ -d "$prefix" ] && e2e_end_wine "${prefix%/}"
done
for pid_file in "$work"/cases/*/*/xvfb.pid; do
  [ -f "$pid_file" ] || continue
  pid="$(cat "$pid_file")"
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -f "$pid_file"
done
exit "$status"
