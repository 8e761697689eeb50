#!/usr/bin/env bash
# Every code block of the README that follows a line <!-- excerpt: PATH --> is a
# run of consecutive lines of PATH as it stands (so the README's host example is
# the C host's own code), and the README has at least one.
#   check_readme_excerpts.sh README
set -euo pipefail
readme="$1"
root="$(cd "$(dirname "$readme")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Writes each excerpt to work/N.txt and its path to work/N.path.
awk -v work="$work" '
  match($0, /^<!-- excerpt: [^ ]+ -->$/) { path = substr($0, 15, length($0) - 18); want = 1; next }
  want && /^```/ { n++; inside = 1; want = 0; print path > (work "/" n ".path"); printf "" > (work "/" n ".txt"); next }
  inside && /^```/ { inside = 0; next }
  inside { print > (work "/" n ".txt") }
' "$readme"
status=0
count=0
for excerpt in "$work"/*.txt; do
  [ -f "$excerpt" ] || continue
  count=$((count + 1))
  path="$(cat "${excerpt%.txt}.path")"
  source_file="$root/$path"
  lines="$(wc -l <"$excerpt")"
  # A match is a line of the file where all the excerpt's lines follow in order.
  if [ -f "$source_file" ] && [ "$lines" -gt 0 ] && awk -v n="$lines" '
      NR == FNR { want[FNR] = $0; next }
      { line[FNR] = $0 }
      END {
        for (start = 1; start + n - 1 <= FNR; start++) {
          ok = 1
          for (i = 1; i <= n && ok; i++) if (line[start + i - 1] != want[i]) ok = 0
          if (ok) exit 0
        }
        exit 1
      }' "$excerpt" "$source_file"; then
    echo "ok README excerpt $count: $lines lines of $path"
  else
    echo "FAIL README excerpt $count ($lines lines) is not a run of lines of $path:"
    sed 's/^/  | /' "$excerpt"
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "FAIL $readme has no excerpt"
  status=1
fi
exit "$status"
