#!/usr/bin/env bash
# Makes the archives a host's developer downloads, from both install trees:
#   dist/vexturn-VERSION-windows-x64.zip, dist/vexturn-VERSION-windows-x86.zip
# Each holds one folder, vexturn-VERSION-windows-ARCH/, with the install tree
# (bin/, include/, lib/ with the import libraries and lib/cmake/vexturn/), the
# README with the manual it links to (docs/), the C host example (examples/c-host/)
# and SHA256SUMS, the SHA-256 sums of every other file in it. Beside the
# archives, vexturn-VERSION-SHA256SUMS holds the sums of the archives.
# VEXTURN_DIST names another output folder.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages zip
build_windows_dlls
install_windows_trees

version="$(project_version)"
[ -n "$version" ] || { log "no project version in $VEXTURN_BUILD/win64/CMakeCache.txt"; exit 1; }
dist="${VEXTURN_DIST:-$VEXTURN_ROOT/dist}"
staging="$VEXTURN_BUILD/dist-staging"
rm -rf "$staging"
mkdir -p "$dist" "$staging"

declare -A tree=([x64]=win64 [x86]=win32)
archives=()
for arch in x64 x86; do
  name="vexturn-$version-windows-$arch"
  folder="$staging/$name"
  cp -r "$VEXTURN_BUILD/install/${tree[$arch]}" "$folder"
  cp "$VEXTURN_ROOT/README.md" "$folder/"
  cp -r "$VEXTURN_ROOT/docs" "$folder/"
  mkdir -p "$folder/examples"
  cp -r "$VEXTURN_ROOT/examples/c-host" "$folder/examples/"
  ( cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS )
  rm -f "$dist/$name.zip"
  ( cd "$staging" && zip -q -r -X "$dist/$name.zip" "$name" )
  archives+=("$name.zip")
  log "made $dist/$name.zip"
done
( cd "$dist" && sha256sum "${archives[@]}" >"vexturn-$version-SHA256SUMS" )
log "made $dist/vexturn-$version-SHA256SUMS"
