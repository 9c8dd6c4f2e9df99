# Shared by the set-up scripts: package installation and the build.
# shellcheck shell=bash
set -euo pipefail

VERANTIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$VERANTIS_ROOT/build}
BIN_DIR=$BUILD_DIR/bin

# Everything the program, its bundled data, its tests and benchmarks need on Debian 12.
PACKAGES=(
    cmake g++ make pkg-config libxapian-dev
    qt6-base-dev qt6-qpa-plugins libgl-dev qtkeychain-qt6-dev
    libsword-dev libsword-common sword-text-kjv sword-text-web sword-text-sparv diatheke
    sword-dict-naves sword-dict-strongs-greek sword-dict-strongs-hebrew
    sword-comm-scofield sword-comm-tdavid sword-comm-mhcc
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

# Converts Debian's public-domain SWORD modules into bibles/, dict/ and commentaries/ next to
# the program. Files already there are kept, so it can run again at any time.
prepare_data() {
    local imp=$BIN_DIR/verantis-import
    # A file converted by an older import tool is converted again: the tool may keep more now.
    fresh() { [ -s "$1" ] && [ "$1" -nt "$imp" ]; }
    mkdir -p "$BIN_DIR/bibles" "$BIN_DIR/dict" "$BIN_DIR/commentaries"
    fresh "$BIN_DIR/bibles/EnglishKJBible.xml" || "$imp" bible engKJV2006eb "$BIN_DIR/bibles/EnglishKJBible.xml"
    fresh "$BIN_DIR/bibles/EnglishWEBBible.xml" || "$imp" bible engWEB2015eb "$BIN_DIR/bibles/EnglishWEBBible.xml"
    fresh "$BIN_DIR/dict/Naves Topical Bible.xml" || "$imp" dict Nave "$BIN_DIR/dict/Naves Topical Bible.xml"
    fresh "$BIN_DIR/dict/Strongs Greek.xml" || "$imp" dict StrongsGreek "$BIN_DIR/dict/Strongs Greek.xml"
    fresh "$BIN_DIR/dict/Strongs Hebrew.xml" || "$imp" dict StrongsHebrew "$BIN_DIR/dict/Strongs Hebrew.xml"
    fresh "$BIN_DIR/commentaries/Scofield.xml" || "$imp" commentary Scofield "$BIN_DIR/commentaries/Scofield.xml"
    fresh "$BIN_DIR/commentaries/TDavid.xml" || "$imp" commentary TDavid "$BIN_DIR/commentaries/TDavid.xml"
    # Debian's MHCC names the wrong index driver; the tool reads it with the right one (and
    # says so), and the import suite checks its alignment at Genesis 1:1, Psalm 23:1 and
    # Romans 8:28.
    fresh "$BIN_DIR/commentaries/MHCC.xml" || "$imp" commentary MHCC "$BIN_DIR/commentaries/MHCC.xml"
}
