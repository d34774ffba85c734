#!/usr/bin/env bash
# The speed and memory figures of the commands on the model tables and the
# archive (saves, pastes, moves, import, model load, archive reports) on
# models of 1,000, 3,000 and 10,000 feeders (one district, 200 sections a
# feeder and one feeder of 2,000), as a markdown table: each figure the
# median of RUNS processes, each process one command on a fresh copy of the
# model as the user meets it after the program has started, times as
# multiples of the floor P (cat of the tables and dd conv=fsync of
# uch_fid.xml and fider.xml) that the same process measured just before its
# command, memory as the peak the command added over the tables' bytes.
#
#   bash bench/run-table-model.sh [build folder]          (default build/plain)
#
# Environment: RUNS (processes per figure, default 3); SIZES (default
# "1000 3000 10000"); MODELS (where the models are made, default a temporary
# folder removed at the end; a given one keeps them, and a model already
# there is used again); ONLY (run only the rows whose function name holds it).
# The benchmark is built first (LORVA_BENCH, the default):
#   cmake --build build/plain --target bench_model_command
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/plain}" && pwd)
TOOL=$BUILD/bench/bench_model_command
RUNS=${RUNS:-3}
SIZES=${SIZES:-"1000 3000 10000"}
ONLY=${ONLY:-}
export QT_QPA_PLATFORM=offscreen

if [ ! -x "$TOOL" ]; then
    echo "$TOOL is missing: cmake --build $BUILD --target bench_model_command" >&2
    exit 1
fi
if [ -n "${MODELS:-}" ]; then
    mkdir -p "$MODELS"
    MODELS=$(cd "$MODELS" && pwd)
    WORK=$MODELS/work.$$
    trap 'rm -rf "$WORK"' EXIT
else
    MODELS=$(mktemp -d /tmp/lorva-table-model.XXXXXX)
    WORK=$MODELS/work.$$
    trap 'rm -rf "$MODELS"' EXIT
fi
OUT=$MODELS/figures.$$
mkdir -p "$OUT"

# The model of n feeders: its folder, made once.
model() {
    local n=$1 dir=$MODELS/f$1
    if [ ! -f "$dir/.bench-model" ]; then
        rm -rf "$dir"
        "$TOOL" make "$dir" "$n" > "$MODELS/.bench-model.part"
        mv "$MODELS/.bench-model.part" "$dir/.bench-model"
        echo "model of $n feeders: $(head -1 "$dir/.bench-model")" >&2
    fi
    echo "$dir"
}

# figure N COMMAND: runs the command RUNS times on fresh copies of the model
# of n feeders (once for all rows that ask for it), keeping the lines of
# key=value figures in $OUT/N-COMMAND. The copies share the files' bytes
# (hard links): every writer of the program replaces a file, never changes one.
# The imports that move-imported and paste-over start from are made first, by
# a process of their own.
figure() {
    local n=$1 what=$2 name=$1-$2 src i
    [ -f "$OUT/$name" ] && return 0
    src=$(model "$n")
    for ((i = 0; i < RUNS; i++)); do
        rm -rf "$WORK"
        cp -al "$src" "$WORK"
        case $what in
        move-imported) "$TOOL" prepare "$WORK" 1 > /dev/null 2>&1 ;;
        paste-over) "$TOOL" prepare "$WORK" 2 > /dev/null 2>&1 ;;
        esac
        "$TOOL" "$WORK" "$what" > "$OUT/$name.run" 2> "$OUT/$name.err" || {
            echo "$name failed" >&2
            cat "$OUT/$name.err" >&2
        }
        grep '=' "$OUT/$name.run" | head -1 >> "$OUT/$name.part" || true
        grep -v '=' "$OUT/$name.run" >&2 || true
    done
    rm -rf "$WORK"
    mv "$OUT/$name.part" "$OUT/$name"
}

# median NAME KEY [DIVISOR_KEY [DECIMALS]]: the median of the figure KEY
# (divided per run by the figure DIVISOR_KEY of the same run, or by
# DIVISOR_KEY when it is a number); "—" when
# there is none.
median() {
    local name=$1 key=$2 div=${3:-} dec=${4:-1}
    [ -f "$OUT/$name" ] || { echo "—"; return; }
    awk -v key="$key" -v div="$div" -v dec="$dec" '
        function get(k,   i, kv) {
            for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == k) return kv[2] }
            return ""
        }
        { v = get(key); d = div == "" ? 1 : div ~ /^[0-9.]+$/ ? div : get(div)
          if (v != "" && d != "" && d > 0) x[n++] = v / d }
        END {
            if (n == 0) { print "—"; exit }
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
            m = n % 2 ? x[int(n / 2)] : (x[n / 2 - 1] + x[n / 2]) / 2
            printf "%." dec "f", m
        }' "$OUT/$name"
}

# times N WHAT...: "a / b / c P", each the median of whole over p
times() {
    local n=$1 what cell=""
    shift
    for what in "$@"; do
        figure "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" whole p)"
    done
    echo "$cell P"
}
# memory N KEY WHAT...: the figure KEY (mem, peak) over the tables' bytes
memory() {
    local n=$1 key=$2 what cell=""
    shift 2
    for what in "$@"; do
        figure "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" "$key" bytes)"
    done
    echo "$cell ×"
}
gaps() {
    local n=$1 what cell=""
    shift
    for what in "$@"; do
        figure "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" gap "" 2)"
    done
    echo "$cell s"
}
# the exponent b of time against model size from the smallest to the largest
growth() {
    local what=$1 first last
    first=${SIZES%% *}
    last=${SIZES##* }
    figure "$first" "$what"
    figure "$last" "$what"
    awk -v a="$(median "$first-$what" total "" 3)" -v b="$(median "$last-$what" total "" 3)" \
        -v n="$first" -v m="$last" \
        'BEGIN { if (a > 0 && b > 0 && m > n) printf "%.2f", log(b / a) / log(m / n); else print "—" }'
}
over_bound() {
    local n=$1
    figure "$n" paste-over
    echo "$(median "$n-paste-over" total "" 1) s, $(median "$n-paste-over" mem 1073741824 2) GB, $(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^result=/) { sub("result=", "", $i); print $i; exit } }' "$OUT/$n-paste-over")"
}

# cells COMMAND ARGS: one cell per model size, each printed by COMMAND n ARGS.
cells() {
    local n line="" fn=$1
    shift
    for n in $SIZES; do
        line="$line | $("$fn" "$n" "$@")"
    done
    echo "$line"
}
# one cell under the largest size, the others empty
last_cell() {
    local n line=""
    for n in $SIZES; do
        if [ "$n" = "${SIZES##* }" ]; then line="$line | $*"; else line="$line | "; fi
    done
    echo "$line"
}

row_archive() {
    echo "| archive energy report / power report / Excel workbook (until the page is whole)$(cells times archive-energy archive-power archive-excel) | ≤ 5 P |"
}
row_tp_save() {
    echo "| data entry save after a 60,000-row TP import$(cells times tp-save) | ≤ 10 P |"
}
row_paste_move() {
    echo "| paste of a district / move of the imported district$(cells times paste move-imported) | ≤ 10 P |"
}
row_import_load() {
    echo "| import of a district from net/ / load of net/$(cells times import net-load) | |"
}
row_memory() {
    echo "| memory: import \"add district\" / move of the imported district / TP-import save (the process's peak over table bytes)$(cells memory peak import move-imported tp-save) | ≤ 3 × |"
}
row_memory_added() {
    echo "| memory the command adds: import / imported move / TP-import save (peak added over table bytes)$(cells memory mem import move-imported tp-save) | |"
}
row_growth() {
    echo "| growth ${SIZES%% *}→${SIZES##* }: import, imported move, net/ load$(last_cell "b = $(growth import) / $(growth move-imported) / $(growth net-load)") | ≤ 1.1 |"
}
row_over_bound() {
    echo "| a paste over the reader's bound (the district imported twice, then pasted): time, peak added, outcome$(cells over_bound) | refused from an estimate, in seconds |"
}
row_gaps() {
    echo "| longest event-loop gap: archive energy / power / Excel / TP save / paste / imported move / import / net load$(cells gaps archive-energy archive-power archive-excel tp-save paste move-imported import net-load) | ≤ 1 s |"
}

ROWS=(
    row_archive
    row_tp_save
    row_paste_move
    row_import_load
    row_memory
    row_memory_added
    row_growth
    row_over_bound
    row_gaps
)

header="| command"
rule="|---"
for n in $SIZES; do
    header="$header | $(printf "%'d" "$n" 2>/dev/null || echo "$n") feeders"
    rule="$rule|---"
done
table="$header | target |"$'\n'"$rule|---|"
for row in "${ROWS[@]}"; do
    if [ -z "$ONLY" ] || [[ $row == *"$ONLY"* ]]; then
        table="$table"$'\n'"$("$row")"
    fi
done
for n in $SIZES; do
    echo "P of the model of $n feeders: $(median "$n-paste" p "" 3) s (median of the paste runs)" >&2
done
echo
echo "$table"
