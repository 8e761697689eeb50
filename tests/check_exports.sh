#!/usr/bin/env bash
# Each DLL exports exactly LoadVexturn (1), VexturnResize (2), DllMain (3),
# VexturnRepaint (4), VexturnRotate (5), VexturnSetLayout (6), VexturnSetColorSpace (7) and
# VexturnCapture (8), undecorated, and imports only DLLs that Windows itself ships, ole32.dll
# among them (a capture's DIB comes from CoTaskMemAlloc).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pe_tables.sh"
status=0
for dll in "$@"; do
  exports="$(pe_exports "$dll")"
  base="$(pe_ordinal_base "$dll")"
  expected=$'0 LoadVexturn\n1 VexturnResize\n2 DllMain\n3 VexturnRepaint\n4 VexturnRotate\n5 VexturnSetLayout\n6 VexturnSetColorSpace\n7 VexturnCapture'
  if [ "$exports" != "$expected" ] || [ "$base" != "1" ]; then
    echo "FAIL $dll: exports (index name, ordinal base $base):"; printf '%s\n' "$exports"; status=1
  fi
  imports="$(pe_imported_dlls "$dll" | tr '\n' ' ')"
  for import in $imports; do
    case "$import" in
      d3d9.dll|kernel32.dll|user32.dll|ole32.dll|msvcrt.dll) ;;
      *) echo "FAIL $dll imports $import"; status=1 ;;
    esac
  done
  if [[ " $imports " != *" ole32.dll "* ]]; then echo "FAIL $dll does not import ole32.dll"; status=1; fi
  [ "$status" -eq 0 ] && echo "ok $dll: LoadVexturn@1 VexturnResize@2 DllMain@3 VexturnRepaint@4 VexturnRotate@5 VexturnSetLayout@6 VexturnSetColorSpace@7 VexturnCapture@8; imports: $imports"
done
exit "$status"
