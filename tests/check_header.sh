#!/usr/bin/env bash
# The public header compiles on its own, as the first and only include, as C99,
# C11, C++11 and C++20 with -Wall -Wextra -Werror -pedantic, for both
# architectures; its function types match its declarations.
#   check_header.sh INCLUDE-DIR
set -euo pipefail
include="$1"
probe='#include <vexturn.h>
static LoadVexturnFunction load = LoadVexturn;
static VexturnResizeFunction resize = VexturnResize;
static VexturnRepaintFunction repaint = VexturnRepaint;
static VexturnRotateFunction rotate = VexturnRotate;
int vexturn_header_probe(void);
int vexturn_header_probe(void) { return load != 0 && resize != 0 && repaint != 0 && rotate != 0; }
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
[ "$status" -eq 0 ] && echo "ok vexturn.h alone: C99, C11, C++11, C++20, -Wall -Wextra -Werror -pedantic, x64 and x86"
exit "$status"
