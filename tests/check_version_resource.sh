#!/usr/bin/env bash
# Each DLL carries a version resource (VERSIONINFO) with the project's version as
# its fixed file and product version and as the strings that Explorer's Properties
# and installers read, decompiled with the tool chain's resource compiler.
#   check_version_resource.sh VERSION DLL...
set -euo pipefail
version="$1"
shift
IFS=. read -r major minor patch <<<"$version"
status=0
for dll in "$@"; do
  rc="$(x86_64-w64-mingw32-windres --input "$dll" --input-format coff --output-format rc 2>&1)" || rc=""
  expected=(
    "FILEVERSION $major, $minor, $patch, 0"
    "PRODUCTVERSION $major, $minor, $patch, 0"
    "VALUE \"FileVersion\", \"$version\""
    "VALUE \"ProductVersion\", \"$version\""
    "VALUE \"ProductName\", \"vexturn\""
    "VALUE \"InternalName\", \"vexturn\""
    "VALUE \"OriginalFilename\", \"vexturn.dll\""
    "VALUE \"FileDescription\", \""
  )
  missing=0
  for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" <<<"$rc"; then
      echo "FAIL $dll: its version resource has no line $line"
      missing=1
    fi
  done
  if [ "$missing" -eq 0 ]; then echo "ok $dll: version resource $version"; else status=1; fi
done
exit "$status"
