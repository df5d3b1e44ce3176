# shellcheck shell=bash
# Sourced by the installed-system test: boots a copy of the Debian 12 tree
# with its own systemd (systemd-nspawn -b) on a private network, runs
# commands in it, reboots and stops it.
#   container_boot ROOT NAME LOG   start it in the background (CONTAINER_WRAPPER)
#   container_wait_booted [SECONDS] wait until its systemd has finished booting
#   in_container CMD...            run CMD in it (its namespaces, a clean environment)
#   container_reboot               reboot it and wait until it is up again
#   container_stop                 power it off (killed after 30 s) and wait
# nspawn runs in a mount namespace of its own (unshare -m) with a tmpfs on
# /run/systemd/nspawn, which it needs to be rebooted where /run is no
# tmpfs; a reboot makes nspawn exit 133, and the wrapper starts it again.

CONTAINER_WRAPPER=

container_boot() {
  local root=$1 name=$2 log=$3
  # unshare execs the shell: $! is the wrapper itself.
  unshare -m --propagation private sh -c '
    mkdir -p /run/systemd/nspawn && mount -t tmpfs -o mode=0755 tmpfs /run/systemd/nspawn || exit 1
    while :; do
      SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 systemd-nspawn -q -b -D "$1" -M "$2" \
        --private-network --register=no --keep-unit --console=read-only
      status=$?
      [ "$status" = 133 ] || exit "$status"
      echo "--- rebooted ---"
    done' sh "$root" "$name" >>"$log" 2>&1 </dev/null &
  CONTAINER_WRAPPER=$!
}

# The container's PID 1 (its systemd), as this machine numbers it: the
# child of the nspawn that runs now under the wrapper.
container_pid1() {
  local nspawn
  [ -n "$CONTAINER_WRAPPER" ] || return 1
  nspawn=$(pgrep -P "$CONTAINER_WRAPPER" -x systemd-nspawn | head -1) || true
  [ -n "$nspawn" ] || return 1
  pgrep -P "$nspawn" | head -1
}

in_container() {
  local pid
  pid=$(container_pid1) || { echo "container is not running" >&2; return 125; }
  nsenter -t "$pid" -m -u -i -n -p -C -- env -i \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 HOME=/root "$@"
}

# Waits until the container's systemd says it is up (running or degraded);
# fails after SECONDS (default 90) or when nspawn has ended.
container_wait_booted() {
  local limit=${1:-90} start=$SECONDS state
  while ((SECONDS - start < limit)); do
    kill -0 "$CONTAINER_WRAPPER" 2>/dev/null || { echo "nspawn ended" >&2; return 1; }
    state=$(in_container systemctl is-system-running 2>/dev/null) || true
    case "$state" in
      running|degraded) return 0 ;;
    esac
    sleep 0.2
  done
  echo "the container did not boot within $limit s (state: ${state:-none})" >&2
  return 1
}

container_reboot() {
  local old
  old=$(container_pid1) || return 1
  in_container systemctl reboot >/dev/null 2>&1 || true
  local start=$SECONDS
  while ((SECONDS - start < 60)); do
    local now
    now=$(container_pid1 2>/dev/null) || true
    [ -n "$now" ] && [ "$now" != "$old" ] && break
    sleep 0.2
  done
  container_wait_booted
}

container_stop() {
  [ -n "$CONTAINER_WRAPPER" ] || return 0
  local start=$SECONDS pid
  if kill -0 "$CONTAINER_WRAPPER" 2>/dev/null; then
    in_container systemctl poweroff >/dev/null 2>&1 || true
    while kill -0 "$CONTAINER_WRAPPER" 2>/dev/null && ((SECONDS - start < 30)); do
      sleep 0.2
    done
    # Killing its PID 1 ends every process of the container.
    pid=$(container_pid1) && kill -KILL "$pid" 2>/dev/null
    kill -KILL "$CONTAINER_WRAPPER" 2>/dev/null || true
  fi
  wait "$CONTAINER_WRAPPER" 2>/dev/null || true
  CONTAINER_WRAPPER=
}
