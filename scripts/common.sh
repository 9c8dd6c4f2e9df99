# Shared by the set-up scripts: package installation and the build.
# shellcheck shell=bash
set -euo pipefail

VERANTIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$VERANTIS_ROOT/build}
BIN_DIR=$BUILD_DIR/bin

# Everything the program, its bundled data, its tests and benchmarks need on Debian 12.
PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev qtkeychain-qt6-dev
    libsword-dev sword-text-kjv sword-text-web sword-dict-naves diatheke
    poppler-utils zip unzip pciutils
    fonts-dejavu-core xauth xvfb desktop-file-utils
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S "$VERANTIS_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# Converts Debian's public-domain SWORD modules into bibles/ and dict/ next to the program.
prepare_data() {
    local imp=$BIN_DIR/verantis-import
    mkdir -p "$BIN_DIR/bibles" "$BIN_DIR/dict"
    [ -s "$BIN_DIR/bibles/EnglishKJBible.xml" ] || "$imp" bible engKJV2006eb "$BIN_DIR/bibles/EnglishKJBible.xml"
    [ -s "$BIN_DIR/bibles/EnglishWEBBible.xml" ] || "$imp" bible engWEB2015eb "$BIN_DIR/bibles/EnglishWEBBible.xml"
    [ -s "$BIN_DIR/dict/Naves Topical Bible.xml" ] || "$imp" dict Nave "$BIN_DIR/dict/Naves Topical Bible.xml"
}
