#!/usr/bin/env bash
# Makes (once per machine) the Debian 12 tree that the installed-system test
# boots: a debootstrap minbase of bookworm with its updates and security
# suites, from the mirror that apt on this machine is configured with,
# holding systemd, MiniDLNA, curl, sqlite3 and the packages named as
# arguments (the runtime dependencies of the package under test). An
# existing tree only gets the packages it lacks. Kept outside the checkout,
# under one lock, made in a scratch directory and renamed into place whole.
# Usage: make_tree.sh TREE [PACKAGE...]
set -euo pipefail
tree=$1
shift
base=(systemd systemd-sysv dbus minidlna curl sqlite3)
wanted=("${base[@]}" "$@")
mkdir -p "$(dirname "$tree")"
exec 9>"$tree.lock"
flock 9

# The mirror of this machine's bookworm (deb822 or one-line sources).
mirror() {
  local uri
  uri=$(apt-get indextargets --format '$(SITE) $(RELEASE)' 2>/dev/null |
    awk '$2 == "bookworm" { print $1; exit }')
  echo "${uri:-http://deb.debian.org/debian}"
}
security_mirror() {
  local uri
  uri=$(apt-get indextargets --format '$(SITE) $(RELEASE)' 2>/dev/null |
    awk '$2 == "bookworm-security" { print $1; exit }')
  echo "${uri:-http://deb.debian.org/debian-security}"
}

in_tree() {
  DEBIAN_FRONTEND=noninteractive LC_ALL=C chroot "$1" "${@:2}"
}

if [ ! -d "$tree" ]; then
  scratch=$tree.new
  rm -rf "$scratch"
  main=$(mirror)
  security=$(security_mirror)
  echo "making the Debian 12 tree $tree from $main (once per machine)" >&2
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus \
    bookworm "$scratch" "$main" >"$scratch.log" 2>&1 ||
    { tail -30 "$scratch.log" >&2; echo "FAIL: debootstrap" >&2; exit 1; }
  cat >"$scratch/etc/apt/sources.list" <<SOURCES
deb $main bookworm main
deb $main bookworm-updates main
deb $security bookworm-security main
SOURCES
  # Nothing installed into the tree starts while it is made (policy-rc.d is
  # removed at the end).
  printf '#!/bin/sh\nexit 101\n' >"$scratch/usr/sbin/policy-rc.d"
  chmod 755 "$scratch/usr/sbin/policy-rc.d"
  in_tree "$scratch" apt-get update -qq
  in_tree "$scratch" apt-get -y -qq dist-upgrade >/dev/null
  echo zavi-test >"$scratch/etc/hostname"
  # The container's console is read-only: no login prompt on it.
  in_tree "$scratch" systemctl mask console-getty.service getty@.service \
    systemd-networkd-wait-online.service >/dev/null 2>&1 || true
  rm -f "$scratch.log"
  mv "$scratch" "$tree"
fi

missing=()
for package in "${wanted[@]}"; do
  in_tree "$tree" dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null |
    grep -q '^install ok installed$' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "adding to $tree: ${missing[*]}" >&2
  in_tree "$tree" apt-get update -qq
  in_tree "$tree" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
  in_tree "$tree" apt-get clean
fi
# Services in the booted tree start as on any Debian machine.
rm -f "$tree/usr/sbin/policy-rc.d"
