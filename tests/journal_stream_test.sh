#!/usr/bin/env bash
# Log lines are copied to standard error unless $JOURNAL_STREAM names the
# file that standard error is open on (the journal, under systemd).
set -euo pipefail
host=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: >"$dir/err"
: >"$dir/other"
err_id=$(stat -c '%d:%i' "$dir/err")
other_id=$(stat -c '%d:%i' "$dir/other")

# JOURNAL_STREAM value (- for unset) | copy expected on standard error
cases=(
  "-|yes"
  "$err_id|no"
  "$other_id|yes"
  "${err_id%%:*}:$((${err_id##*:} + 1))|yes"
  "$err_id:7|yes"
  "garbage|yes"
  "|yes"
)
failed=0
for case in "${cases[@]}"; do
  stream=${case%|*} expect=${case##*|}
  env=(env)
  [ "$stream" = - ] && env+=(-u JOURNAL_STREAM) || env+=("JOURNAL_STREAM=$stream")
  # A module that cannot be loaded is logged at LOG_ERR, then answered.
  rc=0
  "${env[@]}" "$host" call --state "$dir/state" --module "$dir/missing.so" \
    Some.API 1 get >/dev/null 2>"$dir/err" || rc=$?
  [ "$rc" = 2 ] || { echo "FAIL [$stream]: exit $rc, not 2"; failed=1; }
  got=no
  grep -q 'webapi-host\[[0-9]*\]: cannot load module' "$dir/err" && got=yes
  if [ "$got" != "$expect" ]; then
    echo "FAIL [JOURNAL_STREAM=$stream]: copy on standard error: $got, expected $expect"
    cat "$dir/err"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "log copies on standard error as expected"
exit "$failed"
