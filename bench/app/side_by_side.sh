#!/usr/bin/env bash
# Lumiroom side by side with a file manager's desktop: pcmanfm-qt's desktop mode on the same
# desktop folders, in the same run, measured the same way (bench/app/desktop_figures.sh), and,
# when given, a second build of Lumiroom (before and after a change). Prints, for each size, a
# Markdown table of every figure with the ratios of Lumiroom (the first build) to the others.
#
# Usage: bench/app/side_by_side.sh [BUILD_AFTER [BUILD_BEFORE]]
#   BUILD_AFTER   the build directory to judge (default: build/ of this tree)
#   BUILD_BEFORE  another build directory to compare it with (optional)
#
# Installs pcmanfm-qt with apt-get (through sudo when not root) if it is missing: it is a
# yardstick only, never something Lumiroom needs. Its desktop runs with a profile of its own in
# the temporary home: the desktop folder, plain grey, no wallpaper, no extra shortcuts.
# Items visible are not counted (neither program is asked; see the kept screenshots).
#
# The programs take turns for each size: Lumiroom, pcmanfm-qt, the build before. Settings as
# for desktop_figures.sh (FIGURES_QUICK=1, FIGURES_SIZES, ...), and:
#   FIGURES_KEEP   a folder to keep each start's screenshots and logs in
#   FIGURES_OUT    a file to write the tables to as well
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR
source "$here/figures_common.sh"

case "${1:-}" in
-h | --help)
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
-*) figures_die "unknown option $1 (see --help)" ;;
esac
[ $# -le 2 ] || figures_die "at most two build directories (see --help)"
after="${1:-$root/build}"
before="${2:-}"
for dir in "$after" ${before:+"$before"}; do
    [ -x "$dir/bin/lumiroom" ] || figures_die "no program at $dir/bin/lumiroom"
done
figures_read_settings

install_file_manager() {
    command -v pcmanfm-qt >/dev/null && return 0
    echo "Installing pcmanfm-qt (for comparison only)..." >&2
    local sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    # The package lists may be old; a failed update is no reason to stop.
    timeout 600 "${sudo[@]}" apt-get update -qq || true
    timeout 900 "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends pcmanfm-qt >&2
    command -v pcmanfm-qt >/dev/null || figures_die "pcmanfm-qt could not be installed"
}
install_file_manager

work="$(mktemp -d "${TMPDIR:-/tmp}/side-by-side-XXXXXX")"
child="" # the measurement running, stopped with this script
on_exit() {
    local status=$?
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
measure() { # SIZE ARGUMENT...: one call of desktop_figures.sh, into $work/one
    FIGURES_SIZES=$1 "$here/desktop_figures.sh" "${keep[@]}" --out "$work/one" "${@:2}" >/dev/null &
    child=$!
    wait "$child"
    child=""
}

keep=()
[ -z "${FIGURES_KEEP:-}" ] || keep=(--keep "$FIGURES_KEEP")
export FIGURES_DESKTOPS="${FIGURES_DESKTOPS:-$work/desktops}"

: >"$work/after" && : >"$work/manager"
[ -z "$before" ] || : >"$work/before"
for size in $FIG_SIZES; do
    measure "$size" --label "Lumiroom" "$after"
    cat "$work/one" >>"$work/after"
    measure "$size" --label "pcmanfm-qt" --pcmanfm-qt
    cat "$work/one" >>"$work/manager"
    if [ -n "$before" ]; then
        measure "$size" --label "Lumiroom before" "$before"
        cat "$work/one" >>"$work/before"
    fi
done

files=("$work/after" "$work/manager")
[ -z "$before" ] || files+=("$work/before")
{
    echo "Lumiroom ($after${before:+; before: $before}) and pcmanfm-qt $(dpkg-query -W -f '${Version}' pcmanfm-qt 2>/dev/null || true)"
    echo "side by side, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, Xvfb $FIG_SCREEN, openbox, llvmpipe"
    echo
    figures_table compare "${files[@]}"
} | tee "${FIGURES_OUT:-/dev/null}"
