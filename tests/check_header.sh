#!/usr/bin/env bash
# The public header compiles on its own, as the first and only include, as C99,
# C11, C++11 and C++20 with -Wall -Wextra -Werror -pedantic, for both
# architectures; its function types match its declarations, its layout record is
# 20 bytes and VEXTURN_LAYOUT_INIT initialises one with today's layout; its
# margin limit, layout values, colour spaces and capture values are the ones the
# library's code uses.
#   check_header.sh INCLUDE-DIR
set -euo pipefail
include="$1"
probe='#include <vexturn.h>
static LoadVexturnFunction load = LoadVexturn;
static VexturnResizeFunction resize = VexturnResize;
static VexturnRepaintFunction repaint = VexturnRepaint;
static VexturnRotateFunction rotate = VexturnRotate;
static VexturnSetLayoutFunction set_layout = VexturnSetLayout;
static VexturnSetColorSpaceFunction set_color_space = VexturnSetColorSpace;
static VexturnCaptureFunction capture = VexturnCapture;
typedef char vexturn_layout_is_20_bytes[sizeof(VexturnLayout) == 20 ? 1 : -1];
typedef char vexturn_layout_init_is_todays[VEXTURN_FIT_LETTERBOX == 0 && VEXTURN_FIT_FILL == 1 &&
    VEXTURN_FIT_STRETCH == 2 && VEXTURN_MARGIN_SQUEEZE == 0 && VEXTURN_MARGIN_FIT == 1 ? 1 : -1];
static const VexturnLayout todays = VEXTURN_LAYOUT_INIT;
int vexturn_header_probe(void);
int vexturn_header_probe(void) {
  vexturn_layout_is_20_bytes* size_checked = 0;
  vexturn_layout_init_is_todays* values_checked = 0;
  return load != 0 && resize != 0 && repaint != 0 && rotate != 0 && set_layout != 0 && set_color_space != 0 &&
         capture != 0 && size_checked == 0 &&
         values_checked == 0 && todays.size == 20 && todays.fit == VEXTURN_FIT_LETTERBOX &&
         todays.margin == VEXTURN_MARGIN_SQUEEZE && todays.mirror == 0 && todays.background == 0xFFFFFFFF;
}
'
status=0
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  for standard in c99 c11 c++11 c++20; do
    case "$standard" in
      c++*) compiler="$triple-g++" language=c++ ;;
      *) compiler="$triple-gcc" language=c ;;
    esac
    if ! printf '%s' "$probe" | "$compiler" -x "$language" -std="$standard" -Wall -Wextra -Werror -pedantic \
        -I "$include" -fsyntax-only -; then
      echo "FAIL $triple $standard: vexturn.h does not compile on its own"
      status=1
    fi
  done
done
# Its constants are the library's own (the library's native build cannot include it).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  if ! "$triple-g++" -std=c++20 -Wall -Wextra -Werror -I "$include" -I "$root" -fsyntax-only \
      "$root/tests/header/constants_agree.cpp"; then
    echo "FAIL $triple: vexturn.h's constants differ from the library's"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "ok vexturn.h's margin limit, layout values, colour spaces and capture values are the library's, x64 and x86"
[ "$status" -eq 0 ] && echo "ok vexturn.h alone: C99, C11, C++11, C++20, -Wall -Wextra -Werror -pedantic, x64 and x86; VexturnLayout is 20 bytes"
exit "$status"
