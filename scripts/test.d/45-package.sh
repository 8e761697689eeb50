#!/usr/bin/env bash
# The package as a host's developer gets it: both install trees, their version
# resources, header and import libraries, the archives of scripts/package.sh, the
# excerpts of the C host in the README and docs/, and the C host example
# (examples/c-host) built against the installed trees with find_package and played
# under Wine inside Xvfb, its screenshot judged by the end-to-end checker, on Wine's
# own Direct3D 9 and on DXVK's (VEXTURN_D3D9 narrows it, as for the end-to-end stage).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VEXTURN_ROOT/e2e/wine_env.sh"
source "$VEXTURN_ROOT/e2e/dxvk/fetch_dxvk.sh"
source "$VEXTURN_ROOT/tests/pe_tables.sh"
need_packages cmake g++ make clang-14 lld-14 llvm-14 zip unzip
e2e_need_packages
e2e_need_playback_packages
d3d9_list="${VEXTURN_D3D9:-wined3d dxvk}"
d3d9_list="${d3d9_list//[,;]/ }"
dxvk_dir="$VEXTURN_BUILD/dxvk"
if [[ " $d3d9_list " == *" dxvk "* ]]; then
  dxvk_need_vulkan
  dxvk_fetch "$dxvk_dir"
fi
build_windows_dlls
install_windows_trees
installed="$VEXTURN_BUILD/install"
work="$VEXTURN_BUILD/package-test"
rm -rf "$work"
mkdir -p "$work"
status=0

version="$(project_version)"
bash "$VEXTURN_ROOT/tests/check_version_resource.sh" "$version" "$installed/win64/bin/vexturn.dll" \
  "$installed/win32/bin/vexturn.dll" || status=1
bash "$VEXTURN_ROOT/tests/check_header.sh" "$installed/win64/include" || status=1
bash "$VEXTURN_ROOT/tests/check_readme_excerpts.sh" "$VEXTURN_ROOT/README.md" "$VEXTURN_ROOT"/docs/*.md || status=1
bash "$VEXTURN_ROOT/tests/check_import_libs.sh" "$work/import-libs" win64 "$installed/win64" win32 "$installed/win32" ||
  status=1

# The archives: each holds its install tree, the README and its manual, and the sums
# of its files.
VEXTURN_DIST="$work/dist" bash "$VEXTURN_ROOT/scripts/package.sh" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; status=1; }
for archive in "$work"/dist/*.zip; do
  [ -f "$archive" ] || { echo "FAIL scripts/package.sh made no archive"; status=1; continue; }
  folder="$work/unpacked/$(basename "$archive" .zip)"
  mkdir -p "$folder"
  unzip -q "$archive" -d "$work/unpacked"
  if ( cd "$folder" && sha256sum --quiet -c SHA256SUMS ) && [ -f "$folder/README.md" ] &&
    [ -f "$folder/docs/host-guide.md" ] &&
    [ -f "$folder/bin/vexturn.dll" ] && [ -f "$folder/lib/vexturn.lib" ] && [ -f "$folder/lib/libvexturn.dll.a" ] &&
    [ -f "$folder/lib/cmake/vexturn/vexturnConfig.cmake" ] && [ -f "$folder/include/vexturn.h" ]; then
    echo "ok $(basename "$archive"): $(unzip -Z1 "$archive" | grep -vc '/$') files, sums match"
  else
    echo "FAIL $(basename "$archive"): a file is missing or its sum does not match"
    status=1
  fi
done

# The C host, built against each installed tree as a customer builds it.
e2e_work="$VEXTURN_BUILD/e2e"
cmake -S "$VEXTURN_ROOT/e2e" -B "$e2e_work" -DVEXTURN_BUILD="$VEXTURN_BUILD" >"$VEXTURN_BUILD/e2e.configure.log" 2>&1 ||
  { cat "$VEXTURN_BUILD/e2e.configure.log"; exit 1; }
cmake --build "$e2e_work" -j "$VEXTURN_JOBS" --target vexturn-e2e-check >/dev/null
media=h264-640x360.mp4
bash "$VEXTURN_ROOT/e2e/media/make_media.sh" "$e2e_work/media" "$media"
declare -A toolchain=([win64]=mingw64 [win32]=mingw32)
declare -A host_triple=([win64]=x86_64-w64-mingw32 [win32]=i686-w64-mingw32)
declare -A host_asks=([win64]="LoadVexturn VexturnCapture VexturnRepaint VexturnResize VexturnRotate VexturnSetLayout"
  [win32]="_LoadVexturn@20 _VexturnCapture@12 _VexturnRepaint@4 _VexturnResize@8 _VexturnRotate@8 _VexturnSetLayout@8")
for arch in win64 win32; do
  host_build="$work/c-host/$arch"
  mkdir -p "$work/c-host"
  if ! { cmake -S "$VEXTURN_ROOT/examples/c-host" -B "$host_build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$VEXTURN_ROOT/cmake/toolchain-${toolchain[$arch]}.cmake" \
      -DCMAKE_PREFIX_PATH="$installed/$arch" >"$host_build.configure.log" 2>&1 &&
    cmake --build "$host_build" >"$host_build.build.log" 2>&1; }; then
    echo "FAIL $arch: the C host does not build against the installed tree"
    cat "$host_build.configure.log" "$host_build.build.log" 2>/dev/null | tail -30
    status=1
    continue
  fi
  # The package of the other architecture is refused by its version file.
  other=$([ "$arch" = win64 ] && echo win32 || echo win64)
  if cmake -S "$VEXTURN_ROOT/examples/c-host" -B "$host_build-wrong" \
      -DCMAKE_TOOLCHAIN_FILE="$VEXTURN_ROOT/cmake/toolchain-${toolchain[$arch]}.cmake" \
      -DCMAKE_PREFIX_PATH="$installed/$other" >"$host_build-wrong.configure.log" 2>&1; then
    echo "FAIL $arch: find_package accepted the $other package"
    status=1
  else
    echo "ok $arch: the C host builds against the installed $arch tree; find_package refuses the $other one"
  fi
  # The same Wine prefix as the end-to-end stage's first lane (made if missing).
  bash "$VEXTURN_ROOT/e2e/run_case.sh" --work "$e2e_work" --arch "$arch" --make-prefix >/dev/null || { status=1; continue; }
  prefix="$e2e_work/wine/$arch-0"
  e2e_wine_env
  for program in calls-mingw.exe calls-msvc.exe; do
    exe="$work/import-libs/$arch/$program"
    cp "$installed/$arch/bin/vexturn.dll" "$(dirname "$exe")/"
    if e2e_play "$prefix" "$exe" "$exe.out" "$exe.err"; then
      echo "ok $arch: $program, linked through its import library, reached every export"
    else
      echo "FAIL $arch: $program did not reach every export (exit code $?)"
      status=1
    fi
  done
  # The names the C host's own object asks for (decorated on x86) and what its
  # program imports from vexturn.dll through the import library: the plain names.
  host_object="$host_build/CMakeFiles/vexturn-c-host.dir/main.c.obj"
  asked="$("${host_triple[$arch]}-nm" -u "$host_object" | awk '{print $2}' | grep -i vexturn | sort | tr '\n' ' ')"
  imported="$(pe_imports_from "$host_build/vexturn-c-host.exe" vexturn.dll | tr '\n' ' ')"
  if [ "$asked" = "${host_asks[$arch]} " ] && [ "$imported" = "LoadVexturn VexturnCapture VexturnRepaint VexturnResize VexturnRotate VexturnSetLayout " ]; then
    echo "ok $arch: the C host asks for ${asked% } and imports ${imported% } from vexturn.dll"
  else
    echo "FAIL $arch: the C host asks for [${asked% }] and imports [${imported% }] from vexturn.dll"
    status=1
  fi
  # What the C host does: rotation 90, margin 48, then VexturnResize to 64,
  # VexturnRotate to 270 and VexturnSetLayout (the area above the margin, black)
  # during playback, in an 800x600 client area, and a repaint after the end of the
  # stream; the file's frames are 640x360. The bands and the margin strip are
  # judged against black, the picture's aspect above the margin. Its capture of the
  # picture, made after the screenshot while the graph still runs, is the
  # screenshot exactly (the back buffer is the client area).
  for d3d9 in $d3d9_list; do
    key="$arch"
    [ "$d3d9" = dxvk ] && key="dxvk-$arch"
    bash "$VEXTURN_ROOT/e2e/run_case.sh" --work "$e2e_work" --arch "$arch" --d3d9 "$d3d9" --dxvk "$dxvk_dir" \
      --make-prefix >/dev/null || { status=1; continue; }
    capture="$e2e_work/cases/$key/c-host/capture.bmp"
    bash "$VEXTURN_ROOT/e2e/run_case.sh" --work "$e2e_work" --checker "$e2e_work/vexturn-e2e-check" --arch "$arch" \
      --d3d9 "$d3d9" --name c-host --exe "$host_build/vexturn-c-host.exe" \
      --check --window-reference --check "$capture" --check --window-levels --check 0 \
      --model "--rotation 90 --margin 48 --margin-request 64@1 --rotate 270@1 --layout margin=fit,background=000000@1 --window 800x600 --video 640x360 --frames 30 --fps 15" \
      -- "$(e2e_windows_path "$e2e_work/media/$media")" --capture "$(e2e_windows_path "$capture")" || status=1
    for call in resize rotate layout repaint capture; do
      tr -d '\r' <"$e2e_work/cases/$key/c-host/player.out" | grep -qx "${call}_hr=0x00000000" ||
        { echo "FAIL $key: the C host's ${call}_hr is not 0x00000000"; status=1; }
    done
  done
done
exit "$status"
