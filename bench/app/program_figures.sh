#!/usr/bin/env bash
# Times the real program under a private X server: kept for those who know it by this name;
# the figures come from desktop_figures.sh (see its --help): start to the room with all items
# drawn, window mapped, memory, CPU asleep, awake and with the pointer wandering, for desktops
# of 20, 300 and 2,000 items.
# Usage: bench/app/program_figures.sh [build-dir]   (default: build)
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/desktop_figures.sh" "$@"
