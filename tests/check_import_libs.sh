#!/usr/bin/env bash
# The import libraries of installed vexturn trees, for each architecture:
#   - a caller compiled against the header references exactly the names in the
#     table below (decorated on x86: __stdcall adds @ and the argument bytes);
#   - libvexturn.dll.a and vexturn.lib define each of those names and its __imp_
#     pointer;
#   - a program linked through each library imports from vexturn.dll exactly the
#     names the DLL exports (all but DllMain): MinGW's gcc links libvexturn.dll.a;
#     LLVM's lld-link, which links as MSVC's linker does (with /SAFESEH on x86),
#     links vexturn.lib and an object without the C runtime.
# The programs are left in OUT/ARCH/ (calls-mingw.exe, calls-msvc.exe); run under
# Wine they answer 0 when each export was reached (tests/package/calls_every_export.c).
#
#   check_import_libs.sh OUT win64 TREE [win32 TREE]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/pe_tables.sh"
out="$1"
shift

# What a caller's object needs, by architecture.
declare -A needed=(
  [win64]="LoadVexturn VexturnResize VexturnRepaint VexturnRotate VexturnSetLayout VexturnSetColorSpace VexturnCapture"
  [win32]="_LoadVexturn@20 _VexturnResize@8 _VexturnRepaint@4 _VexturnRotate@8 _VexturnSetLayout@8 _VexturnSetColorSpace@12 _VexturnCapture@12"
)
declare -A triple=([win64]=x86_64-w64-mingw32 [win32]=i686-w64-mingw32)
declare -A machine=([win64]=x64 [win32]=x86)

# Debian's versioned LLVM commands (the unversioned names come with other packages).
first_command() { local name; for name in "$@"; do command -v "$name" && return 0; done; echo "$1"; }
clang="$(first_command clang-14 clang)"
lld_link="$(first_command lld-link-14 lld-link)"
llvm_dlltool="$(first_command llvm-dlltool-14 llvm-dlltool)"

status=0
fail() { echo "FAIL $*"; status=1; }
sorted_words() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort; }

while [ "$#" -ge 2 ]; do
  arch="$1" tree="$2"
  shift 2
  work="$out/$arch"
  rm -rf "$work"
  mkdir -p "$work"
  cc="${triple[$arch]}-gcc"
  source_file="$here/package/calls_every_export.c"

  # The names the caller's object references, from the header alone.
  "$cc" -std=c11 -O1 -I "$tree/include" -c "$source_file" -o "$work/calls.o"
  wanted="$(sorted_words "${needed[$arch]}")"
  referenced="$("${triple[$arch]}-nm" -u "$work/calls.o" | awk '{print $2}' | grep -i vexturn | sort)"
  [ "$referenced" = "$wanted" ] || fail "$arch: the caller references [$(echo $referenced)], expected [$(echo $wanted)]"

  for library in libvexturn.dll.a vexturn.lib; do
    defined="$("${triple[$arch]}-nm" -g --defined-only "$tree/lib/$library" 2>/dev/null | awk 'NF >= 3 {print $3}' | sort -u)"
    for name in ${needed[$arch]}; do
      for symbol in "$name" "__imp_$name"; do
        grep -qxF -- "$symbol" <<<"$defined" || fail "$arch: $library does not define $symbol"
      done
    done
  done

  # Linked through each library, the program imports the DLL's own export names.
  exported="$(pe_exports "$tree/bin/vexturn.dll" | awk '$2 != "DllMain" {print $2}' | sort)"
  "$cc" "$work/calls.o" -L "$tree/lib" -lvexturn -o "$work/calls-mingw.exe"
  # The MSVC-style link: no C runtime, and a kernel32 import library of LLVM's own
  # kind (MinGW's carries no SafeSEH mark either).
  "$clang" --target="${triple[$arch]}" -DVEXTURN_NO_CRT -std=c11 -O1 -I "$tree/include" -c "$source_file" \
    -o "$work/calls-msvc.obj"
  printf 'LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess%s\n' "$([ "$arch" = win32 ] && echo @4)" >"$work/kernel32.def"
  "$llvm_dlltool" -m "$([ "$arch" = win32 ] && echo i386 || echo i386:x86-64)" $([ "$arch" = win32 ] && echo -k) \
    -d "$work/kernel32.def" -l "$work/kernel32.lib"
  "$lld_link" /nologo /machine:"${machine[$arch]}" /entry:Start /subsystem:console /nodefaultlib \
    /out:"$work/calls-msvc.exe" "$work/calls-msvc.obj" "$tree/lib/vexturn.lib" "$work/kernel32.lib" ||
    fail "$arch: lld-link cannot link against vexturn.lib"
  for program in calls-mingw.exe calls-msvc.exe; do
    [ -f "$work/$program" ] || continue
    imported="$(pe_imports_from "$work/$program" vexturn.dll)"
    [ "$imported" = "$exported" ] ||
      fail "$arch: $program imports [$(echo $imported)] from vexturn.dll, which exports [$(echo $exported)]"
  done
  [ "$status" -eq 0 ] && echo "ok $arch: a caller needs $(echo $wanted); both import libraries define them and import $(echo $exported)"
done
exit "$status"
