#!/usr/bin/env bash
# Builds the Debian package as the "release" preset does, with the packages
# that only the tests use hidden from CMake (GoogleTest, Google Benchmark,
# and cpp-httplib, the tests' HTTP client): the build needs
# only the runtime dependencies. Then checks the package's contents and
# dependencies, runs its host from the unpacked tree, and runs lintian on
# it, which must report no error.
# Usage: package_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

hidden=(GTest GMock benchmark)
hidden_pc=(cpp-httplib)
pattern=/nonexistent
for module in "${hidden_pc[@]}"; do pattern+="|$module*"; done
cat >"$work/pkg-config" <<WRAPPER
#!/bin/sh
# pkg-config without the test-only modules.
for arg; do
  case "\$arg" in $pattern) exit 1 ;; esac
done
exec pkg-config "\$@"
WRAPPER
chmod +x "$work/pkg-config"

build=$work/build
disable=()
for package in "${hidden[@]}"; do disable+=(-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON); done
(cd "$source_dir" && cmake --preset release -B "$build" --no-warn-unused-cli \
  "${disable[@]}" -DPKG_CONFIG_EXECUTABLE="$work/pkg-config") >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure without the test-only packages"; }
grep -q '^BUILD_TESTING:BOOL=OFF$' "$build/CMakeCache.txt" || fail "the release preset builds the tests"
cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; fail "build"; }
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/zavi-mediaindexing_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libjsoncpp; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/webapi-host \
    ./usr/lib/zavi/libzavi-webapi.so ./usr/lib/zavi/libzavi-platform.so \
    ./usr/lib/zavi/libzavi-state.so ./usr/lib/zavi/libzavi-store.so \
    ./usr/lib/zavi/modules/mediaindexing-indexfolder.so \
    ./usr/share/zavi/web/index.html \
    ./usr/share/man/man1/webapi-host.1.gz \
    ./usr/share/bash-completion/completions/webapi-host \
    ./usr/lib/systemd/system/zavi-webapi.service \
    ./usr/lib/systemd/system/zavi-webapi.socket \
    ./usr/bin/media-index-sync \
    ./usr/share/man/man1/media-index-sync.1.gz \
    ./usr/share/bash-completion/completions/media-index-sync \
    ./usr/lib/zavi/modules/media-sync-status.so \
    ./usr/lib/systemd/system/zavi-media-sync.service \
    ./usr/lib/systemd/system/zavi-media-sync.path \
    ./usr/lib/systemd/system/zavi-media-sync-reload.service \
    ./usr/lib/systemd/system/minidlna.service.d/zavi-media-sync.conf \
    ./usr/share/doc/zavi-mediaindexing/copyright \
    ./usr/share/doc/zavi-mediaindexing/changelog.gz; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
# Every page file the build serves, as built.
for file in "$build"/web/*; do
  cmp -s "$root/usr/share/zavi/web/${file##*/}" "$file" ||
    fail "the package lacks the page file ${file##*/} or holds another one"
done
for program in webapi-host media-index-sync; do
  gzip -t "$root/usr/share/man/man1/$program.1.gz" || fail "the man page $program(1) is not gzipped"
done
grep -qx 'ExecStart=/usr/bin/webapi-host serve --state /var/lib/zavi' \
  "$root/usr/lib/systemd/system/zavi-webapi.service" || fail "ExecStart of the packaged service"
[ "$("$root/usr/bin/webapi-host" --version)" = "webapi-host $version" ] ||
  fail "the packaged host's --version"
"$root/usr/bin/webapi-host" list | grep -q "	$root/usr/lib/zavi/modules/mediaindexing-indexfolder.so$" ||
  fail "the packaged host does not load its module"

grep -q '^ExecStart=/usr/bin/media-index-sync minidlna ' \
  "$root/usr/lib/systemd/system/zavi-media-sync.service" || fail "ExecStart of the packaged media sync"
[ "$("$root/usr/bin/media-index-sync" --version)" = "media-index-sync $version" ] ||
  fail "the packaged media-index-sync's --version"
control=$(dpkg-deb -f "$deb" Depends Suggests)
grep -q '^Suggests: minidlna$' <<<"$control" || fail "MiniDLNA is not suggested: $control"
! grep -q '^Depends:.*minidlna' <<<"$control" || fail "the package depends on MiniDLNA: $control"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
grep -q '^[EW]: ' "$work/lintian.log" && echo "(lintian warnings above)"
echo "package $deb built with the runtime dependencies only; lintian: no error"
