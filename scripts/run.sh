#!/usr/bin/env bash
# Builds both DLLs and prints where they are.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build_windows_dlls
echo "x86-64: $VEXTURN_BUILD/win64/vexturn.dll"
echo "x86:    $VEXTURN_BUILD/win32/vexturn.dll"
