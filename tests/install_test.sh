#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed host:
# it must find the module and the libraries there, without LD_LIBRARY_PATH
# and without the build tree.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
host="$prefix/bin/webapi-host"
[ -L "$host" ] || { echo "FAIL: $host is not installed as a link"; exit 1; }

# Nothing installed may point into the build tree.
for file in "$prefix"/libexec/zavi/* "$prefix"/lib*/zavi/*; do
  [ -f "$file" ] || continue
  if readelf -d "$file" | grep -q "$build"; then
    echo "FAIL: $file still points into $build"; exit 1
  fi
done

out=$(env -u LD_LIBRARY_PATH "$host" list)
echo "$out" | grep -q "^ZAVI.Core.MediaIndexing.IndexFolder 1 get	$prefix/libexec/zavi/mediaindexing-indexfolder.so$" ||
  { echo "FAIL: list printed: $out"; exit 1; }

reply=$(env -u LD_LIBRARY_PATH "$host" call --state "$prefix/state" \
  ZAVI.Core.MediaIndexing.IndexFolder 1 get)
echo "$reply" | grep -q '"ok":true' || { echo "FAIL: get replied: $reply"; exit 1; }
[ -f "$prefix/state/indexfolder.json" ] || { echo "FAIL: no configuration written"; exit 1; }
# The installed host serves the installed page at /.
for file in index.html app.js style.css favicon.svg; do
  [ -f "$prefix/libexec/zavi/web/$file" ] || { echo "FAIL: web/$file not installed"; exit 1; }
done
env -u LD_LIBRARY_PATH "$host" serve --state "$prefix/state" --listen 127.0.0.1:0 \
  2>"$prefix/serve.log" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$prefix"' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/webapi.*|\1|p' "$prefix/serve.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: serve did not start"; cat "$prefix/serve.log"; exit 1; }
# Read whole before grep: grep -q stops at the match, and with pipefail a
# curl still writing would fail the pipe.
page=$(curl -sf "http://127.0.0.1:$port/") || page=
echo "$page" | grep -q '<script src="app.js"' ||
  { echo "FAIL: the installed page is not served at /"; exit 1; }
echo "installed host works from $prefix"
