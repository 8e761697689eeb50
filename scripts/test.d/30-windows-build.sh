#!/usr/bin/env bash
# Both DLLs, and their export tables.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
build_windows_dlls
bash "$VEXTURN_ROOT/tests/check_exports.sh" "$VEXTURN_BUILD/win64/vexturn.dll" "$VEXTURN_BUILD/win32/vexturn.dll"
