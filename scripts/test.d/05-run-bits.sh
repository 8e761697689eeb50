#!/usr/bin/env bash
# The commands run as typed on a clean clone: every script under scripts/ and every
# script that the README tells a user to run must carry its executable bit, on disk
# and in the repository (a bit set only on this machine would not reach a clone).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$VEXTURN_ROOT"

in_git=0
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_git=1

# The README's scripts: every path ending in .sh that it names and that exists.
mapfile -t named < <(grep -oE '[A-Za-z0-9_./-]+\.sh\b' README.md | sed 's|^\./||' | sort -u)
mapfile -t under_scripts < <(find scripts -type f -name '*.sh' | sort)

missing=()
checked=0
for file in $(printf '%s\n' "${under_scripts[@]}" "${named[@]}" | sort -u); do
  [ -f "$file" ] || continue
  checked=$((checked + 1))
  if [ ! -x "$file" ]; then
    missing+=("$file (not executable here)")
  elif [ "$in_git" -eq 1 ] && git ls-files --error-unmatch "$file" >/dev/null 2>&1 &&
    [ "$(git ls-files -s -- "$file" | cut -d' ' -f1)" != 100755 ]; then
    missing+=("$file (stored without its executable bit: git update-index --chmod=+x $file)")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  log "scripts without their executable bit:"
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
log "run bits: all $checked scripts are executable"
