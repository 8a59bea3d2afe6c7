#!/bin/sh
# Redraws the pictures of the theme "Default" (floor.jpg, wall.jpg) beside this folder.
# Needs g++ and the Qt 6 GUI development files.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -fPIC -o "$work/make-default-theme" "$here/make-default-theme.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)
"$work/make-default-theme" "$here/../Default"
ls -l "$here/../Default"
