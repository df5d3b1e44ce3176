#!/usr/bin/env bash
# The installed systemd units: `systemd-analyze verify` accepts both (the
# host they start and the man page they name exist), and the service's
# exposure by `systemd-analyze security` is at most 2.0.
# Usage: systemd_units_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
units=$prefix/lib/systemd/system
service=$units/zavi-webapi.service
[ -f "$service" ] && [ -f "$units/zavi-webapi.socket" ] || fail "units not installed"
grep -qx "ExecStart=$prefix/bin/webapi-host serve --state /var/lib/zavi" "$service" ||
  fail "ExecStart does not name the installed host: $(grep ExecStart "$service")"

# verify runs `man webapi-host(1)` for Documentation=: the installed page.
# (A build without scdoc has no page to check.)
man=--man=no
[ -f "$prefix/share/man/man1/webapi-host.1.gz" ] && man=--man=yes
out=$(MANPATH=$prefix/share/man systemd-analyze verify "$man" \
  "$service" "$units/zavi-webapi.socket" 2>&1) || fail "verify: $out"
[ -z "$out" ] || fail "verify complained: $out"

report=$(systemd-analyze security --offline=yes "$service" 2>&1) || true
score=$(echo "$report" | sed -n 's/.*Overall exposure level for zavi-webapi.service: \([0-9.]*\).*/\1/p')
[ -n "$score" ] || fail "no exposure in: $report"
awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' ||
  fail "exposure $score is above 2.0:"$'\n'"$report"
echo "units verified; exposure of zavi-webapi.service: $score"
