#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere and
# runs the installed host from there: it must find its libraries, its module
# files and its page relative to itself, without LD_LIBRARY_PATH and without
# the build tree.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd -P)
root=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$root/first" >/dev/null
mv "$root/first" "$root/moved"
prefix=$root/moved
host=$prefix/bin/webapi-host

[ -f "$host" ] && [ ! -L "$host" ] || fail "$host is not a regular file"
# Every page file the build serves, and nothing else, is installed.
[ "$(ls "$prefix/share/zavi/web")" = "$(ls "$build/web")" ] ||
  fail "share/zavi/web holds $(ls "$prefix/share/zavi/web"), the build $(ls "$build/web")"
for file in "$build"/web/*; do
  cmp -s "$prefix/share/zavi/web/${file##*/}" "$file" ||
    fail "share/zavi/web/${file##*/} not installed"
done
# Nothing installed may point into the build tree.
for file in "$host" "$prefix"/lib/zavi/*.so "$prefix"/lib/zavi/modules/*.so; do
  [ -f "$file" ] || fail "$file missing"
  ! readelf -d "$file" | grep -q "$build" || fail "$file still points into $build"
done

run() { env -u LD_LIBRARY_PATH -u ZAVI_STATE_DIR "$host" "$@"; }

version=$(run --version)
[ "$version" = "webapi-host $(sed -n 's/^project(zavi-mediaindexing VERSION \([0-9.]*\).*/\1/p' \
  "$(dirname "$0")/../CMakeLists.txt")" ] || fail "--version printed: $version"

# Every module the build tree's host loads by default, the installed one
# loads from lib/zavi/modules/.
expected=$("$build/webapi-host" list | sed "s|	$build/|	$prefix/lib/zavi/modules/|")
listed=$(run list)
[ -n "$listed" ] && [ "$listed" = "$expected" ] ||
  fail "installed list printed:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected"

reply=$(run call --state "$root/state" ZAVI.Core.MediaIndexing.IndexFolder 1 get)
echo "$reply" | grep -q '"ok":true' || fail "get replied: $reply"
[ -f "$root/state/indexfolder.json" ] || fail "no configuration written"

# The log exists before the server starts, so that reading it cannot fail.
: >"$root/serve.log"
env -u LD_LIBRARY_PATH "$host" serve --state "$root/state" --listen 127.0.0.1:0 \
  2>>"$root/serve.log" &
server=$!
url=
for _ in $(seq 300); do
  url=$(sed -n 's|.*listening on \(http://[^ ]*\)/webapi.*|\1|p' "$root/serve.log")
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { cat "$root/serve.log"; fail "serve did not start"; }
curl -sf "$url/" | cmp -s - "$prefix/share/zavi/web/index.html" ||
  fail "the installed page is not served at /"
token=$(cat "$root/state/webapi.token")
reply=$(curl -sf -H "Authorization: Bearer $token" \
  "$url/webapi?api=ZAVI.Core.MediaIndexing.IndexFolder&version=1&method=get")
echo "$reply" | grep -q '"ok":true' || fail "get over HTTP replied: $reply"
# The media sync finds its libraries too, and writes MiniDLNA's config.
sync=$prefix/bin/media-index-sync
env -u LD_LIBRARY_PATH "$sync" minidlna --state "$root/state" \
  --output "$root/minidlna.conf" || fail "the installed media-index-sync failed"
# The default list names shares that do not exist here: all left out.
[ -f "$root/minidlna.conf" ] && [ ! -s "$root/minidlna.conf" ] ||
  fail "the media sync wrote: $(cat "$root/minidlna.conf")"
[ "$(grep -o '"unknown-share"' "$root/state/media-sync.json" | wc -l)" = 3 ] ||
  fail "the media sync's status: $(cat "$root/state/media-sync.json")"
! readelf -d "$sync" | grep -q "$build" || fail "$sync still points into $build"
# Both programs come with a bash completion, and with a man page when the
# build made them (scdoc).
for program in webapi-host media-index-sync; do
  [ -f "$prefix/share/bash-completion/completions/$program" ] ||
    fail "no bash completion for $program"
  if [ -f "$build/dist/$program.1.gz" ]; then
    cmp -s "$prefix/share/man/man1/$program.1.gz" "$build/dist/$program.1.gz" ||
      fail "the man page $program(1) is not installed"
  fi
done
echo "installed host works from the moved prefix $prefix"
