#!/usr/bin/env bash
# ./scripts/run on a free port of an IPv4 and an IPv6 loopback address: it
# says that it builds, prints the address really bound and links that work
# (the page, the API with the token), and stops the host when stopped.
# Usage: run_script_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
dir=$(mktemp -d)
script=
cleanup() {
  [ -n "$script" ] && kill -TERM "$script" 2>/dev/null && wait "$script" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL [$listen]: $*"; sed 's/^/  | /' "$dir/out"; exit 1; }

listens=(127.0.0.1:0)
# IPv6 where the machine has a loopback address for it.
grep -qs '^0\{31\}1 .* lo$' /proc/net/if_inet6 && listens+=('[::1]:0')
for listen in "${listens[@]}"; do
  ZAVI_BUILD_DIR=$build ZAVI_DEMO_DIR=$dir/demo \
    "$source_dir/scripts/run" --listen "$listen" >"$dir/out" 2>&1 &
  script=$!
  page=
  for _ in $(seq 600); do
    page=$(sed -n 's|^  Page: *\(http://[^ ]*\)$|\1|p' "$dir/out")
    [ -n "$page" ] && break
    kill -0 "$script" 2>/dev/null || fail "scripts/run ended"
    sleep 0.1
  done
  [ -n "$page" ] || fail "no Page: line within 60 s"
  grep -q '^Building in ' "$dir/out" || fail "it did not say that it builds"
  address=$(sed -n 's|^  Listening: *||p' "$dir/out")
  case "$listen" in
    127.*) [[ $address =~ ^127\.0\.0\.1:[1-9][0-9]*$ ]] || fail "Listening: $address" ;;
    *) [[ $address =~ ^\[::1\]:[1-9][0-9]*$ ]] || fail "Listening: $address" ;;
  esac
  [ "${page%%/#token=*}" = "http://$address" ] || fail "page link $page"
  token=$(cat "$dir/demo/state/webapi.token")
  [ "${page#*#token=}" = "$token" ] || fail "the page link does not carry the token"
  # Read the whole page first: with pipefail, a curl cut off by grep -q fails.
  html=$(curl -sfg "${page%%#*}") || fail "the page is not served at $page"
  grep -q '<script src="app.js"' <<<"$html" || fail "the page at $page is not the settings page"
  api=$(sed -n 's|^  API: *||p' "$dir/out")
  curl -sfg -H "Authorization: Bearer $token" \
    "$api?api=ZAVI.Core.MediaIndexing.IndexFolder&version=1&method=get" |
    grep -q '"ok":true' || fail "get at $api"

  kill -TERM "$script"
  wait "$script" || fail "scripts/run exited $? on SIGTERM"
  script=
  ! curl -sg -o /dev/null "${page%%#*}" || fail "the host still answers after scripts/run stopped"
done
echo "scripts/run printed working links for ${listens[*]}"
