#!/usr/bin/env bash
# Times the real program under a virtual display:
#  - from start to the first frame of the room (the 2-second splash included),
#  - the CPU it uses while asleep, over 60 seconds (after its auto-sleep).
# Usage: bench/app/program_figures.sh [build-dir]   (default: build)
# Needs xvfb-run, bc and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumiroom-figures-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/runtime"
chmod 700 "$work/runtime"
cp -r "$build/bin" "$work/app"
for i in $(seq 1 20); do echo "note $i" > "$work/home/Desktop/note$i.txt"; done

cat > "$work/measure.sh" <<'INNER'
set -euo pipefail
cd "$1"
pixel() { import -window root -crop 1x1+640+700 -depth 8 txt:- | tail -1 | awk '{print $3}'; }
black="$(pixel)"
start=$(date +%s.%N)
./app/lumiroom &
pid=$!
first=""
for _ in $(seq 1 400); do
  p="$(pixel)"
  # The splash lies in the middle; the room's floor fills the lower screen.
  if [ "$p" != "$black" ]; then first=$(date +%s.%N); break; fi
  sleep 0.05
done
if [ -n "$first" ]; then
  echo "start to first frame: $(echo "$first - $start" | bc) s"
else
  echo "start to first frame: not seen"
fi
# Auto-sleep after 10 quiet seconds; then measure 60 seconds of sleep.
sleep 12
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep 60
t1=$(ticks)
echo "CPU while asleep: $(echo "scale=3; ($t1 - $t0) * 100 / $hz / 60" | bc) % of one core over 60 s"
kill -TERM "$pid"; wait "$pid" || true
INNER
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" \
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash "$work/measure.sh" "$work"
