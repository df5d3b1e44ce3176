#!/bin/bash
# The include rule of docs/architecture.md ("Layers and the include rule")
# holds: every '#include "folder/..."' of a folder's C++ files names a folder
# that the folder's row allows, and every folder of C++ files has a row.
# Usage: include_rule_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: include_rule_test.sh SOURCE_DIR}
doc=$source_dir/docs/architecture.md
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$doc" ] || fail "no $doc"

# The rows: "| `folder/` | `a/` `b/` | ..." or "| `folder/` | any | ...".
declare -A allowed
while IFS='|' read -r _ folder may _; do
  folder=$(tr -d ' `/' <<<"$folder")
  may=$(tr -d '`/' <<<"$may" | xargs)
  [ -n "$folder" ] && allowed[$folder]=$may
done < <(sed -n '/^## Layers and the include rule/,/^## /p' "$doc" | grep -E '^\| `[a-z_]+/` \|')
[ "${#allowed[@]}" -gt 0 ] || fail "no rows of the include rule in $doc"

# The C++ files of the tree, build directories and the browser test's npm
# packages left out.
sources() {
  find . \( -name 'build*' -o -name .git -o -name node_modules \) -prune -o \
       \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | grep /
}

broken=0
cd "$source_dir"
for dir in $(sources | cut -d/ -f1 | sort -u); do
  [ -n "${allowed[$dir]+set}" ] || { echo "FAIL: $dir/ has no row in $doc" >&2; broken=1; continue; }
  [ "${allowed[$dir]}" = any ] && continue
  while IFS=: read -r file line target; do
    if ! grep -qw -- "$target" <<<"${allowed[$dir]}"; then
      echo "FAIL: $file:$line includes $target/, which $dir/ may not (it may: ${allowed[$dir]})" >&2
      broken=1
    fi
  done < <(sources | grep "^$dir/" | xargs grep -nE '^\s*#\s*include "[a-z_]+/' /dev/null |
           sed -E 's/^([^:]+):([0-9]+):.*#\s*include "([a-z_]+)\/.*/\1:\2:\3/')
done
[ "$broken" = 0 ] || exit 1
echo "include rule holds for: ${!allowed[*]}"
