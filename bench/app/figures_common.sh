# shellcheck shell=bash disable=SC2034
# Shared by desktop_figures.sh and side_by_side.sh (sourced, not run): the settings read from
# the environment, and the Markdown tables made from result files.
#
# A result file holds one figure a line, "SIZE PHASE KEY VALUE": SIZE the number of items on
# the desktop, PHASE "cold" (the first start in a new home) or "warm" (the next start), VALUE a
# number or "-" (not seen). Lines "0 - setting VALUE" record the durations used.

figures_die() {
    echo "${0##*/}: $*" >&2
    exit 2
}

# figures_setting NAME FULL QUICK: the environment variable NAME when set, else the value for a
# full or a quick (FIGURES_QUICK=1) run.
figures_setting() {
    local name=$1
    if [ -n "${!name+set}" ]; then
        printf '%s\n' "${!name}"
    elif [ "${FIGURES_QUICK:-0}" = 1 ]; then
        printf '%s\n' "$3"
    else
        printf '%s\n' "$2"
    fi
}

figures_number() { # NAME VALUE: a non-negative decimal number, else the script ends
    [[ $2 =~ ^[0-9]+([.][0-9]+)?$ ]] || figures_die "$1 must be a number, not '$2'"
}

figures_read_settings() {
    case "${FIGURES_QUICK:-0}" in 0 | 1) ;; *) figures_die "FIGURES_QUICK must be 0 or 1" ;; esac
    FIG_SIZES=$(figures_setting FIGURES_SIZES "20 300 2000" "20")
    FIG_FIRST=$(figures_setting FIGURES_FIRST_SECONDS 25 15)
    FIG_ASLEEP=$(figures_setting FIGURES_ASLEEP_SECONDS 60 8)
    FIG_AWAKE=$(figures_setting FIGURES_AWAKE_SECONDS 8 4)
    FIG_WANDER=$(figures_setting FIGURES_WANDER_SECONDS 20 6)
    FIG_SHOT_MAX=$(figures_setting FIGURES_SHOT_MAX 120 60)
    FIG_SHOT_INTERVAL=$(figures_setting FIGURES_SHOT_INTERVAL 0.1 0.1)
    FIG_STABLE=$(figures_setting FIGURES_STABLE_SECONDS 3 3)
    FIG_QUIET=$(figures_setting FIGURES_QUIET_PERCENT 5 5)
    FIG_SLEEP_MARGIN=$(figures_setting FIGURES_SLEEP_MARGIN 3 2)
    FIG_BLOCK=$(figures_setting FIGURES_BLOCK 8 8)
    FIG_BLOCK_FUZZ=$(figures_setting FIGURES_BLOCK_FUZZ 10% 10%)
    FIG_SETTLE_BLOCKS=$(figures_setting FIGURES_SETTLE_BLOCKS 16 16)
    FIG_STILL_PIXELS=$(figures_setting FIGURES_STILL_PIXELS 0 0)
    FIG_FUZZ=$(figures_setting FIGURES_FUZZ 3% 3%)
    FIG_SCREEN=$(figures_setting FIGURES_SCREEN 1280x800 1280x800)
    local pair var
    for pair in FIG_FIRST:FIGURES_FIRST_SECONDS FIG_ASLEEP:FIGURES_ASLEEP_SECONDS \
        FIG_AWAKE:FIGURES_AWAKE_SECONDS FIG_WANDER:FIGURES_WANDER_SECONDS \
        FIG_SHOT_MAX:FIGURES_SHOT_MAX FIG_SHOT_INTERVAL:FIGURES_SHOT_INTERVAL \
        FIG_STABLE:FIGURES_STABLE_SECONDS FIG_QUIET:FIGURES_QUIET_PERCENT \
        FIG_SLEEP_MARGIN:FIGURES_SLEEP_MARGIN FIG_SETTLE_BLOCKS:FIGURES_SETTLE_BLOCKS \
        FIG_STILL_PIXELS:FIGURES_STILL_PIXELS; do
        var=${pair%%:*}
        figures_number "${pair#*:}" "${!var}"
    done
    [[ $FIG_FUZZ =~ ^[0-9]+(\.[0-9]+)?%?$ ]] || figures_die "FIGURES_FUZZ must be like 3%"
    [[ $FIG_BLOCK_FUZZ =~ ^[0-9]+(\.[0-9]+)?%?$ ]] || figures_die "FIGURES_BLOCK_FUZZ must be like 10%"
    if ! [[ $FIG_BLOCK =~ ^[0-9]+$ ]] || ((FIG_BLOCK < 1)); then
        figures_die "FIGURES_BLOCK must be a whole number of pixels"
    fi
    [[ $FIG_SCREEN =~ ^[0-9]+x[0-9]+$ ]] || figures_die "FIGURES_SCREEN must be like 1280x800"
    local size
    [ -n "$FIG_SIZES" ] || figures_die "FIGURES_SIZES is empty"
    for size in $FIG_SIZES; do
        if ! [[ $size =~ ^[0-9]+$ ]] || ((size < 1 || size > 20000)); then
            figures_die "FIGURES_SIZES: '$size' is not a number of items from 1 to 20000"
        fi
    done
}

# The rows of the tables: KEY PHASE and the figure's name ({first}, {asleep}, {awake} and
# {wander} stand for the durations).
figures_rows() {
    cat <<'ROWS'
start_drawn cold|start to all items drawn, cold start (s)
start_drawn warm|start to all items drawn, warm start (s)
drawn_after_map cold|window mapped (splash gone) to all items drawn, cold (s)
drawn_after_map warm|window mapped (splash gone) to all items drawn, warm (s)
start_still cold|start to a picture that no longer changes, cold (s)
start_still warm|start to a picture that no longer changes, warm (s)
window_map cold|start to the window mapped, cold (s)
window_map warm|start to the window mapped, warm (s)
splash_end cold|start to the splash gone, cold (s)
splash_end warm|start to the splash gone, warm (s)
rss cold|resident memory after settling (VmRSS), cold (MiB)
rss warm|resident memory after settling (VmRSS), warm (MiB)
private_dirty cold|private memory written (Private_Dirty) after settling, cold (MiB)
private_dirty warm|private memory written (Private_Dirty) after settling, warm (MiB)
hwm cold|peak resident memory (VmHWM), cold (MiB)
hwm warm|peak resident memory (VmHWM), warm (MiB)
cpu_first cold|CPU spent in the first {first} s, cold (s)
cpu_first warm|CPU spent in the first {first} s, warm (s)
cpu_asleep warm|CPU asleep, over {asleep} s (% of one core)
cpu_awake warm|CPU awake, pointer still, over {awake} s (% of one core)
cpu_wander warm|CPU while the pointer wanders, {wander} s (% of one core)
x_asleep warm|X server's CPU meanwhile: asleep (% of one core)
x_awake warm|X server's CPU meanwhile: pointer still (% of one core)
x_wander warm|X server's CPU meanwhile: pointer wandering (% of one core)
ROWS
}

# figures_table MODE FILE...: prints Markdown tables of the result files.
#   MODE "sizes": one file; a column for each size.
#   MODE "compare": for each size a table with a column for each file (the first is the
#   program being judged), and the ratio of the first to each of the others.
# Titles of the columns come from the files' "0 - label TEXT" lines.
figures_table() {
    local mode=$1
    shift
    figures_rows | awk -v mode="$mode" -F'|' '
        FNR == 1 { file++ }
        file == 1 { # the rows
            split($1, kp, " "); nrow++; rkey[nrow] = kp[1]; rphase[nrow] = kp[2]; rname[nrow] = $2
            next
        }
        {
            split($0, w, " ")
            if (w[1] == "0" && w[3] == "label") { sub(/^0 - label /, ""); label[file - 1] = $0; next }
            if (w[1] == "0" && w[3] == "setting") { setting[w[4]] = w[5]; next }
            if (!(w[1] in known)) { known[w[1]] = 1; sizes[++nsizes] = w[1] }
            value[file - 1, w[1], w[2], w[3]] = w[4]
        }
        function name(i,   n) {
            n = rname[i]
            gsub(/\{first\}/, setting["first"], n); gsub(/\{asleep\}/, setting["asleep"], n)
            gsub(/\{awake\}/, setting["awake"], n); gsub(/\{wander\}/, setting["wander"], n)
            return n
        }
        function get(k, s, i) {
            return ((k, s, rphase[i], rkey[i]) in value) ? value[k, s, rphase[i], rkey[i]] : "-"
        }
        function ratio(a, b) {
            if (a == "-" || b == "-" || b + 0 == 0) return "-"
            return sprintf("%.2f", a / b)
        }
        END {
            nfiles = file - 1
            if (mode == "sizes") {
                line = "| figure |"; rule = "|---|"
                for (s = 1; s <= nsizes; s++) { line = line " " sizes[s] " items |"; rule = rule "---|" }
                print line; print rule
                for (i = 1; i <= nrow; i++) {
                    line = "| " name(i) " |"; any = 0
                    for (s = 1; s <= nsizes; s++) { v = get(1, sizes[s], i); line = line " " v " |"; if (v != "-") any = 1 }
                    if (any) print line
                }
                exit
            }
            for (s = 1; s <= nsizes; s++) {
                if (s > 1) print ""
                print "**" sizes[s] " items**"
                print ""
                line = "| figure |"; rule = "|---|"
                for (k = 1; k <= nfiles; k++) { line = line " " label[k] " |"; rule = rule "---|" }
                for (k = 2; k <= nfiles; k++) { line = line " " label[1] " / " label[k] " |"; rule = rule "---|" }
                print line; print rule
                for (i = 1; i <= nrow; i++) {
                    line = "| " name(i) " |"; any = 0
                    for (k = 1; k <= nfiles; k++) { v = get(k, sizes[s], i); line = line " " v " |"; if (v != "-") any = 1 }
                    for (k = 2; k <= nfiles; k++) line = line " " ratio(get(1, sizes[s], i), get(k, sizes[s], i)) " |"
                    if (any) print line
                }
            }
        }' - "$@"
}
