#!/usr/bin/env bash
# Runs every test: each stage in scripts/test.d, in order. Installs what it needs.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mkdir -p "$VEXTURN_BUILD"
status=0
for stage in "$VEXTURN_ROOT"/scripts/test.d/*.sh; do
  log "stage $(basename "$stage")"
  if ! bash "$stage"; then
    log "FAILED: $(basename "$stage")"
    status=1
  fi
done
[ "$status" -eq 0 ] && log "all tests passed" || log "some tests failed"
exit "$status"
