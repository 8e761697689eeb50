#!/usr/bin/env bash
# Every relative link of the given Markdown documents leads somewhere: the file or
# folder it names exists (relative to the document's own folder), and a #anchor is
# a heading of the file it points into, by GitHub's rule for heading anchors
# (lower case, each space a '-', punctuation dropped except '-' and '_', a repeated
# heading's anchor numbered -1, -2, ...). Links inside code blocks and code spans
# are not links; links with a scheme (https:, mailto:) are not checked.
#   check_doc_links.sh DOC...
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: check_doc_links.sh DOC..." >&2; exit 2; }

# The anchors of a document's headings, one a line.
anchors() {
  awk '
    /^ *(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^#+ / && match($0, /^#+/) && RLENGTH <= 6 { sub(/^#+ +/, ""); sub(/ +#+ *$/, ""); sub(/ +$/, ""); print }
  ' "$1" |
    LC_ALL=C sed -e 's/[][!"#$%&'\''()*+,./:;<=>?@\\^`{|}~]//g' |
    LC_ALL=C tr 'A-Z ' 'a-z-' |
    awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

# The link targets of a document outside code, one a line.
targets() {
  awk '
    /^ *(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) ]+/)) {
        print substr(line, RSTART + 2, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
    }
  ' "$1"
}

status=0
links=0
for doc in "$@"; do
  dir="$(dirname "$doc")"
  while IFS= read -r target; do
    case "$target" in [A-Za-z]*:*) continue ;; esac
    links=$((links + 1))
    path="${target%%#*}"
    anchor=""
    [ "$path" = "$target" ] || anchor="${target#*#}"
    if [ -z "$path" ]; then file="$doc"; else file="$dir/$path"; fi
    if [ ! -e "$file" ]; then
      echo "FAIL $doc: the link ($target) names a missing file: $file"
      status=1
    elif [ -n "$anchor" ] && ! { [ -f "$file" ] && anchors "$file" | grep -qxF -- "$anchor"; }; then
      echo "FAIL $doc: the link ($target) names no heading of $file"
      status=1
    fi
  done < <(targets "$doc")
done
[ "$status" -ne 0 ] || echo "ok links: all $links relative links of $# documents lead to a file and heading"
exit "$status"
