#!/usr/bin/env bash
# Each DLL exports exactly LoadVexturn (1), VexturnResize (2), DllMain (3),
# VexturnRepaint (4) and VexturnRotate (5), undecorated, and imports only DLLs
# that Windows itself ships.
set -euo pipefail
status=0
for dll in "$@"; do
  dump="$(x86_64-w64-mingw32-objdump -p "$dll")"
  exports="$(printf '%s\n' "$dump" | awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && NF==0 {on=0} on {print}' \
    | sed -E 's/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+(.*)$/\1 \2/' | sort -n)"
  base="$(printf '%s\n' "$dump" | awk '/^Ordinal Base/ {print $3}')"
  expected=$'0 LoadVexturn\n1 VexturnResize\n2 DllMain\n3 VexturnRepaint\n4 VexturnRotate'
  if [ "$exports" != "$expected" ] || [ "$base" != "1" ]; then
    echo "FAIL $dll: exports (index name, ordinal base $base):"; printf '%s\n' "$exports"; status=1
  fi
  imports="$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')"
  for import in $imports; do
    case "$import" in
      d3d9.dll|kernel32.dll|user32.dll|msvcrt.dll) ;;
      *) echo "FAIL $dll imports $import"; status=1 ;;
    esac
  done
  [ "$status" -eq 0 ] && echo "ok $dll: LoadVexturn@1 VexturnResize@2 DllMain@3 VexturnRepaint@4 VexturnRotate@5; imports: $imports"
done
exit "$status"
