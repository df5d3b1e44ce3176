#!/bin/bash
# The cost of `media-index-sync confine` on MiniDLNA's (re)start: a config
# of N listed folders (default 1,000, one small JPEG each), minidlnad started
# with -r as Debian's unit starts it, plain and confined, in turns, each in a
# network namespace of its own; the time from the start to the log's
# "Finished parsing playlists", which follows the scan of every folder.
# Prints each run and the medians. Run by root; with AS=USER (such as
# AS=minidlna) minidlnad runs as that user, as under its unit, so that the
# confinement goes through a user namespace.
#   [AS=USER] bench/minidlna_confine_cost.sh BUILD_DIR [FOLDERS] [ROUNDS] [fresh|restart]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FOLDERS] [ROUNDS]}
folders=${2:-1000}
rounds=${3:-7}
fresh=${4:-restart}
sync=$(realpath "$build/media-index-sync")
work=$(mktemp -d /tmp/zavi-confine-bench.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
jpeg=$(find /usr/share -name '*.jpg' -size -20k -print -quit)
as=${AS:-}

mkdir -p "$work/db" "$work/log" "$work/share" "$work/run"
if [ -n "$as" ]; then
  chmod 0755 "$work"
  chown "$as" "$work/db" "$work/log" "$work/run"
fi
{
  echo "port=8200"
  echo "network_interface=lo"
  echo "db_dir=$work/db"
  echo "log_dir=$work/log"
  echo "inotify=no"
  echo "log_level=general,artwork,database,inotify,metadata,http,ssdp,tivo=warn,scanner=info"
  for i in $(seq -w 1 "$folders"); do
    mkdir -p "$work/share/f$i"
    cp "$jpeg" "$work/share/f$i/p.jpg"
    echo "media_dir=P,$work/share/f$i"
  done
} >"$work/minidlna.conf"

# One start: seconds from launch to the end of the scan. With "fresh" the
# database is made anew (a first start); otherwise the last run's stays,
# as on a restart.
one_run() {
  local how=$1 before start end
  [ "$fresh" = fresh ] && rm -rf "$work/db"/*
  rm -rf "$work/log"/*
  local prefix=""
  [ "$how" = confined ] && prefix="$sync confine --"
  [ -n "$as" ] && prefix="setpriv --reuid=$as --regid=$as --init-groups $prefix"
  start=$(date +%s.%N)
  unshare --net sh -c "ip link set lo up && exec $prefix minidlnad -f '$work/minidlna.conf' -P '$work/run/pid' -S -r" \
    >/dev/null 2>&1 &
  local pid=$!
  until grep -qs "Finished parsing playlists" "$work/log/minidlna.log"; do sleep 0.005; done
  end=$(date +%s.%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$end - $start" | bc
}

plain=() confined=()
for round in $(seq 1 "$rounds"); do
  plain+=("$(one_run plain)")
  confined+=("$(one_run confined)")
  echo "round $round: plain ${plain[-1]} s, confined ${confined[-1]} s"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(median "${plain[@]}")
c=$(median "${confined[@]}")
echo "folders: $folders; median start to scan done: plain $p s, confined $c s, ratio $(echo "scale=3; $c / $p" | bc)"
