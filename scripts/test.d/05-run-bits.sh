#!/usr/bin/env bash
# What a newcomer meets first works on a clean clone: every script under scripts/
# and every script that the README or a document of docs/ tells a user to run
# carries its executable bit, on disk and in the repository (a bit set only on this
# machine would not reach a clone), every relative link of those documents leads
# to a file and, with an anchor, to one of its headings, the README's Layout
# table names every folder, and the demo player's rooms include each other one way.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$VEXTURN_ROOT"

in_git=0
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_git=1

shopt -s nullglob
documents=(README.md docs/*.md)
shopt -u nullglob
# The documents' scripts: every path ending in .sh that they name and that exists
# (paths from the repository's root; a link's leading ./ or ../ taken off).
mapfile -t named < <(cat "${documents[@]}" | grep -oE '[A-Za-z0-9_./-]+\.sh\b' | sed -E 's|^(\.\.?/)+||' | sort -u)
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

status=0
if [ "${#missing[@]}" -gt 0 ]; then
  log "scripts without their executable bit:"
  printf '  %s\n' "${missing[@]}" >&2
  status=1
else
  log "run bits: all $checked scripts are executable"
fi
bash tests/check_doc_links.sh "${documents[@]}" || status=1
bash tests/check_readme_layout.sh "$VEXTURN_ROOT" || status=1
bash tests/check_player_includes.sh "$VEXTURN_ROOT" || status=1
exit "$status"
