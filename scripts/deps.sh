#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root (or through sudo) it runs apt-get; otherwise it prints the one
# apt-get line to run and fails.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    libsdl2-dev libfreetype-dev libfontconfig-dev libjpeg62-turbo-dev libpng-dev
    nlohmann-json3-dev libcli11-dev libglib2.0-dev libtomlplusplus-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-liberation2 fonts-droid-fallback xvfb xauth xdg-utils
    chromium # headless, for the test that reads an exported site
    libx11-dev
    desktop-file-utils appstream shared-mime-info libglib2.0-bin libxml2-utils man-db file lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo -E apt-get update -qq
    sudo -E apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Quillora needs these packages. Run as root:" >&2
    echo "  apt-get update && $line" >&2
    exit 1
fi
