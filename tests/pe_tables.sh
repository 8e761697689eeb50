# Readers of a PE file's tables, from the MinGW objdump's dump. Sourced.

# pe_exports FILE: "INDEX NAME" for each exported name, by index.
pe_exports() {
  x86_64-w64-mingw32-objdump -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && NF==0 {on=0} on {print}' \
    | sed -E 's/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+(.*)$/\1 \2/' | sort -n
}

# pe_ordinal_base FILE
pe_ordinal_base() { x86_64-w64-mingw32-objdump -p "$1" | awk '/^Ordinal Base/ {print $3}'; }

# pe_imported_dlls FILE: the DLLs it imports, lower case, one a line.
pe_imported_dlls() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print tolower($3)}' | sort -u; }

# pe_imports_from FILE DLL: the names FILE imports from DLL, sorted, one a line.
pe_imports_from() {
  x86_64-w64-mingw32-objdump -p "$1" | awk -v dll="$(printf '%s' "$2" | tr '[:upper:]' '[:lower:]')" '
    /DLL Name:/ {on = tolower($3) == dll; next}
    on && /Hint\/Ord/ {next}
    on && NF == 0 {on = 0}
    on && NF >= 3 {print $3}' | sort
}
