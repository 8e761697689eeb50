#!/usr/bin/env bash
# The README's Layout table lists every folder as it is: each top-level folder of the
# repository has a row of its own (| `NAME/` | ...), and each folder inside one is
# named in the table, in a row of its own (`PARENT/NAME/`) or in its parent's row
# (`NAME/`); and every folder that the table names exists.
#   check_readme_layout.sh ROOT
set -euo pipefail
root="$1"
cd "$root"

# The folders as the repository holds them (without git: as on disk, less the build's).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  folders="$(git ls-files | grep / | sed 's|/[^/]*$||' | awk -F/ '{ print $1; if (NF > 1) print $1 "/" $2 }' | sort -u)"
else
  folders="$(find . -mindepth 1 -maxdepth 2 -type d ! -path './.git*' ! -path './build*' ! -path './dist*' | sed 's|^\./||' | sort)"
fi

# The table's rows, from its heading to the first line that is not a row.
table="$(awk '/^## Layout$/ { inside = 1; next } inside && /^\|/ { print; next } inside && NF { exit }' README.md)"
[ -n "$table" ] || { echo "FAIL README.md has no Layout table"; exit 1; }

status=0
while IFS= read -r folder; do
  case "$folder" in
    */*)
      parent="${folder%%/*}"
      name="${folder#*/}"
      if ! grep -qF "\`$folder/\`" <<<"$table" &&
        ! grep -F "| \`$parent/\` |" <<<"$table" | grep -qF "\`$name/\`"; then
        echo "FAIL the README's Layout table does not name $folder/ (in a row of its own or in $parent/'s)"
        status=1
      fi
      ;;
    *)
      if ! grep -qF "| \`$folder/\` |" <<<"$table"; then
        echo "FAIL the README's Layout table has no row for $folder/"
        status=1
      fi
      ;;
  esac
done <<<"$folders"

# Every row's own folder exists.
while IFS= read -r named; do
  [ -d "$named" ] || { echo "FAIL the README's Layout table has a row for $named/, which is no folder"; status=1; }
done < <(sed -n 's/^| `\([^`]*\)\/` |.*/\1/p' <<<"$table")

[ "$status" -ne 0 ] || echo "ok layout: the README's table names all $(wc -l <<<"$folders") folders"
exit "$status"
