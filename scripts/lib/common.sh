# Shared by scripts/test and scripts/run: the Debian packages the project
# needs, installed when missing, and the build.

# Every package the build, the tests and the demo use.
ZAVI_PACKAGES=(
  g++ cmake make pkg-config binutils
  libjsoncpp-dev libsimdjson-dev libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev
  libmicrohttpd-dev libcpp-httplib-dev libcli11-dev zlib1g-dev libbrotli-dev
  curl openssl
)
# The TLS test's scanner.
ZAVI_PACKAGES+=(sslscan)
# The man page (scdoc), and what the packaging tests run: the completion,
# man, CPack's DEB generator (dpkg-shlibdeps, file), lintian and
# systemd-analyze.
ZAVI_PACKAGES+=(scdoc bash-completion man-db dpkg-dev file lintian systemd)
# The media sync's test runs the real MiniDLNA in a network namespace of its
# own (unshare, ip) and reads its database with sqlite3.
ZAVI_PACKAGES+=(minidlna sqlite3 iproute2 util-linux)
# The installed-system test boots a Debian 12 tree made by debootstrap in a
# container (systemd-nspawn).
ZAVI_PACKAGES+=(debootstrap systemd-container)

# The browser test's: Debian's chromium, and Node.js with npm (Debian's,
# where the machine has none).
ZAVI_BROWSER_PACKAGES=(chromium)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  ZAVI_BROWSER_PACKAGES+=(nodejs npm)
fi

# What ./scripts/fuzz adds: clang with its sanitizer and fuzzer runtimes.
ZAVI_FUZZ_PACKAGES=(clang libclang-rt-dev)

zavi_missing_packages() {
  local pkg
  for pkg in "${ZAVI_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null |
      grep -q '^install ok installed$' || echo "$pkg"
  done
}

# Installs what is missing when root; otherwise prints the command and fails.
zavi_install_packages() {
  local missing
  missing=$(zavi_missing_packages | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing: $missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # MiniDLNA is for the tests alone, which run it in a network namespace of
  # their own: its package must not start (or enable) a server that
  # announces itself on the machine's network.
  local held=0
  if [[ " $missing " == *" minidlna "* ]] && [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    held=1
  fi
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >&2 || {
    [ "$held" = 1 ] && rm -f /usr/sbin/policy-rc.d
    return 1
  }
  if [ "$held" = 1 ]; then
    rm -f /usr/sbin/policy-rc.d
    if [ -d /run/systemd/system ]; then
      systemctl disable minidlna.service >/dev/null 2>&1 || true
    fi
  fi
}

# Installs the npm packages of the browser test, as its lockfile pins them.
zavi_npm_install() {
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error >&2)
}

# Configures and builds into $ZAVI_BUILD_DIR (default build/), the man page
# included (scdoc is in the package list); extra arguments go to cmake's
# configure step.
zavi_build() {
  local dir="${ZAVI_BUILD_DIR:-build}"
  cmake -S . -B "$dir" -DZAVI_MAN_PAGE=ON "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
