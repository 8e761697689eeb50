#!/usr/bin/env bash
# End-to-end tests: both DLLs, driven by vexturn-play on Wine's real VMR-9 and
# Direct3D 9 inside Xvfb, with the pixels on screen checked (e2e/, under ctest).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
need_packages cmake g++ make
e2e_need_packages
e2e_need_playback_packages
build_windows_dlls

work="$VEXTURN_BUILD/e2e"
mkdir -p "$work"
cmake -S "$VEXTURN_ROOT/e2e" -B "$work" -DVEXTURN_BUILD="$VEXTURN_BUILD" >"$VEXTURN_BUILD/e2e.configure.log" 2>&1 ||
  { cat "$VEXTURN_BUILD/e2e.configure.log"; exit 1; }
cmake --build "$work" -j "$VEXTURN_JOBS"
# The video files of the cases, made from the test pattern (kept between runs).
bash "$VEXTURN_ROOT/e2e/media/make_media.sh" "$work/media"
# The stills of the pixel-for-pixel cases and their videos; their text needs a font.
need_packages fonts-dejavu-core
bash "$VEXTURN_ROOT/e2e/media/make_stills.sh" "$work/media"

# Each lane (a Wine prefix of its own) runs its cases in turn; three lanes side by side.
status=0
ctest --test-dir "$work" --output-on-failure -j 3 || status=$?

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
