#!/usr/bin/env bash
# The demo player's rooms (player/*/) include each other one way only: no room
# includes, through any chain of rooms, one that includes it back. Prints the rooms
# in an order where each includes only rooms after it, or the circle found.
#   check_player_includes.sh ROOT
set -euo pipefail
cd "$1/player"
# "FROM TO" for every include of another room's file.
pairs="$(grep -H '^#include "[a-z_]*/' -- */*.h */*.cpp | sed -E 's|^([a-z_]+)/[^:]*:#include "([a-z_]+)/.*|\1 \2|' |
  awk '$1 != $2' | sort -u)"
if ! order="$(tsort <<<"$pairs" 2>&1)"; then
  echo "FAIL the player's rooms include each other in a circle:"
  grep '^tsort' <<<"$order"
  exit 1
fi
echo "ok player includes: one way, $(tr '\n' ' ' <<<"$order")"
