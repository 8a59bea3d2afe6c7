#!/usr/bin/env bash
# Measures the real program on desktops of many items, each start in a new temporary home under
# a private X server (Xvfb, 1280x800x24) with openbox as window manager, and prints a Markdown
# table of the figures.
#
# Usage: bench/app/desktop_figures.sh [--out FILE] [--label TEXT] [--keep DIR] [BUILD_DIR]
#        bench/app/desktop_figures.sh --pcmanfm-qt [--out FILE] [--label TEXT] [--keep DIR]
#
#   BUILD_DIR     a build directory: its bin/ is copied and run, portable, with the default
#                 settings (default: build/ of this tree)
#   --pcmanfm-qt  measures pcmanfm-qt's desktop mode (installed beforehand; side_by_side.sh
#                 installs it) on the same desktop folders, in the same way
#   --out FILE    also writes the figures there ("SIZE PHASE KEY VALUE" lines)
#   --label TEXT  the program's name in the result file (default: the program)
#   --keep DIR    keeps a few screenshots of each start (PNG: the first after the window
#                 mapped, the grab counted as "all items drawn" and the two before it, the
#                 last grab and the settled picture), the grabs' times (frames.txt), their
#                 differences from the settled picture (ae.txt), and the program's output
#
# For each size, the program starts twice in the same home: "cold", the first start (no
# Items.xml, no settings), and "warm", the next start, with what the first one left.
#
# Figures (and how they are found):
#  - start to the room with all items drawn: the root window is grabbed every 0.1 s from the
#    start (bench/app/grab_frames.py); after the program has gone to sleep, one more grab is the
#    settled picture. The figure is the first grab after which every grab is nearly the settled
#    picture: both averaged over blocks of FIGURES_BLOCK x FIGURES_BLOCK pixels, at most
#    FIGURES_SETTLE_BLOCKS blocks differ by more than FIGURES_BLOCK_FUZZ (ImageMagick's compare,
#    AE metric). Averaging hides edges that shift by a pixel (a pile that still trembles); an
#    item still falling or sliding changes tens of blocks, a falling pile thousands.
#    "A picture that no longer changes" is the strict form: every later grab differs from the
#    settled picture in at most FIGURES_STILL_PIXELS pixels (0), fuzz FIGURES_FUZZ (3%).
#    A strip at the top of the screen, where the room's web address turns by itself, is left
#    out of the comparison for Lumiroom (FIGURES_IGNORE, "WxH+X+Y" rectangles; "" for none).
#  - start to the window mapped, splash gone: the program's visible windows (xdotool search
#    --onlyvisible --pid), polled every 0.05 s: one at least 400 pixels wide is the room (or the
#    file manager's desktop), a smaller one the splash.
#  - start to all items drawn after the window mapped (after the splash, for Lumiroom): the
#    first figure less the window's mapping.
#  - resident memory: VmRSS and VmHWM from /proc/PID/status once the room is asleep, and the
#    private memory the program has written to (Private_Dirty of /proc/PID/smaps_rollup: its
#    heap, the driver's textures and buffers, stacks), which no other process shares.
#  - CPU: utime + stime of the program (all its threads) from /proc/PID/stat, as seconds or
#    as % of one core, and the X server's over the same spans:
#      first N s     from the start (while the screen is being grabbed);
#      asleep        warm start, from the room's auto-sleep (its setting RanderingAutoSleep,
#                    default 10 s of quiet, plus FIGURES_SLEEP_MARGIN) on, the pointer resting
#                    on the top-right corner since before the start;
#      awake         the pointer moved once to the middle of the screen (this wakes the room),
#                    then still; from 1 s after the move, for FIGURES_AWAKE_SECONDS (kept short
#                    of the auto-sleep);
#      wandering     after the room has gone to sleep again, the pointer moves in a loop over
#                    the screen (a Lissajous path, a step every 20 ms) for FIGURES_WANDER_SECONDS.
#    The file manager gets the same waits and pointer moves.
#
# Settings (environment; FIGURES_QUICK=1 gives short ones for trying the script out):
#   FIGURES_SIZES          item counts (default "20 300 2000", quick "20")
#   FIGURES_FIRST_SECONDS  the first span of CPU (25, quick 15)
#   FIGURES_ASLEEP_SECONDS (60, quick 8)   FIGURES_AWAKE_SECONDS (8, quick 4)
#   FIGURES_WANDER_SECONDS (20, quick 6)   FIGURES_SLEEP_MARGIN (3, quick 2)
#   FIGURES_SHOT_MAX       grabbing stops at the latest this long after the start (120, quick 60)
#   FIGURES_STABLE_SECONDS grabbing stops once the window has mapped and the program has
#                          used less than FIGURES_QUIET_PERCENT (5) of a core over so long (3):
#                          it has gone to sleep, or has nothing more to draw
#   FIGURES_SHOT_INTERVAL (0.1)  FIGURES_BLOCK (8)  FIGURES_BLOCK_FUZZ (10%)
#   FIGURES_SETTLE_BLOCKS (16)  FIGURES_STILL_PIXELS (0)  FIGURES_FUZZ (3%)
#   FIGURES_SCREEN (1280x800)  FIGURES_IGNORE (see above)
#   FIGURES_DESKTOPS       a folder to keep the generated desktop folders in between calls
#
# Needs: Xvfb, openbox, xdotool, xprop (x11-utils), ImageMagick, python3, dbus-run-session.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR
source "$here/figures_common.sh"

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; }

program=lumiroom
build=""
out=""
label=""
keep=""
while [ $# -gt 0 ]; do
    case "$1" in
    --pcmanfm-qt) program=pcmanfm-qt ;;
    --out | --label | --keep)
        [ $# -ge 2 ] || figures_die "$1 needs a value"
        case "$1" in --out) out=$2 ;; --label) label=$2 ;; --keep) keep=$2 ;; esac
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*) figures_die "unknown option $1 (see --help)" ;;
    *)
        [ -z "$build" ] || figures_die "one build directory only"
        build=$1
        ;;
    esac
    shift
done
figures_read_settings

if [ "$program" = lumiroom ]; then
    build="${build:-$root/build}"
    [ -x "$build/bin/lumiroom" ] || figures_die "no program at $build/bin/lumiroom (build it first)"
    build="$(cd "$build" && pwd)"
    label="${label:-Lumiroom}"
    ignore="${FIGURES_IGNORE-${FIG_SCREEN%x*}x40+0+0}"
else
    [ -z "$build" ] || figures_die "--pcmanfm-qt takes no build directory"
    command -v pcmanfm-qt >/dev/null || figures_die "pcmanfm-qt is not installed (side_by_side.sh installs it)"
    label="${label:-pcmanfm-qt}"
    ignore="${FIGURES_IGNORE-}"
fi
for rect in $ignore; do
    [[ $rect =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]] || figures_die "FIGURES_IGNORE: '$rect' is not WxH+X+Y"
done
for tool in Xvfb openbox xdotool xprop compare convert python3 dbus-run-session timeout; do
    command -v "$tool" >/dev/null || figures_die "$tool is missing (apt-get install xvfb openbox xdotool x11-utils imagemagick python3 dbus)"
done
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    keep="$(cd "$keep" && pwd)"
fi
screen_w=${FIG_SCREEN%x*}
screen_h=${FIG_SCREEN#*x}

work="$(mktemp -d "${TMPDIR:-/tmp}/desktop-figures-XXXXXX")"
started=() # every process started in the background, in order

stop_pid() { # PID: TERM, then KILL after 5 s; reaps it when it is our child
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
stop_all() { # the last started first
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        stop_pid "${started[i]}"
    done
    started=()
}
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    stop_all
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

note() { echo "[$label] $*" >&2; }

now_us() { # microseconds since the epoch, without starting a process
    local t=$EPOCHREALTIME
    echo "${t/./}"
}
us_of() { # SECONDS (or a sum "A + B") as microseconds
    awk "BEGIN { printf \"%d\", ($1) * 1e6 }"
}
seconds() { # MICROSECONDS as seconds with two decimals
    local us=$1
    printf '%d.%02d\n' $((us / 1000000)) $((us % 1000000 / 10000))
}
pause_us() { # sleeps MICROSECONDS
    if (($1 > 0)); then
        sleep "$(printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)))"
    fi
}
ticks() { # utime + stime of PID, in clock ticks
    local stat
    stat=$(<"/proc/$1/stat")
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo $((${12} + ${13}))
}
running() { # PID: whether it runs (a process that has ended but is not yet reaped does not)
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}
ended() { # WHAT: says that the program ended by itself, with its exit status and last words
    local status=0
    wait "$session" 2>/dev/null || status=$?
    note "the program ended by itself $1 (exit status $status); the figures after it are left out"
    tail -5 "$run/program.log" | sed 's/^/    /' >&2
}
await_file() { # FILE PID SECONDS WHAT LOG: waits until FILE is not empty, while PID runs
    local i
    for ((i = 0; i < $3 * 20; i++)); do
        [ -s "$1" ] && return 0
        running "$2" || figures_die "$4 did not start: $(tail -5 "$5")"
        sleep 0.05
    done
    figures_die "$4 did not start within $3 s"
}
hz=$(getconf CLK_TCK)
percent() { # TICKS MICROSECONDS: % of one core
    awk -v t="$1" -v us="$2" -v hz="$hz" 'BEGIN { printf "%.2f\n", t / hz * 100 / (us / 1e6) }'
}
cpu_seconds() { # TICKS
    awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.2f\n", t / hz }'
}
status_mib() { # PID FIELD: VmRSS or VmHWM in MiB
    awk -v f="$2:" '$1 == f { printf "%.0f\n", $2 / 1024 }' "/proc/$1/status"
}
private_dirty_mib() { # PID: Private_Dirty of all its mappings in MiB
    awk '$1 == "Private_Dirty:" { printf "%.0f\n", $2 / 1024 }' "/proc/$1/smaps_rollup"
}

results="$work/results"
: >"$results"
record() { # SIZE PHASE KEY VALUE
    echo "$1 $2 $3 ${4:--}" >>"$results"
}

# The desktop folder of SIZE items, made once (deterministic) and copied into each home.
desktop_of() {
    local size=$1 cache="${FIGURES_DESKTOPS:-$work/desktops}"
    if [ ! -d "$cache/$size" ]; then
        mkdir -p "$cache"
        rm -rf "$cache/$size.new"
        note "making a desktop folder of $size items"
        python3 "$here/make_desktop.py" "$cache/$size.new" "$size"
        mv "$cache/$size.new" "$cache/$size"
    fi
    echo "$cache/$size"
}

# A new home for SIZE items: the desktop folder, XDG folders, a private runtime folder, and
# the program (Lumiroom: a copy of the build's bin/ without the settings and item places a
# run by hand may have left; pcmanfm-qt: a profile showing the desktop folder and the Trash,
# as the room does, with the Adwaita icons, on plain grey).
make_home() {
    local size=$1 base=$2
    mkdir -p "$base/home/.config" "$base/home/.local/share" "$base/home/.cache" "$base/runtime"
    chmod 700 "$base/runtime"
    cp -a "$(desktop_of "$size")" "$base/home/Desktop"
    # shellcheck disable=SC2016 # $HOME stays: the file is read with it
    echo 'XDG_DESKTOP_DIR="$HOME/Desktop"' >"$base/home/.config/user-dirs.dirs"
    if [ "$program" = lumiroom ]; then
        cp -r "$build/bin" "$base/app"
        rm -f "$base/app/Items.xml" "$base/app/Lumiroom.xml"
    else
        mkdir -p "$base/home/.config/pcmanfm-qt/default"
        cat >"$base/home/.config/pcmanfm-qt/default/settings.conf" <<'CONF'
[System]
IconThemeName=Adwaita
FallbackIconThemeName=Adwaita

[Desktop]
BgColor=#808080
FgColor=#ffffff
ShadowColor=#000000
WallpaperMode=none
Wallpaper=
DesktopShortcuts=Trash
ShowWmMenu=false
CONF
    fi
}

# One start of the program in the home BASE; fills in the figures of SIZE and PHASE.
run_once() {
    local size=$1 phase=$2 base=$3
    local run="$base/$phase" home="$base/home"
    mkdir -p "$run/frames" "$run/ref"

    # The X server and the window manager.
    Xvfb -displayfd 3 -screen 0 "${FIG_SCREEN}x24" -nolisten tcp -noreset 3>"$run/display" \
        >"$run/xvfb.log" 2>&1 &
    started+=($!)
    local xvfb=$! i
    await_file "$run/display" "$xvfb" 20 Xvfb "$run/xvfb.log"
    local display
    display=":$(head -1 "$run/display")"
    local env=(env -i PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$display" HOME="$home"
        USER="${USER:-$(id -un)}" LOGNAME="${USER:-$(id -un)}" SHELL=/bin/sh LANG=C.UTF-8
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
        XDG_RUNTIME_DIR="$base/runtime")
    "${env[@]}" openbox --sm-disable >"$run/openbox.log" 2>&1 &
    started+=($!)
    for i in $(seq 200); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
        figures_die "openbox did not start within 20 s"
    # The pointer rests in the top-right corner: the back wall in the room, empty space on
    # the file manager's desktop.
    DISPLAY=$display xdotool mousemove "$((screen_w - 1))" 0

    # The grabber first (it takes a while to load), then the program.
    local ignore_args=() rect
    for rect in $ignore; do ignore_args+=(--ignore "$rect"); done
    DISPLAY=$display python3 "$here/grab_frames.py" --interval "$FIG_SHOT_INTERVAL" \
        --max "$FIG_SHOT_MAX" --stop "$run/quiet" \
        "${ignore_args[@]}" "$run/frames" "$run/start" 2>"$run/grab.log" &
    started+=($!)
    local grabber=$!
    await_file "$run/frames/size.txt" "$grabber" 60 "the grabber" "$run/grab.log"

    local command
    if [ "$program" = lumiroom ]; then
        command=("$base/app/lumiroom")
    else
        command=(pcmanfm-qt --desktop --profile=default)
    fi
    local start_us
    start_us=$(now_us)
    seconds "$start_us" >"$run/start.new"
    mv "$run/start.new" "$run/start"
    # shellcheck disable=SC2016 # the inner shell expands them
    "${env[@]}" dbus-run-session -- sh -c 'echo $$ >"$0.new" && mv "$0.new" "$0" && exec "$@"' \
        "$run/pid" "${command[@]}" >"$run/program.log" 2>&1 &
    started+=($!)
    session=$! # global: ended() reads it
    await_file "$run/pid" "$session" 10 "the program" "$run/program.log"
    local pid bus
    pid=$(<"$run/pid")
    # The session's bus goes with the rest, even when the session itself is killed.
    bus=$(pgrep -P "$session" -x dbus-daemon || true)
    [ -z "$bus" ] || started+=("$bus")
    started+=("$pid")
    local xpid=$xvfb

    # Until the grabber ends: the windows, and the CPU of the first span.
    local first_us max_us first_ticks="" map_us="" splash_us="" gone_us="" stable_us alive=1
    local -a sample_t=(0) sample_k=(0)
    stable_us=$(us_of "$FIG_STABLE")
    first_us=$(us_of "$FIG_FIRST")
    max_us=$(us_of "($FIG_SHOT_MAX > $FIG_FIRST ? $FIG_SHOT_MAX : $FIG_FIRST) + 30")
    while :; do
        local t=$(($(now_us) - start_us))
        if ! running "$pid"; then
            ended "$(seconds "$t") s after its start"
            alive=0
            break
        fi
        if [ -z "$first_ticks" ] && ((t >= first_us)); then
            first_ticks=$(ticks "$pid")
        fi
        if [ -z "$map_us" ] || { [ -n "$splash_us" ] && [ -z "$gone_us" ]; }; then
            local big=0 small=0 w geometry
            for w in $(DISPLAY=$display timeout 5 xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
                geometry=$(DISPLAY=$display timeout 5 xdotool getwindowgeometry --shell "$w" 2>/dev/null || true)
                [[ $geometry =~ WIDTH=([0-9]+) ]] || continue
                if ((BASH_REMATCH[1] >= 400)); then big=1; else small=1; fi
            done
            ((small)) && [ -z "$splash_us" ] && splash_us=$t
            ((!small)) && [ -n "$splash_us" ] && [ -z "$gone_us" ] && gone_us=$t
            if ((big)) && [ -z "$map_us" ]; then
                map_us=$t
            fi
        fi
        # Quiet: the window has mapped and the program has used less than FIGURES_QUIET_PERCENT
        # of a core over the last FIGURES_STABLE_SECONDS. Samples every 0.5 s.
        if ((t - sample_t[${#sample_t[@]} - 1] >= 500000)); then
            sample_t+=("$t")
            sample_k+=("$(ticks "$pid")")
        fi
        if [ -n "$map_us" ] && [ ! -e "$run/quiet" ]; then
            local k=${#sample_t[@]} old=-1 s
            for ((s = k - 1; s >= 0; s--)); do
                if ((sample_t[k - 1] - sample_t[s] >= stable_us && sample_t[s] >= map_us)); then
                    old=$s
                    break
                fi
            done
            if ((old >= 0)) && awk -v dk=$((sample_k[k - 1] - sample_k[old])) \
                -v dt=$((sample_t[k - 1] - sample_t[old])) -v hz="$hz" -v q="$FIG_QUIET" \
                'BEGIN { exit !(dk / hz * 100 / (dt / 1e6) < q) }'; then
                touch "$run/quiet"
            fi
        fi
        if ! kill -0 "$grabber" 2>/dev/null && [ -n "$first_ticks" ]; then
            break
        fi
        ((t < max_us)) || figures_die "the grabber did not end (see $run/grab.log)"
        sleep 0.05
    done
    record "$size" "$phase" window_map "$([ -n "$map_us" ] && seconds "$map_us")"
    record "$size" "$phase" splash_end "$([ -n "$gone_us" ] && seconds "$gone_us")"
    if ((!alive)); then
        stop_all
        return 0
    fi
    wait "$grabber" || figures_die "the grabber failed: $(tail -3 "$run/grab.log")"
    [ -n "$map_us" ] || note "$size items, $phase: the window never mapped"
    record "$size" "$phase" cpu_first "$(cpu_seconds "$first_ticks")"

    # Asleep: the room's auto-sleep after the last thing that woke it (the window's mapping).
    local autosleep=10
    if [ "$program" = lumiroom ] && [ -f "$base/app/Lumiroom.xml" ]; then
        autosleep=$(sed -n 's:.*<RanderingAutoSleep>\([0-9]*\)</RanderingAutoSleep>.*:\1:p' \
            "$base/app/Lumiroom.xml" | head -1)
        autosleep=${autosleep:-10}
    fi
    local margin_us asleep_at
    margin_us=$(us_of "$FIG_SLEEP_MARGIN")
    asleep_at=$((${map_us:-0} + autosleep * 1000000 + margin_us))
    pause_us $((asleep_at - ($(now_us) - start_us)))

    # The settled picture, and the memory.
    DISPLAY=$display timeout 120 python3 "$here/grab_frames.py" --once "${ignore_args[@]}" \
        "$run/ref" 2>>"$run/grab.log" || figures_die "the settled picture was not grabbed"
    if running "$pid"; then
        record "$size" "$phase" rss "$(status_mib "$pid" VmRSS)"
        record "$size" "$phase" hwm "$(status_mib "$pid" VmHWM)"
        record "$size" "$phase" private_dirty "$(private_dirty_mib "$pid")"
        if [ "$phase" = warm ]; then
            spans "$size" "$pid" "$xpid" "$display" "$autosleep" "$margin_us"
        fi
    fi
    running "$pid" || ended "after its start had settled"

    # The end: Lumiroom keeps its item places on TERM, for the warm start.
    stop_pid "$pid"
    stop_all
    settled "$size" "$phase" "$run" "$([ -n "$map_us" ] && seconds "$map_us")"
}

# The CPU of the program PID and of the X server XPID over the asleep, awake and wandering spans.
spans() {
    local size=$1 pid=$2 xpid=$3 display=$4 autosleep=$5 margin_us=$6
    local a x b y us t0
    span_begin() { # fails when the program has ended
        a=$(ticks "$pid") || return 1
        x=$(ticks "$xpid")
        t0=$(now_us)
    }
    span_end() { # KEY; fails when the program has ended meanwhile
        running "$pid" || return 1
        b=$(ticks "$pid") || return 1
        y=$(ticks "$xpid")
        us=$(($(now_us) - t0))
        record "$size" warm "cpu_$1" "$(percent $((b - a)) "$us")"
        record "$size" warm "x_$1" "$(percent $((y - x)) "$us")"
    }
    local asleep_us awake_us wander_us
    asleep_us=$(us_of "$FIG_ASLEEP")
    awake_us=$(us_of "$FIG_AWAKE")
    wander_us=$(us_of "$FIG_WANDER")

    note "$size items: asleep for $FIG_ASLEEP s"
    span_begin || return 0
    pause_us "$asleep_us"
    span_end asleep || return 0

    # Awake, the pointer still: the span ends before the auto-sleep.
    local limit_us=$(((autosleep - 1) * 1000000 - 500000))
    if ((awake_us > limit_us)); then
        awake_us=$((limit_us > 1000000 ? limit_us : 1000000))
        note "the awake span is cut to $(seconds "$awake_us") s, short of the auto-sleep"
    fi
    note "$size items: pointer still for $(seconds "$awake_us") s"
    DISPLAY=$display xdotool mousemove "$((screen_w / 2))" "$((screen_h / 2))"
    local moved_us
    moved_us=$(now_us)
    sleep 1
    span_begin || return 0
    pause_us "$awake_us"
    span_end awake || return 0
    pause_us $((moved_us + autosleep * 1000000 + margin_us - $(now_us)))

    # Wandering: one xdotool with the whole path, a step every 20 ms.
    note "$size items: pointer wandering for $FIG_WANDER s"
    local path
    path=$(awk -v us="$wander_us" -v w="$screen_w" -v h="$screen_h" 'BEGIN {
        steps = int(us / 20000)
        for (i = 0; i < steps; i++) {
            t = i * 0.02
            x = int(w / 2 + w * 0.42 * sin(t * 0.9))
            y = int(h * 0.55 + h * 0.38 * sin(t * 1.3 + 0.7))
            printf "mousemove %d %d sleep 0.02 ", x, y
        }
    }')
    span_begin || return 0
    # shellcheck disable=SC2086
    DISPLAY=$display timeout $((${FIG_WANDER%.*} * 3 + 30)) xdotool $path
    span_end wander || return 0
}

# Finds, from the grabs, when the room stood complete (and still) for good.
settled() {
    local size=$1 phase=$2 run=$3 map=${4:--}
    local size_wh ref="$run/ref/00001.bgra"
    size_wh=$(<"$run/frames/size.txt")
    [ -f "$ref" ] || figures_die "no settled picture in $run/ref"
    local w=${size_wh%x*} h=${size_wh#*x} blocks
    blocks="$((w / FIG_BLOCK))x$((h / FIG_BLOCK))!"
    convert -size "$size_wh" -depth 8 "bgra:$ref" -alpha off -scale "$blocks" "$run/ref.miff"
    count_of() { # compare's AE output as a whole number
        awk -v n="$1" 'BEGIN { if (n ~ /^[0-9.e+]+$/) printf "%d\n", n; else print "error" }'
    }
    pixels() { # the pixels of grab $1 that differ from the settled picture
        count_of "$(compare -alpha off -metric AE -fuzz "$FIG_FUZZ" -size "$size_wh" -depth 8 \
            "bgra:$1" "bgra:$ref" null: 2>&1 >/dev/null || true)"
    }
    blocks() { # the blocks of grab $1 whose average differs from the settled picture's
        convert -size "$size_wh" -depth 8 "bgra:$1" -alpha off -scale "$blocks" "$run/grab.miff"
        count_of "$(compare -metric AE -fuzz "$FIG_BLOCK_FUZZ" "$run/grab.miff" "$run/ref.miff" \
            null: 2>&1 >/dev/null || true)"
    }
    # The grabs in order, each picture once, with the time it was first seen.
    local -a names times
    local t name last=""
    while read -r t name; do
        if [ "$name" != "$last" ]; then
            names+=("$name")
            times+=("$t")
            last=$name
        fi
    done <"$run/frames/frames.txt"
    # Backwards from the last grab: "drawn" until a grab differs in more than
    # FIGURES_SETTLE_BLOCKS blocks, "still" until one differs in more than FIGURES_STILL_PIXELS.
    local n=${#names[@]} i drawn="" still="" still_on=1 coarse fine
    echo "# seconds grab blocks-differing pixels-differing (from the last grab back)" >"$run/ae.txt"
    for ((i = n - 1; i >= 0; i--)); do
        coarse=$(blocks "$run/frames/${names[i]}")
        fine=-
        if ((still_on)); then
            fine=$(pixels "$run/frames/${names[i]}")
            [ "$fine" != error ] || figures_die "compare failed on ${names[i]}"
            if ((fine <= ${FIG_STILL_PIXELS%.*})); then still=${times[i]}; else still_on=0; fi
        fi
        echo "${times[i]} ${names[i]} $coarse $fine" >>"$run/ae.txt"
        [ "$coarse" != error ] || figures_die "compare failed on ${names[i]}"
        ((coarse <= ${FIG_SETTLE_BLOCKS%.*})) || break
        drawn=$i
    done
    if [ -n "$drawn" ]; then
        record "$size" "$phase" start_drawn "$(printf '%.2f' "${times[drawn]}")"
        if [ "$map" != - ]; then
            record "$size" "$phase" drawn_after_map \
                "$(awk -v a="${times[drawn]}" -v b="$map" 'BEGIN { d = a - b; printf "%.2f", d < 0 ? 0 : d }')"
        fi
    else
        note "$size items, $phase: the last grab is not the settled picture (grab longer: FIGURES_SHOT_MAX)"
        record "$size" "$phase" start_drawn -
    fi
    record "$size" "$phase" start_still "$([ -z "$still" ] || printf '%.2f' "$still")"

    local j
    if [ -n "$keep" ]; then
        local dest="$keep/$label-$size-$phase"
        dest=${dest// /_}
        mkdir -p "$dest"
        cp "$run/frames/frames.txt" "$run/ae.txt" "$run/program.log" "$dest/" 2>/dev/null || true
        topng() { # GRAB NAME
            convert -size "$size_wh" -depth 8 "bgra:$1" -alpha off "$dest/$2.png"
        }
        topng "$ref" settled
        ((n > 0)) && topng "$run/frames/${names[n - 1]}" last-grab
        if [ -n "$drawn" ]; then
            topng "$run/frames/${names[drawn]}" "drawn-at-${times[drawn]}s"
            ((drawn > 0)) && topng "$run/frames/${names[drawn - 1]}" "before-at-${times[drawn - 1]}s"
            ((drawn > 1)) && topng "$run/frames/${names[drawn - 2]}" "before2-at-${times[drawn - 2]}s"
        fi
        for ((j = 0; j < n; j++)); do # the first grab after the window mapped
            if [ "$map" = - ] || ! awk -v a="${times[j]}" -v b="$map" 'BEGIN { exit !(a >= b) }'; then
                continue
            fi
            topng "$run/frames/${names[j]}" "first-after-map-at-${times[j]}s"
            break
        done
        note "screenshots kept in $dest"
    fi
}

{
    echo "0 - label $label"
    echo "0 - setting first $FIG_FIRST"
    echo "0 - setting asleep $FIG_ASLEEP"
    echo "0 - setting awake $FIG_AWAKE"
    echo "0 - setting wander $FIG_WANDER"
} >>"$results"

for size in $FIG_SIZES; do
    base="$work/run-$size"
    make_home "$size" "$base"
    for phase in cold warm; do
        note "$size items, $phase start"
        run_once "$size" "$phase" "$base"
    done
    rm -rf "$base"
done

[ -z "$out" ] || cp "$results" "$out"
echo "Figures of $label ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores; screen $FIG_SCREEN, llvmpipe)"
echo
figures_table sizes "$results"
