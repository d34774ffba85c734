#!/usr/bin/env bash
# The speed figures of the program on models of 1,000, 3,000 and 10,000
# feeders (one district, 200 sections a feeder and one feeder of 2,000), as a
# markdown table: each figure the median of RUNS processes, each process one
# command as the user meets it after the program has started, times as
# multiples of the floor P (cat of the tables and dd conv=fsync of uch_fid.xml
# and fider.xml) that the same process measured just before its command.
#
#   bash bench/run-table.sh [build folder]          (default build/plain)
#
# Environment: RUNS (processes per figure, default 3); WORST (when set, each
# figure is followed by the worst of its runs in brackets); SIZES (default
# "1000 3000 10000"); MODELS (where the models are made, default a temporary
# folder removed at the end; a given one keeps them, and a model already
# there is used again); ONLY (run only the rows whose function name holds one of its words);
# VS (another build folder, e.g. of the code before a change: each figure is
# then measured in pairs, this build's process and the other's in turn, and a
# second table gives the other's figures).
# The benchmarks are built first (LORVA_BENCH, the default):
#   cmake --build build/plain --target bench_bigmodel bench_command bench_model_command
#
# A row is one function below that prints one line of the table, listed in
# ROWS at the end; `figure` runs a command RUNS times (once for all rows that
# ask for it) and `median` reads its figures.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/plain}" && pwd)
BENCH=$BUILD/bench
RUNS=${RUNS:-3}
SIZES=${SIZES:-"1000 3000 10000"}
ONLY=${ONLY:-}
WORST=${WORST:-}
VS_BENCH=${VS:+$(cd "$VS" && pwd)/bench}
SUFFIX=""  # "" this build's figures, ".vs" the other's
export QT_QPA_PLATFORM=offscreen

if [ -n "${MODELS:-}" ]; then
    mkdir -p "$MODELS"
    MODELS=$(cd "$MODELS" && pwd)
else
    MODELS=$(mktemp -d /tmp/lorva-table.XXXXXX)
    trap 'rm -rf "$MODELS"' EXIT
fi
OUT=$MODELS/figures.$$
mkdir -p "$OUT"

for tool in bench_bigmodel bench_command bench_model_command; do
    if [ ! -x "$BENCH/$tool" ]; then
        echo "$BENCH/$tool is missing: cmake --build $BUILD --target $tool" >&2
        exit 1
    fi
done
if [ -n "$VS_BENCH" ] && [ ! -x "$VS_BENCH/bench_command" ]; then
    echo "$VS_BENCH/bench_command is missing" >&2
    exit 1
fi

# The model of n feeders: its folder, made once.
model() {
    local n=$1 dir=$MODELS/f$1
    if [ ! -f "$dir/.bench-model" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        "$BENCH/bench_bigmodel" --feeders "$n" --one-district "$dir" > "$dir/.bench-model.part"
        mv "$dir/.bench-model.part" "$dir/.bench-model"
        echo "model of $n feeders: $(head -1 "$dir/.bench-model")" >&2
    fi
    echo "$dir"
}

# The keys of the feeder the feeder's commands work on in the model of n
# feeders: the one of 2,000 sections.
feeder_of() {
    sed -n 's/.*large feeder \([0-9,]*\),.*/\1/p' "$(model "$1")/.bench-model"
}

# figure NAME COMMAND...: runs the command RUNS times (the first time NAME is
# asked for), keeping the lines with key=value figures in $OUT/NAME; with VS
# the other build's command (the same with its bench folder) runs after each,
# its lines in $OUT/NAME.vs.
figure() {
    local name=$1
    shift
    [ -f "$OUT/$name" ] && return 0
    local i
    for ((i = 0; i < RUNS; i++)); do
        run_once "$name" "$@"
        if [ -n "$VS_BENCH" ]; then
            local args=("$@")
            args[0]=${args[0]/#$BENCH/$VS_BENCH}
            run_once "$name.vs" "${args[@]}"
        fi
    done
    [ -z "$VS_BENCH" ] || mv "$OUT/$name.vs.part" "$OUT/$name.vs"
    mv "$OUT/$name.part" "$OUT/$name"
}
run_once() {
    local name=$1
    shift
    "$@" > "$OUT/$name.run" 2> "$OUT/$name.err" || {
        echo "$name failed: $*" >&2
        cat "$OUT/$name.err" >&2
    }
    # a run that could not do its work says "refused: why" and gives no figure
    grep '^command=' "$OUT/$name.run" | head -1 >> "$OUT/$name.part" || true
    grep -v '^command=' "$OUT/$name.run" >&2 || true
}

# median NAME KEY [DIVISOR]: the median of the figure KEY (divided per run
# by the figure DIVISOR of the same run, or by DIVISOR when it is a number),
# with 2 decimals, and with
# WORST set the largest in brackets; "—" when there is none.
median() {
    local name=$1$SUFFIX key=$2 div=${3:-}
    [ -f "$OUT/$name" ] || { echo "—"; return; }
    awk -v key="$key" -v div="$div" -v worst="$WORST" '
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
            printf "%.2f", m
            if (worst != "") printf " (%.2f)", x[n - 1]
        }' "$OUT/$name"
}

# One calculation window's command on the model of n feeders.
calc_command() {
    local n=$1 what=$2
    figure "$n-$what" "$BENCH/bench_command" "$(model "$n")" "$what" "$(feeder_of "$n")"
}

# cells COMMAND: one cell per model size, each printed by COMMAND n.
cells() {
    local n line=""
    for n in $SIZES; do
        line="$line | $("$@" "$n")"
    done
    echo "$line"
}

# "a / b / c s": the figure KEY (seconds) of each calculation command named
commands_seconds() {
    local n=$1 key=$2 what cell=""
    shift 2
    for what in "$@"; do
        calc_command "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" "$key")"
    done
    echo "$cell s"
}
gaps_waiting() { commands_seconds "$1" gapwait district enterprise centre feeder; }
gaps_free() { commands_seconds "$1" gapfree district enterprise centre feeder; }
district_whole() { calc_command "$1" district; echo "$(median "$1-district" whole p) P"; }
param_report() {
    calc_command "$1" district-param
    echo "$(median "$1-district-param" whole p) P, $(median "$1-district-param" gapfree) s"
}
regime_shown() {
    calc_command "$1" regime
    echo "$(median "$1-regime" whole p) P, $(median "$1-regime" gap) s"
}
feeder_first() { calc_command "$1" feeder; echo "$(median "$1-feeder" whole p) P"; }
sections_shown() {
    calc_command "$1" sections
    echo "$(median "$1-sections" whole p) P, $(median "$1-sections" gap) s"
}
feeder_whole() { commands_seconds "$1" whole feeder regime sections; }
feeder_cpu() { commands_seconds "$1" cpu feeder regime sections; }
feeder_peak() {
    local n=$1 what cell=""
    for what in feeder regime sections; do
        calc_command "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" peak 1048576)"
    done
    echo "$cell MB"
}
# the print preview of the district's loss page (written by the district run)
preview_first() {
    calc_command "$1" district
    figure "$1-preview" "$BENCH/bench_command" "$(model "$1")" preview
    echo "$(median "$1-preview" whole p) P; all pages $(median "$1-preview" all) s = $(median "$1-preview" all p) P, longest round $(median "$1-preview" gapall) s"
}

# One command of the model tables or the archive (bench_model_command) on a
# copy of the model of n feeders, which gets its archive, net/model.xml and
# transformer workbook once.
model_command() {
    local n=$1 what=$2 dir
    dir=$(model "$n")
    if [ ! -f "$dir/.bench-extras" ]; then
        "$BENCH/bench_model_command" complete "$dir" >&2
    fi
    figure "$n-$what" "$BENCH/bench_model_command" "$dir" "$what" --copy
}
# "a / b / c P": each command's figure KEY (whole, own) over P
model_times() {
    local key=$1 n=$2 what cell=""
    shift 2
    for what in "$@"; do
        model_command "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" "$key" p)"
    done
    echo "$cell P"
}
archive_whole() { model_times whole "$1" archive-energy archive-power archive-excel; }
archive_own() { model_times own "$1" archive-energy archive-power; }
tp_save_whole() { model_times whole "$1" tp-save; }
# the TP import over reading its workbook, each run's own pair
tp_import_read() {
    model_command "$1" tp-import
    echo "$(median "$1-tp-import" total read) ×"
}
paste_move_whole() { model_times whole "$1" paste move-imported; }
import_load_whole() { model_times whole "$1" import net-load; }
# the process's peak memory over the tables' bytes (of the model as the command met it)
model_memory() {
    local n=$1 what cell=""
    for what in import move-imported tp-save; do
        model_command "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" peak bytes)"
    done
    echo "$cell ×"
}
model_gaps() {
    local n=$1 what cell=""
    for what in archive-energy archive-power archive-excel tp-save paste move-imported import net-load; do
        model_command "$n" "$what"
        cell="$cell${cell:+ / }$(median "$n-$what" gap)"
    done
    echo "$cell s"
}
over_bound() {
    local n=$1
    model_command "$n" paste-over
    echo "$(median "$n-paste-over" total) s, $(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^result=/) { sub("result=", "", $i); print $i; exit } }' "$OUT/$n-paste-over$SUFFIX")"
}
# the exponent b of time against model size from the smallest to the largest
growth() {
    local what=$1 first=${SIZES%% *} last=${SIZES##* }
    model_command "$first" "$what"
    model_command "$last" "$what"
    awk -v a="$(median "$first-$what" total)" -v b="$(median "$last-$what" total)" \
        -v n="$first" -v m="$last" \
        'BEGIN { if (a > 0 && b > 0 && m > n) printf "%.2f", log(b / a) / log(m / n); else print "—" }'
}
# one cell under the largest size, the others empty
last_cell() {
    local n line=""
    for n in $SIZES; do
        if [ "$n" = "${SIZES##* }" ]; then line="$line | $*"; else line="$line | "; fi
    done
    echo "$line"
}

# the rows: one function each
row_gaps_waiting() {
    echo "| longest event-loop gap with the waiting window up, district / enterprise / centre / feeder calculation$(cells gaps_waiting) | ≤ 1 s |"
}
row_gaps_free() {
    echo "| longest event-loop gap with no waiting window up (pages loading), district / enterprise / centre / feeder calculation$(cells gaps_free) | ≤ 0.3 s |"
}
row_district_pages() {
    echo "| district calculation until every page is loaded$(cells district_whole) | ≤ 8 P |"
}
row_param() {
    echo "| the district's parameter report until its page is whole, and its longest gap with no waiting window$(cells param_report) | ≤ 0.3 s |"
}
row_regime() {
    echo "| the feeder window's regime display until painted, and its longest gap$(cells regime_shown) | ≤ 3 P, ≤ 0.3 s |"
}
row_preview() {
    echo "| print preview of the district's loss page (opened whole) until its first page is drawn; until all its pages are laid out, and the longest round of the event loop meanwhile$(cells preview_first) | ≤ 5 P; ≤ 1 s |"
}
row_first_feeder() {
    echo "| first feeder calculation of a session (until its pages are loaded)$(cells feeder_first) | ≤ 3 P |"
}
row_sections() {
    echo "| the feeder window's sections table until painted, and its longest gap$(cells sections_shown) | ≤ 3 P, ≤ 0.3 s |"
}
row_feeder_seconds() {
    echo "| the 2,000-section feeder: calculation / regime display / sections table, seconds$(cells feeder_whole) | the largest model within 1.3 × the smallest |"
}
row_feeder_cpu() {
    echo "| the same, processor time of the process$(cells feeder_cpu) | |"
}
row_feeder_peak() {
    echo "| the same, the process's peak memory$(cells feeder_peak) | not growing with the model |"
}

row_archive() {
    echo "| archive energy report / power report / Excel workbook (until the page is whole)$(cells archive_whole) | ≤ 5 P |"
}
row_archive_own() {
    echo "| archive energy / power report until it asks for its page (the report's own part)$(cells archive_own) | |"
}
row_tp_import() {
    echo "| TP import of the 60,000-row workbook over reading that workbook$(cells tp_import_read) | ≤ 2 × |"
}
row_tp_save() {
    echo "| data entry save after a 60,000-row TP import$(cells tp_save_whole) | ≤ 10 P |"
}
row_paste_move() {
    echo "| paste of a district / move of the imported district$(cells paste_move_whole) | ≤ 10 P |"
}
row_import_load() {
    echo "| import of a district from net/ / load of net/$(cells import_load_whole) | |"
}
row_model_memory() {
    echo "| memory: import \"add district\" / move of the imported district / TP-import save (the process's peak over the table bytes)$(cells model_memory) | ≤ 3 × |"
}
row_model_growth() {
    echo "| growth ${SIZES%% *}→${SIZES##* }: import, imported move, net/ load$(last_cell "b = $(growth import) / $(growth move-imported) / $(growth net-load)") | b ≤ 1.1 |"
}
row_over_bound() {
    echo "| a paste over the readers' bound (the district pasted after two imports, as far as the bound lets them): time, outcome$(cells over_bound) | refused from an estimate, in seconds |"
}
row_model_gaps() {
    echo "| longest event-loop gap: archive energy / power / Excel / TP save / paste / imported move / import / net load$(cells model_gaps) | ≤ 1 s |"
}

ROWS=(
    row_gaps_waiting
    row_gaps_free
    row_district_pages
    row_preview
    row_first_feeder
    row_regime
    row_sections
    row_feeder_seconds
    row_feeder_cpu
    row_feeder_peak
    row_param
    row_archive
    row_archive_own
    row_tp_import
    row_tp_save
    row_paste_move
    row_import_load
    row_model_memory
    row_model_growth
    row_over_bound
    row_model_gaps
)

# true when the row's function name holds one of the words of ONLY
only() {
    local word
    for word in $ONLY; do
        [[ $1 == *"$word"* ]] && return 0
    done
    return 1
}

# the table of this build's figures (SUFFIX ""), or of the other's (".vs")
table() {
    local header="| command" rule="|---" n row
    for n in $SIZES; do
        header="$header | $(printf "%'d" "$n" 2>/dev/null || echo "$n") feeders"
        rule="$rule|---"
    done
    echo "$header | target |"
    echo "$rule|---|"
    for row in "${ROWS[@]}"; do
        if [ -z "$ONLY" ] || only "$row"; then
            "$row"
        fi
    done
}
result=$(table)
echo
echo "$result"
if [ -n "$VS_BENCH" ]; then
    SUFFIX=.vs
    echo
    echo "the same figures of $VS (measured in pairs with the above):"
    echo
    table
    SUFFIX=""
fi
for n in $SIZES; do
    if [ -f "$OUT/$n-district" ]; then
        echo "P of the model of $n feeders: $(median "$n-district" p) s (median of the district runs)" >&2
    fi
done
