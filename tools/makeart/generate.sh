#!/bin/sh
# Rebuilds the splash, sidebar icons and welcome slides into src/resources/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT INT TERM

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2
QT_QPA_PLATFORM=offscreen "$build/makeart" "$repo/src/resources"
