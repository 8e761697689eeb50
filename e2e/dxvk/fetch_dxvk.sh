#!/usr/bin/env bash
# Fetches DXVK (Direct3D 9 over Vulkan) as Debian 13 packages it, without touching
# the system: a private apt configuration of its own (sources, lists, cache and
# state under the output folder) downloads dxvk-wine64 and dxvk-wine32, dpkg-deb
# unpacks them there, and nothing is installed. Checks what it fetched: the
# package's version (DXVK 2.6: later ones need Vulkan extensions that Mesa's
# lavapipe 22.3 lacks) and each DLL's PE machine type.
#
#   bash e2e/dxvk/fetch_dxvk.sh [DIR]     (DIR: $VEXTURN_BUILD/dxvk)
#
# Leaves DIR/x64/d3d9.dll (PE32+, x86-64), DIR/x32/d3d9.dll (PE32, i386) and
# DIR/version (the package's version, e.g. 2.6+ds-1); a second run with those in
# place and sound does nothing. Vulkan itself (Mesa's lavapipe and the loader, for
# both architectures) comes from the system's own packages: dxvk_need_vulkan.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

DXVK_SUITE=trixie
DXVK_MIRROR=http://deb.debian.org/debian
DXVK_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
# The upstream release wanted; Debian's revision may move on within it.
DXVK_UPSTREAM=2.6

# dxvk_pe_machine FILE: the PE header's machine field, as 4 hex digits (8664 for
# x86-64, 014c for i386), or nothing when FILE is no PE image.
dxvk_pe_machine() {
  local file="$1"
  [ "$(head -c 2 "$file" 2>/dev/null)" = MZ ] || return 0
  local pe_offset
  pe_offset="$(od -An -t u4 -j 60 -N 4 "$file" | tr -d ' ')"
  [ "$(od -An -c -j "$pe_offset" -N 4 "$file" | tr -d ' ')" = 'PE\0\0' ] || return 0
  od -An -t x2 -j $((pe_offset + 4)) -N 2 "$file" | tr -d ' '
}

# dxvk_check DIR: the unpacked DLLs are the right release and machine types.
dxvk_check() {
  local dir="$1"
  [ -f "$dir/version" ] || { echo "no DXVK version recorded in $dir" >&2; return 1; }
  local version
  version="$(cat "$dir/version")"
  case "$version" in
    "$DXVK_UPSTREAM"+ds-*) ;;
    *) echo "DXVK package version $version, wanted $DXVK_UPSTREAM+ds-*" >&2; return 1 ;;
  esac
  local arch machine want
  for arch in x64 x32; do
    [ "$arch" = x64 ] && want=8664 || want=014c
    machine="$(dxvk_pe_machine "$dir/$arch/d3d9.dll")"
    if [ "$machine" != "$want" ]; then
      echo "$dir/$arch/d3d9.dll: PE machine type '${machine:-none}', wanted $want" >&2
      return 1
    fi
  done
}

dxvk_fetch() {
  local dir="$1"
  if dxvk_check "$dir" 2>/dev/null; then return 0; fi
  need_packages apt debian-archive-keyring dpkg
  local apt_dir="$dir/apt"
  rm -rf "$dir/x64" "$dir/x32" "$dir/version" "$dir/unpacked" "$dir/debs"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/state" "$dir/debs"
  touch "$apt_dir/state/status"
  echo "deb [signed-by=$DXVK_KEYRING] $DXVK_MIRROR $DXVK_SUITE main" >"$apt_dir/sources.list"
  # Everything apt reads or writes is private. The 32-bit package is listed for
  # i386 (it holds Windows DLLs, but is built and listed there).
  local apt_options=(
    -o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=/dev/null
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
    -o Dir::State::status="$apt_dir/state/status" -o Dir::State="$apt_dir/state"
    -o APT::Architecture=amd64 -o APT::Architectures::=amd64 -o APT::Architectures::=i386 -o Acquire::Languages=none
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root
  )
  log "fetching DXVK from $DXVK_SUITE ($DXVK_MIRROR)"
  apt-get "${apt_options[@]}" update -q >"$apt_dir/update.log" 2>&1 ||
    { cat "$apt_dir/update.log" >&2; return 1; }
  local version
  version="$(apt-cache "${apt_options[@]}" show --no-all-versions dxvk-wine64 2>/dev/null | sed -n 's/^Version: //p' | head -n1)"
  [ -n "$version" ] || { echo "no dxvk-wine64 in $DXVK_SUITE" >&2; return 1; }
  (cd "$dir/debs" && apt-get "${apt_options[@]}" download -q "dxvk-wine64:amd64=$version" "dxvk-wine32:i386=$version") \
    >"$apt_dir/download.log" 2>&1 || { cat "$apt_dir/download.log" >&2; return 1; }
  local deb package_version
  for deb in "$dir"/debs/*.deb; do
    package_version="$(dpkg-deb -f "$deb" Version)"
    [ "$package_version" = "$version" ] || { echo "$deb: version $package_version, wanted $version" >&2; return 1; }
    dpkg-deb -x "$deb" "$dir/unpacked"
  done
  mkdir -p "$dir/x64" "$dir/x32"
  cp "$dir/unpacked/usr/lib/dxvk/wine64/d3d9.dll.so" "$dir/x64/d3d9.dll"
  cp "$dir/unpacked/usr/lib/dxvk/wine32/d3d9.dll.so" "$dir/x32/d3d9.dll"
  echo "$version" >"$dir/version"
  dxvk_check "$dir" || return 1
  log "DXVK $version: $dir/x64/d3d9.dll, $dir/x32/d3d9.dll"
}

# Mesa's software Vulkan (lavapipe) and the Vulkan loader, for both architectures.
dxvk_need_vulkan() {
  need_packages mesa-vulkan-drivers mesa-vulkan-drivers:i386 libvulkan1 libvulkan1:i386
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  dxvk_need_vulkan
  dxvk_fetch "${1:-$VEXTURN_BUILD/dxvk}"
fi
