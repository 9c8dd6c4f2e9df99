#!/usr/bin/env bash
# Builds the benchmarks in a Release tree of their own, prepares the bundled data there when
# missing, runs every benchmark and prints one table of figures and targets.
# Usage: bench/run-all.sh            (BENCH_BUILD_DIR, BENCH_JOBS and BENCH_QUICK=1 optional)
# The full output of each program is kept in <build>/bench-logs/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BUILD_DIR=${BENCH_BUILD_DIR:-$ROOT/build-bench}
JOBS=${BENCH_JOBS:-2}
BIN=$BUILD_DIR/bin
LOGS=$BUILD_DIR/bench-logs

if [ "${BENCH_QUICK:-0}" = 1 ]; then
    STARTUP_RUNS=3 LOAD_ROUNDS=3 SEARCH_ROUNDS=20 DIATHEKE_ROUNDS=2 WORKLOAD_ROUNDS=5 RESPONSIVE_ROUNDS=1
else
    STARTUP_RUNS=7 LOAD_ROUNDS=7 SEARCH_ROUNDS=100 DIATHEKE_ROUNDS=5 WORKLOAD_ROUNDS=21 RESPONSIVE_ROUNDS=3
fi

echo "== build ($BUILD_DIR, Release, -j$JOBS)" >&2
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVERANTIS_BUILD_TESTS=OFF \
    -DVERANTIS_BUILD_BENCH=ON -DVERANTIS_BUILD_TOOLS=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target \
    verantis_bench search_benchmark startup_bench workload_bench commentary_bench \
    responsiveness_bench shelfindex_bench wordstudy_bench verantis-import >&2

echo "== bundled data" >&2
# shellcheck source=../scripts/common.sh
source "$ROOT/scripts/common.sh"
prepare_data >&2

mkdir -p "$LOGS"
# Benchmarks write settings and files: give them a scratch home and folder on the real disk.
SCRATCH=$(mktemp -d "$BUILD_DIR/bench-scratch-XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
mkdir -p "$SCRATCH/home" "$SCRATCH/work"

declare -A FIG=()
# Runs one benchmark, keeps its log and collects its "@figure name value" lines.
run_bench() {
    local name=$1
    shift
    echo "== $name" >&2
    local status=0
    (cd "$SCRATCH/work" && HOME=$SCRATCH/home "$@") >"$LOGS/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        echo "   $name exited with $status (see $LOGS/$name.log)" >&2
    fi
    local key value
    while read -r _ key value; do
        FIG[$key]=$value
    done < <(grep '^@figure ' "$LOGS/$name.log" || true)
}

# Other work on a shared machine moves every absolute figure; the table shows how busy it was.
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
KJV=$BIN/bibles/EnglishKJBible.xml
run_bench startup-offscreen env QT_QPA_PLATFORM=offscreen "$BIN/startup_bench" "$STARTUP_RUNS"
HAVE_XVFB=0
if command -v xvfb-run >/dev/null 2>&1; then
    HAVE_XVFB=1
    run_bench startup-x11 xvfb-run -a -s "-screen 0 1920x1080x24" \
        env -u QT_QPA_PLATFORM "$BIN/startup_bench" "$STARTUP_RUNS"
fi
run_bench store "$BIN/verantis_bench" "$KJV" "$LOAD_ROUNDS"
run_bench search env QT_QPA_PLATFORM=offscreen \
    "$BIN/search_benchmark" "$KJV" "$SEARCH_ROUNDS" "$DIATHEKE_ROUNDS"
run_bench workload env QT_QPA_PLATFORM=offscreen \
    "$BIN/workload_bench" "$BIN/bibles" "$WORKLOAD_ROUNDS"
run_bench startup30 env QT_QPA_PLATFORM=offscreen "$BIN/startup_bench" --thirty "$STARTUP_RUNS" 2
run_bench commentary env QT_QPA_PLATFORM=offscreen \
    "$BIN/commentary_bench" "$BIN/commentaries" "$LOAD_ROUNDS"
run_bench responsiveness env QT_QPA_PLATFORM=offscreen \
    "$BIN/responsiveness_bench" "$RESPONSIVE_ROUNDS"
run_bench shelfindex env QT_QPA_PLATFORM=offscreen "$BIN/shelfindex_bench" "$BIN" "$WORKLOAD_ROUNDS"
run_bench wordstudy env QT_QPA_PLATFORM=offscreen "$BIN/wordstudy_bench" "$BIN" "$WORKLOAD_ROUNDS"

# ---- the table ----
fig() { echo "${FIG[$1]:-n/a}"; }
# verdict VALUE OP LIMIT: "ok", "MISSED" or "-" when there is no figure.
verdict() {
    local value=$1 op=$2 limit=$3
    if [ "$value" = n/a ]; then echo "-"; return; fi
    if awk -v v="$value" -v l="$limit" -v op="$op" \
        'BEGIN { exit !((op == "<" && v < l) || (op == ">=" && v >= l) || (op == "<=" && v <= l)) }'; then
        echo ok
    else
        echo MISSED
    fi
}
row() { printf '%-58s %14s   %-14s %s\n' "$1" "$2" "$3" "$4"; }
unit() { [ "$1" = n/a ] && echo n/a || echo "$1 $2"; }

LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
CORES=$(nproc)
CPU=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
QT=$(qmake6 -query QT_VERSION 2>/dev/null || qtpaths6 --qt-version 2>/dev/null || echo "?")

echo
echo "Verantis performance suite, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$ROOT" rev-parse --short HEAD)"
echo "Machine: $CORES cores${CPU:+ ($CPU)}, Qt $QT, Release build in $BUILD_DIR"
echo "Load average (1/5/15 min): $LOAD_BEFORE before, $LOAD_AFTER after the runs"
echo
row "figure" "value" "target" "verdict"
row "------" "-----" "------" "-------"
for platform in offscreen x11; do
    [ "$platform" = x11 ] && [ "$HAVE_XVFB" = 0 ] && continue
    label=$([ "$platform" = x11 ] && echo "xvfb-run" || echo "offscreen")
    v=$(fig "startup_${platform}_ms")
    row "start-up to painted main window, $label (median of $(fig "startup_${platform}_runs"))" \
        "$(unit "$v" ms)" "< 1500 ms" "$(verdict "$v" "<" 1500)"
    v=$(fig "startup_${platform}_hwm_mb")
    row "  peak memory (VmHWM), $label" "$(unit "$v" MB)" "< 250 MB" "$(verdict "$v" "<" 250)"
done
v=$(fig load_ratio)
row "KJV load / bare QXmlStreamReader loop ($(fig load_ours_ms) / $(fig load_bare_ms) ms)" \
    "$(unit "$v" x)" "<= 1.3 x" "$(verdict "$v" "<=" 1.3)"
v=$(fig reader_ms)
row "Psalm 119 + 50 highlights shown, laid out, painted" "$(unit "$v" ms)" "-" "-"
row "  of which displayChapter itself" "$(unit "$(fig reader_call_ms)" ms)" "-" "-"
v=$(fig search_rare_ms)
row "search \"love one another\" (12 hits), trigger to list" "$(unit "$v" ms)" "< 10 ms" \
    "$(verdict "$v" "<" 10)"
row "search \"the\" (500 cap), trigger to list" "$(unit "$(fig search_capped_ms)" ms)" "-" "-"
row "diatheke -s phrase \"love one another\"" "$(unit "$(fig diatheke_ms)" ms)" "-" "-"
v=$(fig diatheke_ratio)
row "  diatheke / our rare search" "$(unit "$v" x)" ">= 100 x" "$(verdict "$v" ">=" 100)"
v=$(fig notes_keystroke_ms)
row "chapter-note keystroke, 10,000 notes ($(fig notes_file_mb) MB file)" "$(unit "$v" ms)" \
    "< 15 ms" "$(verdict "$v" "<" 15)"
row "  p90 keystroke" "$(unit "$(fig notes_keystroke_p90_ms)" ms)" "-" "-"
row "  floor: write the file, fdatasync, rename" "$(unit "$(fig notes_floor_ms)" ms)" "-" "-"
row "sermon save, $(fig sermon_pages)-page manuscript (.odt, zip)" \
    "$(unit "$(fig sermon_save_ms)" ms)" "-" "-"
row "sermon reopen (unzip, load)" "$(unit "$(fig sermon_open_ms)" ms)" "-" "-"

# A shelf of thirty translations, the search index, commentaries and the longest pauses.
v=$(fig startup30_ms)
row "start-up, 30 translations, warm cache (median of $(fig startup30_runs))" \
    "$(unit "$v" ms)" "< 1000 ms" "$(verdict "$v" "<" 1000)"
v=$(fig startup30_peak_mb)
row "  peak memory" "$(unit "$v" MB)" "< 300 MB" "$(verdict "$v" "<" 300)"
row "  first start (cache written), median" "$(unit "$(fig startup30_cold_ms)" ms)" "-" "-"
v=$(fig startup30_cold_peak_mb)
row "  first start peak memory" "$(unit "$v" MB)" "< 300 MB" "$(verdict "$v" "<" 300)"
v=$(fig cached_load_ratio)
row "KJV cached load / bare token loop ($(fig cached_load_ms) ms)" "$(unit "$v" x)" "< 0.1 x" \
    "$(verdict "$v" "<" 0.1)"
v=$(fig memory_per_file_ratio)
row "  memory of a cached translation / file size" "$(unit "$v" x)" "< 1.2 x" \
    "$(verdict "$v" "<" 1.2)"
v=$(fig search-nohit-ms)
row "search with no hits on KJV (worst case), trigger to status" "$(unit "$v" ms)" "< 2 ms" \
    "$(verdict "$v" "<" 2)"
v=$(fig search-all30-ms)
row "search all 30 translations, \"love one another\"" "$(unit "$v" ms)" "< 50 ms" \
    "$(verdict "$v" "<" 50)"
v=$(fig search-all30-nohit-ms)
row "  no hits" "$(unit "$v" ms)" "< 50 ms" "$(verdict "$v" "<" 50)"
v=$(fig search-all30-common-ms)
row "  \"the\" (500 rows shown, slowest)" "$(unit "$v" ms)" "< 50 ms" "$(verdict "$v" "<" 50)"
row "  index memory, all 30" "$(unit "$(fig search-all30-index-mb)" MB)" "-" "-"
v=$(fig commentary-lookup-us)
row "commentary entry for a verse (lookup)" "$(unit "$v" us)" "< 10 us" "$(verdict "$v" "<" 10)"
row "  Treasury of David read in the background" "$(unit "$(fig commentary-load-ms)" ms)" "-" "-"
row "shelf index: first build, $(fig shelfindex-docs) documents ($(fig shelfindex-size-mb) MB)" \
    "$(unit "$(fig shelfindex-build-s)" s)" "-" "-"
v=$(fig shelfindex-query-ms)
row "  query median, 10 hits a kind with snippets" "$(unit "$v" ms)" "< 20 ms" \
    "$(verdict "$v" "<" 20)"
v=$(fig shelfindex-build-pause-ms)
row "  window's longest pause while building (5 ms timer)" "$(unit "$v" ms)" "< 100 ms" \
    "$(verdict "$v" "<" 100)"
row "  the same timer's longest pause with nothing built" \
    "$(unit "$(fig shelfindex-idle-pause-ms)" ms)" "-" "-"
for key in kjv web; do
    v=$(fig "wordstudy-g3588-$key-ms")
    row "every occurrence of G3588, ${key^^} ($(fig "wordstudy-g3588-$key-places") places), listed" \
        "$(unit "$v" ms)" "< 50 ms" "$(verdict "$v" "<" 50)"
    row "  its first page laid out" "$(unit "$(fig "wordstudy-g3588-$key-layout-ms")" ms)" "-" "-"
done
for key in john3 psalm119; do
    row "chapter page $key built: no numbers / words linked / numbers shown" \
        "$(fig "chapter-$key-plain-ms") / $(fig "chapter-$key-linked-ms") / $(fig "chapter-$key-numbers-ms") ms" \
        "-" "-"
    row "  laid out" \
        "$(fig "chapter-$key-plain-layout-ms") / $(fig "chapter-$key-linked-layout-ms") / $(fig "chapter-$key-numbers-layout-ms") ms" \
        "-" "-"
done
echo
echo "Longest event-loop pause (heartbeat every 10 ms; target < 100 ms each):"
slowest="" slowest_value=0
for case in pdf-1000 epub-20mb epub-50mb odt-20 server-start import; do
    v=$(fig "heartbeat-$case-ms")
    row "  $case" "$(unit "$v" ms)" "< 100 ms" "$(verdict "$v" "<" 100)"
    if [ "$v" != n/a ] && awk -v v="$v" -v s="$slowest_value" 'BEGIN { exit !(v > s) }'; then
        slowest=$case slowest_value=$v
    fi
done
# The cold case loads 28 more translations from their XML (the benchmark's own store has no cache).
for key in search-all30-pause-ms search-all30-cold-pause-ms commentary-load-pause-ms; do
    v=$(fig "$key")
    row "  ${key%-ms}" "$(unit "$v" ms)" "< 100 ms" "$(verdict "$v" "<" 100)"
    if [ "$v" != n/a ] && awk -v v="$v" -v s="$slowest_value" 'BEGIN { exit !(v > s) }'; then
        slowest=${key%-ms} slowest_value=$v
    fi
done
[ -n "$slowest" ] && echo "  slowest: $slowest ($slowest_value ms)"
echo
echo "Logs: $LOGS"
