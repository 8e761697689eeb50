#!/usr/bin/env bash
# Native unit tests over the fakes.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_native_toolchain
build_tree native -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir "$VEXTURN_BUILD/native" --output-on-failure -j "$VEXTURN_JOBS"
