#!/usr/bin/env bash
# The installed systemd units: `systemd-analyze verify` accepts them (the
# programs they start and the man page they name exist), each long-running
# service's exposure by `systemd-analyze security` is at most 2.0 (the root
# reload unit's, which runs as root, at most 0.5), and
# Debian's minidlna.service with our drop-in reads the media sync's config.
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

# verify runs `man webapi-host(1)` and `man media-index-sync(1)` for
# Documentation=: the installed pages. (A build without scdoc has no page to
# check.)
man=--man=no
[ -f "$prefix/share/man/man1/webapi-host.1.gz" ] && man=--man=yes
[ "$man" = --man=no ] || [ -f "$prefix/share/man/man1/media-index-sync.1.gz" ] ||
  fail "media-index-sync.1.gz not installed beside webapi-host.1.gz"
out=$(MANPATH=$prefix/share/man systemd-analyze verify "$man" \
  "$service" "$units/zavi-webapi.socket" 2>&1) || fail "verify: $out"
[ -z "$out" ] || fail "verify complained: $out"

exposure() {  # UNIT [MOST]: its exposure, at most MOST (default 2.0)
  local name report score most=${2:-2.0}
  name=$(basename "$1")
  report=$(systemd-analyze security --offline=yes "$1" 2>&1) || true
  score=$(echo "$report" | sed -n "s/.*Overall exposure level for $name: \([0-9.]*\).*/\1/p")
  [ -n "$score" ] || fail "no exposure in: $report"
  awk -v s="$score" -v m="$most" 'BEGIN { exit !(s <= m) }' ||
    fail "exposure $score of $name is above $most:"$'\n'"$report"
  echo "$score"
}
score=$(exposure "$service")

# The media sync: its service (as the web API host's user, on its state
# directory), the path unit that restarts MiniDLNA, and the drop-in.
sync=$units/zavi-media-sync.service
for file in "$sync" "$units/zavi-media-sync.path" \
    "$units/zavi-media-sync-reload.service" \
    "$units/minidlna.service.d/zavi-media-sync.conf"; do
  [ -f "$file" ] || fail "$file not installed"
done
grep -q "^ExecStart=$prefix/bin/media-index-sync minidlna --state /var/lib/zavi .*--output /run/zavi-media-sync/minidlna.conf --watch$" "$sync" ||
  fail "ExecStart of the media sync: $(grep ExecStart "$sync")"
for line in DynamicUser=yes User=zavi-webapi StateDirectory=zavi Type=notify; do
  grep -qx "$line" "$sync" || fail "the media sync lacks $line"
done
# The web API host's dynamic user is named after its unit.
! grep -q '^User=' "$service" || fail "zavi-webapi.service names a User= of its own"
grep -qx 'Documentation=man:media-index-sync(1)' "$sync" ||
  fail "the media sync names no man page"
out=$(MANPATH=$prefix/share/man systemd-analyze verify "$man" "$sync" "$units/zavi-media-sync.path" \
  "$units/zavi-media-sync-reload.service" 2>&1) || fail "verify: $out"
[ -z "$out" ] || fail "verify complained: $out"
sync_score=$(exposure "$sync")
# The reload unit runs as root (only root may restart a system unit), with
# nothing left but systemd's socket: 0.5.
reload_score=$(exposure "$units/zavi-media-sync-reload.service" 0.5)
# It must never wait for the restart it asks for (see the unit).
grep -qx 'ExecStart=systemctl --no-block try-restart minidlna.service' \
  "$units/zavi-media-sync-reload.service" || fail "the reload unit's ExecStart"

# Debian's minidlna.service (the package is installed for the tests) with
# the drop-in beside it: verified as systemd would load it.
debian=/lib/systemd/system/minidlna.service
[ -f "$debian" ] || fail "$debian missing: install minidlna"
search=$(mktemp -d)
trap 'rm -rf "$prefix" "$search"' EXIT
cp "$debian" "$sync" "$units/zavi-media-sync.path" \
  "$units/zavi-media-sync-reload.service" "$search/"
cp -r "$units/minidlna.service.d" "$search/"
out=$(SYSTEMD_UNIT_PATH=$search: systemd-analyze verify --man=no \
  "$search/minidlna.service" 2>&1) || fail "verify minidlna.service: $out"
[ -z "$out" ] || fail "verify of minidlna.service complained: $out"
# It names the launcher installed with it, at the prefix installed to.
grep -qxF "ExecStart=$prefix/bin/media-index-sync confine -- /usr/sbin/minidlnad -f /run/zavi-media-sync/minidlna.conf -P /run/minidlna/minidlna.pid -S \$DAEMON_OPTS" \
  "$units/minidlna.service.d/zavi-media-sync.conf" || fail "the drop-in's ExecStart"
echo "units verified; exposure of zavi-webapi.service: $score, of zavi-media-sync.service: $sync_score, of zavi-media-sync-reload.service: $reload_score"
