# Helpers for running vexturn-play under Wine inside Xvfb: the packages, the Wine
# prefix (made inside the build tree, after the packages are in), a private Xvfb
# on a free display, and the end of every Wine run. Sourced after scripts/lib.sh.

# Debian's Wine with its 32-bit runtime, Mesa's OpenGL for both (without the
# 32-bit one Direct3DCreate9 returns null there), and Xvfb.
e2e_need_packages() {
  need_packages_with_recommends wine wine64 wine32:i386 libgl1-mesa-dri libglx-mesa0 libgl1 libgl1-mesa-dri:i386 \
    libglx-mesa0:i386 libgl1:i386 xvfb
}

# What real files need on Wine's graph: its splitters and decoders are GStreamer's,
# for both architectures; and ffmpeg, which makes the test media.
e2e_need_playback_packages() {
  need_packages ffmpeg gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-plugins-good:i386 \
    gstreamer1.0-libav:i386
}

# e2e_wine_env [wined3d|dxvk]: no debug output, no dialogs offering to install Mono
# or Gecko, and the Direct3D 9 to run: Wine's own (builtin d3d9, the default) or
# DXVK's (the native d3d9.dll that e2e_make_prefix put in the prefix).
e2e_wine_env() {
  local d3d9=b
  [ "${1:-wined3d}" = dxvk ] && d3d9=n
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;d3d9=$d3d9"
  unset WINELOADER WINESERVER
}

# e2e_d3d9_run_env wined3d|dxvk DIR: what one run needs beyond e2e_wine_env. DXVK
# writes its log into DIR (its version and the Vulkan device it chose) and keeps
# no pipeline cache beside the program, which lanes running side by side share.
e2e_d3d9_run_env() {
  if [ "$1" = dxvk ]; then
    export DXVK_LOG_PATH="$2" DXVK_LOG_LEVEL=info DXVK_STATE_CACHE=disable
  else
    unset DXVK_LOG_PATH DXVK_LOG_LEVEL DXVK_STATE_CACHE
  fi
}

# e2e_check_d3d9_log wined3d|dxvk DIR: the run used the Direct3D 9 it was meant to.
# A DXVK run leaves a log in DIR naming DXVK's version and its device; a wined3d
# run leaves none. Prints what it found (or what is missing) on one line.
e2e_check_d3d9_log() {
  local d3d9="$1" dir="$2"
  local logs=()
  local log_file
  for log_file in "$dir"/*_d3d9.log; do
    [ -f "$log_file" ] && logs+=("$log_file")
  done
  if [ "$d3d9" != dxvk ]; then
    if [ "${#logs[@]}" -gt 0 ]; then
      echo "d3d9: a DXVK log appeared on a wined3d run: ${logs[*]}"
      return 1
    fi
    echo "d3d9: wined3d (no DXVK log)"
    return 0
  fi
  if [ "${#logs[@]}" -eq 0 ]; then
    echo "d3d9: no DXVK log in $dir: the run did not use DXVK"
    return 1
  fi
  local version device
  version="$(sed -n 's/\r$//; s/^info: *DXVK: v*\([0-9][0-9.]*\)$/\1/p' "${logs[@]}" | head -n1)"
  device="$(sed -n 's/\r$//; s/^info: *Device *: *//p' "${logs[@]}" | head -n1)"
  if [ -z "$version" ] || [ -z "$device" ]; then
    echo "d3d9: the DXVK log lacks its version or device line (version '$version', device '$device'): ${logs[*]}"
    return 1
  fi
  echo "d3d9: DXVK $version on $device"
}

# e2e_make_prefix DIR win64|win32 [DXVK-DIR]: makes the prefix unless one made by
# this Wine for this architecture (and this DXVK) is there already. Its windows are
# not left to a window manager: Xvfb runs none, and Wine waits two seconds for one
# each time a managed window is hidden or destroyed (every player's end, every cycle
# of a playlist). With DXVK-DIR (e2e/dxvk/fetch_dxvk.sh's folder) DXVK's d3d9.dll of
# the prefix's architecture goes into its system32, for runs with d3d9=n.
e2e_make_prefix() {
  local dir="$1" arch="$2" dxvk="${3:-}"
  local stamp="$dir/.vexturn-prefix"
  local want
  want="$(wine --version 2>/dev/null) $arch unmanaged"
  if [ -n "$dxvk" ]; then
    local dll="$dxvk/x64/d3d9.dll"
    [ "$arch" = win32 ] && dll="$dxvk/x32/d3d9.dll"
    if [ ! -f "$dll" ] || [ ! -f "$dxvk/version" ]; then
      echo "no DXVK in $dxvk (bash e2e/dxvk/fetch_dxvk.sh fetches it)" >&2
      return 1
    fi
    want="$want dxvk $(cat "$dxvk/version") $(cksum <"$dll" | cut -d' ' -f1)"
  fi
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  e2e_wine_env
  local status=0
  (
    export WINEPREFIX="$dir" WINEARCH="$arch"
    unset DISPLAY
    timeout 300 wineboot -i >"$dir.boot.log" 2>&1
    status=$?
    if [ "$status" -eq 0 ]; then
      timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$dir.boot.log" 2>&1
      status=$?
    fi
    timeout 60 wineserver -w >>"$dir.boot.log" 2>&1 || timeout 30 wineserver -k >>"$dir.boot.log" 2>&1 || true
    exit "$status"
  ) || status=$?
  if [ "$status" -ne 0 ] || [ ! -f "$dir/system.reg" ]; then
    echo "cannot make the Wine prefix $dir (status $status):" >&2
    tail -20 "$dir.boot.log" >&2
    return 1
  fi
  # The prefix's system32 holds its own architecture's DLLs (64-bit in a win64
  # prefix, 32-bit in a win32 one).
  if [ -n "$dxvk" ]; then cp "$dll" "$dir/drive_c/windows/system32/d3d9.dll" || return 1; fi
  echo "$want" >"$stamp"
}

# e2e_start_xvfb LOG [WxHxDEPTH]: starts Xvfb on a display that it picks itself
# (free), with a screen of 1600x1200x24 unless given, sets DISPLAY and E2E_XVFB_PID.
e2e_start_xvfb() {
  local log="$1" screen="${2:-1600x1200x24}"
  local number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$number_file" </dev/null >"$log" 2>&1 &
  E2E_XVFB_PID=$!
  local tries=0
  while [ ! -s "$number_file" ]; do
    if ! kill -0 "$E2E_XVFB_PID" 2>/dev/null || [ "$tries" -ge 100 ]; then
      echo "Xvfb did not start:" >&2
      cat "$log" >&2
      rm -f "$number_file"
      return 1
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
  export DISPLAY=":$(head -n1 "$number_file")"
  rm -f "$number_file"
}

e2e_stop_xvfb() {
  if [ -n "${E2E_XVFB_PID:-}" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
  fi
}

# e2e_end_wine PREFIX: ends the prefix's wineserver and everything it still runs,
# and waits for it, so that nothing outlives the run.
e2e_end_wine() {
  WINEPREFIX="$1" timeout 30 wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$1" timeout 30 wineserver -w >/dev/null 2>&1 || true
}

# The Windows name of a Unix path (Wine's drive Z: is the root).
e2e_windows_path() {
  local path="$1"
  printf 'Z:%s' "${path//\//\\}"
}

# e2e_play PREFIX EXE OUT ERR ARGS...: one run of the player, at most 120 s (or
# E2E_PLAY_SECONDS).
e2e_play() {
  local prefix="$1" exe="$2" out="$3" err="$4"
  shift 4
  local status=0
  WINEPREFIX="$prefix" timeout -k 10 "${E2E_PLAY_SECONDS:-120}" wine "$exe" "$@" </dev/null >"$out" 2>"$err" ||
    status=$?
  e2e_end_wine "$prefix"
  return "$status"
}
