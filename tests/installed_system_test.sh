#!/usr/bin/env bash
# The Debian package installed on a Debian 12 system booted with its own
# systemd (systemd-nspawn -b, a private network: loopback only), walked as
# a user would with the README's commands: install, enable, save lists
# over HTTP and see MiniDLNA's database hold exactly the listed files of
# the ticked types, then stop, restart, three restarts, upgrade (the same
# package and a newer one), reboot, remove, purge and reinstall, with no
# unit failed, the socket listening and MiniDLNA started once per boot;
# MiniDLNA, confined, indexes no folder that a link in a listed one leads
# to; enabled and rebooted before anything was saved, it indexes the
# default list.
# It also times a save of a list of 10 folders until MiniDLNA's database
# shows it (printed; see docs/performance.md).
# The Debian tree is made once per machine (tests/installed/make_tree.sh,
# in ZAVI_TEST_TREE, default /var/cache/zavi-test/bookworm) and copied for
# each run; the copy and the container go whatever happens.
# Needs root (a container is booted); without it, or where nspawn cannot
# boot, it fails.
# Usage: installed_system_test.sh DEB_DIR TINY_MEDIA_FILES README
#   (DEB_DIR holds the package, zavi-mediaindexing_*.deb)
set -euo pipefail
deb=$(ls "$1"/zavi-mediaindexing_*.deb 2>/dev/null | head -1 || true)
tiny_media=$2
readme=$3
here=$(cd "$(dirname "$0")" && pwd)
tree=${ZAVI_TEST_TREE:-/var/cache/zavi-test/bookworm}
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || fail "needs root: it boots a container with systemd-nspawn"
for tool in systemd-nspawn debootstrap unshare nsenter dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/lib/common.sh installs it)"
done
[ -n "$deb" ] && [ -f "$deb" ] || fail "no package zavi-mediaindexing_*.deb in $1"

# The tree holds the package's dependencies, so that it installs offline.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g' | grep .)
# shellcheck disable=SC2086
"$here/installed/make_tree.sh" "$tree" $depends || fail "cannot make the Debian tree $tree"

. "$here/installed/container.sh"
work=$(mktemp -d /var/tmp/zavi-installed.XXXXXX)
name=zavi-test-$$
root=$work/root
log=$work/nspawn.log
step="setting up"
cleanup() {
  local status=$?
  if [ "$status" != 0 ]; then
    echo "--- the installed-system test failed at: $step"
    if container_pid1 >/dev/null 2>&1; then
      echo "--- failed units:"
      in_container systemctl list-units --state=failed --all --no-legend --plain || true
      echo "--- journal of the zavi units and MiniDLNA:"
      in_container journalctl -b --no-pager -n 80 -u 'zavi-*' -u minidlna.service || true
    fi
    echo "--- nspawn (last lines):"
    tail -n 20 "$log" 2>/dev/null || true
  fi
  container_stop
  rm -rf "$work"
}
trap cleanup EXIT

cp -a --reflink=auto "$tree" "$root"
version=$(dpkg-deb -f "$deb" Version)
# A newer package for the upgrade: the same files under a higher version.
newer=$work/zavi-newer.deb
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $version+1/" "$work/newer/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/newer" "$newer" >/dev/null
mkdir -p "$root/root/debs"
cp "$deb" "$root/root/debs/zavi.deb"
cp "$newer" "$root/root/debs/zavi-newer.deb"
install -D -m 0755 "$here/installed/in_container.sh" "$root/usr/local/lib/zavi-test/in_container.sh"
steps=/usr/local/lib/zavi-test/in_container.sh

# The shares, readable by everyone (MiniDLNA's user among them): each folder
# holds one photo, one song and one video.
umask 022
for folder in photo/2024 photo/2023 music video $(seq -f 'many/%02g' 1 11); do
  mkdir -p "$root/srv/$folder"
  "$tiny_media" "$root/srv/$folder"
done
shares='{"photo": {"path": "/srv/photo"}, "music": {"path": "/srv/music"},
 "video": {"path": "/srv/video"}, "many": {"path": "/srv/many"}}'

container_boot "$root" "$name" "$log"
step="booting"
container_wait_booted 90 || fail "the container did not boot (see the nspawn lines below)"

# Checks that no unit failed, and that the socket listens and serves.
no_unit_failed() {
  local failed
  failed=$(in_container systemctl list-units --state=failed --all --no-legend --plain)
  [ -z "$failed" ] || fail "$step: units failed: $failed"
}
serving() {
  local state reply
  state=$(in_container systemctl is-active zavi-webapi.socket) ||
    fail "$step: zavi-webapi.socket is $state"
  reply=$(in_container curl -sS --max-time 10 http://127.0.0.1:5080/healthz) ||
    fail "$step: nothing serves on 127.0.0.1:5080"
  [[ "$reply" == *'"ok":true'* ]] || fail "$step: /healthz replied $reply"
}
active() {
  local unit state
  for unit; do
    state=$(in_container systemctl is-active "$unit") || fail "$step: $unit is $state"
  done
}
expect_indexed() {  # FILE: wait until MiniDLNA's database holds exactly it
  local ms
  ms=$(in_container "$steps" set-and-wait "$1" "$2" "${3:-30}") ||
    fail "$step: MiniDLNA did not index exactly the list"
  echo "$ms"
}
expected() {  # the expected database, one path a line, written in the container
  printf '%s\n' "$@" | expected_lines
}
expected_lines() {  # the same, the paths read from standard input
  sort >"$root/root/expected"
  echo /root/expected
}
minidlna_starts() {
  in_container journalctl -b --no-pager -o cat -u minidlna.service | grep -c '^Started minidlna' || true
}

step="install"
out=$(in_container apt-get install -y -q /root/debs/zavi.deb 2>&1) || fail "apt-get install: $out"
no_unit_failed
for unit in zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path; do
  state=$(in_container systemctl is-enabled "$unit" || true)
  [ "$state" = disabled ] || fail "$step: $unit is $state after install; the package enables nothing"
done

step="the README's enable command"
enable=$(grep -m1 -o 'systemctl enable --now zavi-webapi.socket zavi-media-sync.service.*' "$readme") ||
  fail "the README has no systemctl enable --now line for the media sync"
# shellcheck disable=SC2086
in_container $enable >/dev/null 2>&1 || fail "$step: $enable failed"
active zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path minidlna.service
serving
dir=$(in_container realpath /run/zavi-media-sync)
[ "$dir" = /run/zavi-media-sync ] || fail "$step: the sync's output directory is $dir"
in_container sh -c 'umask 022 && cat >/var/lib/zavi/shares.json' <<<"$shares" ||
  fail "$step: cannot write the share table"

# Enabled, and the page never opened: no list is stored, and MiniDLNA gets
# the default list (each default share for its own type) across a reboot.
step="reboot before any save"
in_container test ! -e /var/lib/zavi/indexfolder.json || fail "$step: a list is stored already"
container_reboot || fail "the container did not come back from its reboot"
active zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path minidlna.service
in_container "$steps" wait "$(expected /srv/photo/2024/tiny.jpg /srv/photo/2023/tiny.jpg \
  /srv/music/tiny.wav /srv/video/tiny.avi)" ||
  fail "$step: MiniDLNA's database does not hold the default list"
in_container test ! -e /var/lib/zavi/indexfolder.json || fail "$step: the sync wrote a list"
sleep 3  # a second start would come within the sync's first second
starts=$(minidlna_starts)
[ "$starts" = 1 ] || fail "$step: MiniDLNA started $starts times in this boot"
no_unit_failed
serving

# Directory links inside a listed folder to folders that are not listed,
# in the same share and in another: the confined MiniDLNA cannot follow
# them, so the database holds none of their files, also once its scan is
# long done; nor does its mount namespace hold those folders.
step="save a list"
ln -s /srv/photo/2023 "$root/srv/photo/2024/same-share"
ln -s /srv/many "$root/srv/photo/2024/other-share"
listed1=$(expected /srv/photo/2024/tiny.jpg /srv/music/tiny.wav)
ms=$(expect_indexed '[{"path":"/photo/2024","types":["photo"]},{"path":"/music","types":["music"]}]' \
  "$listed1")
echo "a list saved: MiniDLNA indexed it ${ms} ms after the set"
sleep 2
in_container "$steps" wait "$listed1" 1 ||
  fail "$step: MiniDLNA indexed files through a link to a folder not listed"
pid=$(in_container cat /run/minidlna/minidlna.pid)
[ "$(in_container readlink /proc/"$pid"/ns/mnt)" != "$(in_container readlink /proc/1/ns/mnt)" ] ||
  fail "$step: minidlnad runs in the system's mount namespace"
in_container test -e /proc/"$pid"/root/srv/photo/2024/tiny.jpg ||
  fail "$step: the listed folder is not in minidlnad's namespace"
for unlisted in /srv/photo/2023 /srv/many /srv/video; do
  ! in_container test -e /proc/"$pid"/root$unlisted ||
    fail "$step: $unlisted, not listed, is in minidlnad's namespace"
done
in_container runuser -u minidlna -- test -r /run/zavi-media-sync/minidlna.conf ||
  fail "$step: MiniDLNA's user cannot read /run/zavi-media-sync/minidlna.conf"
# Where the README says to see what MiniDLNA indexed: its page counts the
# files by type; its log is its own file.
# (A count it cannot read while it writes its database shows as -1.)
for _ in $(seq 50); do
  page=$(in_container curl -sS --max-time 10 http://127.0.0.1:8200/ | sed 's/<[^>]*>/ /g' | tr -s ' ' || true)
  [[ "$page" == *"Audio files 1 Video files 0 Image files 1 "* ]] && break
  sleep 0.2
done
[[ "$page" == *"Audio files 1 Video files 0 Image files 1 "* ]] ||
  fail "$step: MiniDLNA's page on port 8200 says: $page"
in_container test -s /var/log/minidlna/minidlna.log || fail "$step: no /var/log/minidlna/minidlna.log"
no_unit_failed

step="change the list"
list2='[{"path":"/photo/2024","types":["photo","video"]},{"path":"/video","types":["video"]}]'
expected2=(/srv/photo/2024/tiny.jpg /srv/photo/2024/tiny.avi /srv/video/tiny.avi)
ms=$(expect_indexed "$list2" "$(expected "${expected2[@]}")")
echo "a change: followed ${ms} ms after the set"

step="a list of 10 folders"
ten() {  # the list of folders many/01..many/10 with folder $1 swapped for 11
  local n sep='' out='['
  for n in $(seq -f '%02g' 1 10); do
    [ "$n" = "$1" ] && n=11
    out+="$sep{\"path\":\"/many/$n\",\"types\":[\"photo\",\"music\",\"video\"]}"
    sep=,
  done
  echo "$out]"
}
ten_expected() {
  local n
  for n in $(seq -f '%02g' 1 10); do
    [ "$n" = "$1" ] && n=11
    echo "/srv/many/$n/tiny.jpg" "/srv/many/$n/tiny.wav" "/srv/many/$n/tiny.avi"
  done | tr ' ' '\n'
}
expect_indexed "$(ten none)" "$(ten_expected none | expected_lines)" >/dev/null
times=()
for swap in 01 02 03 04 05; do
  times+=("$(expect_indexed "$(ten "$swap")" "$(ten_expected "$swap" | expected_lines)")")
done
echo "10 folders, one swapped, set to MiniDLNA's database (ms): ${times[*]}"
# The same seen by a UPnP client: the swapped-out folder gone from a
# Browse, the one swapped in there.
seen=$(in_container "$steps" folders | tr "\n" " " || true)
[ "$seen" = "01 02 03 04 06 07 08 09 10 11 " ] ||
  fail "$step: a UPnP client browsing MiniDLNA finds the folders $seen"
times=()
previous=05
for swap in 06 07 08 09 10; do
  times+=("$(in_container "$steps" set-and-browse "$(ten "$swap")" "$swap" "$previous")") ||
    fail "$step: a UPnP client did not see the change"
  previous=$swap
done
echo "10 folders, one swapped, set to a UPnP client's Browse (ms): ${times[*]}"
ms=$(expect_indexed "$list2" "$(expected "${expected2[@]}")")

step="stop zavi-webapi.service"
in_container systemctl stop zavi-webapi.service
active zavi-webapi.socket
no_unit_failed
serving
step="restart zavi-webapi.service"
in_container systemctl restart zavi-webapi.service
active zavi-webapi.socket zavi-webapi.service
serving
step="three restarts in a row"
for _ in 1 2 3; do in_container systemctl restart zavi-webapi.service; done
active zavi-webapi.socket zavi-webapi.service
no_unit_failed
serving

step="upgrade: the same package again"
out=$(in_container apt-get install -y -q --reinstall /root/debs/zavi.deb 2>&1) || fail "apt-get install --reinstall: $out"
active zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path minidlna.service
no_unit_failed
serving
step="upgrade: a newer package"
out=$(in_container apt-get install -y -q /root/debs/zavi-newer.deb 2>&1) || fail "apt-get install newer: $out"
[ "$(in_container dpkg-query -W -f='${Version}' zavi-mediaindexing)" = "$version+1" ] ||
  fail "$step: the newer package is not installed"
active zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path minidlna.service
no_unit_failed
serving
ms=$(expect_indexed '[{"path":"/photo/2023","types":["photo"]}]' "$(expected /srv/photo/2023/tiny.jpg)")
echo "after the upgrade: a change followed ${ms} ms after the set"

step="reboot"
container_reboot || fail "the container did not come back from its reboot"
active zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path minidlna.service
serving
in_container "$steps" wait "$(expected /srv/photo/2023/tiny.jpg)" ||
  fail "$step: MiniDLNA's database does not hold the list after the reboot"
sleep 3  # a second start would come within the sync's first second
starts=$(minidlna_starts)
[ "$starts" = 1 ] || fail "$step: MiniDLNA started $starts times in this boot"
ms=$(expect_indexed '[{"path":"/music","types":["music"]}]' "$(expected /srv/music/tiny.wav)")
echo "after the reboot: a change followed ${ms} ms after the set"
no_unit_failed

step="remove"
out=$(in_container apt-get remove -y -q zavi-mediaindexing 2>&1) || fail "apt-get remove: $out"
no_unit_failed
state=$(in_container systemctl is-system-running || true)
[ "$state" = running ] || fail "$step: the system is $state"
step="purge"
out=$(in_container apt-get purge -y -q zavi-mediaindexing 2>&1) || fail "apt-get purge: $out"
no_unit_failed
links=$(in_container find /etc/systemd/system -lname '*zavi*')
[ -z "$links" ] || fail "$step: enable links left behind: $links"
in_container test -f /var/lib/zavi/indexfolder.json || fail "$step: the state directory's list is gone"

step="reinstall"
out=$(in_container apt-get install -y -q /root/debs/zavi.deb 2>&1) || fail "apt-get install after purge: $out"
for unit in zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path; do
  state=$(in_container systemctl is-enabled "$unit" || true)
  [ "$state" = disabled ] || fail "$step: $unit is $state after a reinstall"
done
no_unit_failed
# shellcheck disable=SC2086
in_container $enable >/dev/null 2>&1 || fail "$step: $enable failed"
active zavi-webapi.socket zavi-media-sync.service zavi-media-sync.path minidlna.service
serving
ms=$(expect_indexed "$list2" "$(expected "${expected2[@]}")")
no_unit_failed
echo "installed system: install, enable, lists followed, stop, restarts, upgrades, reboot, remove, purge, reinstall: passed"
