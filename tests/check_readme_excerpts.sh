#!/usr/bin/env bash
# Every code block of the documents that follows a line <!-- excerpt: PATH --> is a
# run of consecutive lines of PATH as it stands (PATH from the repository's root),
# so that the host code the README and the manual show is the C host's own code;
# and the documents hold at least one such excerpt among them (a document may
# have none).
#   check_readme_excerpts.sh DOC...
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: check_readme_excerpts.sh DOC..." >&2; exit 2; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
count=0
for doc in "$@"; do
  # Writes each excerpt of the document to work/N.txt and its path to work/N.path,
  # numbered on from the excerpts of the documents before it.
  first=$((count + 1))
  count="$(awk -v work="$work" -v n="$count" '
    match($0, /^<!-- excerpt: [^ ]+ -->$/) { path = substr($0, 15, length($0) - 18); want = 1; next }
    want && /^```/ { n++; inside = 1; want = 0; print path > (work "/" n ".path"); printf "" > (work "/" n ".txt"); next }
    inside && /^```/ { inside = 0; next }
    inside { print > (work "/" n ".txt") }
    END { print n }
  ' "$doc")"
  for ((i = first; i <= count; i++)); do
    excerpt="$work/$i.txt"
    path="$(cat "$work/$i.path")"
    source_file="$root/$path"
    lines="$(wc -l <"$excerpt")"
    # A match is a line of the file where all the excerpt's lines follow in order.
    if [ -f "$source_file" ] && [ "$lines" -gt 0 ] && awk -v n="$lines" '
        NR == FNR { want[FNR] = $0; next }
        { line[FNR] = $0 }
        END {
          for (start = 1; start + n - 1 <= FNR; start++) {
            ok = 1
            for (j = 1; j <= n && ok; j++) if (line[start + j - 1] != want[j]) ok = 0
            if (ok) exit 0
          }
          exit 1
        }' "$excerpt" "$source_file"; then
      echo "ok excerpt $i of $doc: $lines lines of $path"
    else
      echo "FAIL excerpt $i of $doc ($lines lines) is not a run of lines of $path:"
      sed 's/^/  | /' "$excerpt"
      status=1
    fi
  done
done
if [ "$count" -eq 0 ]; then
  echo "FAIL none of $* holds an excerpt"
  status=1
fi
exit "$status"
