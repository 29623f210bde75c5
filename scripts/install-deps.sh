#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing.
# Runs apt-get only as root; otherwise it lists what is missing and leaves it to the user.
set -euo pipefail

packages=(
  g++ clang clang-format cmake ninja-build pkg-config make ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libqpdf-dev libpugixml-dev libjemalloc-dev libdeflate-dev nettle-dev
  qpdf poppler-utils
  libfreetype-dev libcairo2-dev
  chromium
  libclang-rt-14-dev
  libboost-dev nlohmann-json3-dev libjs-pdf fonts-dejavu-core
  locales
)

# Node for the browser tests: Debian's nodejs and npm, unless a node with npm
# is there already (a node from elsewhere brings its own npm).
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "missing packages (run as root, or: sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
fi

# A comma-decimal locale, so that the tests can prove numbers are written and
# read in the C locale whatever the user's locale is.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "could not generate de_DE.UTF-8; locale tests will skip" >&2
  else
    echo "no de_DE.UTF-8 locale (as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8); locale tests will skip" >&2
  fi
fi

# The browser tests' driver (tests/browser/package-lock.json), from npm.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$here/tests/browser/node_modules/puppeteer-core" ] ||
   [ "$here/tests/browser/package-lock.json" -nt "$here/tests/browser/node_modules/.package-lock.json" ]; then
  (cd "$here/tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
