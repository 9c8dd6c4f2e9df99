#!/bin/sh
# Builds the fuzz targets with clang in build-fuzz and runs each for DURATION_SECONDS,
# two at a time (the build machines have two cores). New inputs collect in
# build-fuzz/fuzz-corpus/<target>, crashes in build-fuzz/fuzz-findings/<target>.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 DURATION_SECONDS [TARGET...]" >&2
    exit 2
fi
duration=$1
shift

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${VERANTIS_FUZZ_BUILD:-$root/build-fuzz}
# Every target the build makes, so that a new one is never left out.
all=$(sed -n 's/^    \(fuzz_[a-z_]*\))\{0,1\}$/\1/p' "$here/CMakeLists.txt")
targets=${*:-$all}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVERANTIS_FUZZ=ON -DVERANTIS_BUILD_TESTS=OFF -DVERANTIS_BUILD_BENCH=OFF \
    -DVERANTIS_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target verantis_fuzzers -j2

# The notes store syncs every save to disk; on tmpfs that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

# UBSan findings count as crashes; leaks are reported by LeakSanitizer at each input.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

run_one() {
    target=$1
    corpus=$build/fuzz-corpus/$target
    findings=$build/fuzz-findings/$target
    log=$build/fuzz-logs/$target.log
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    case $target in
        fuzz_parse_reference|fuzz_verse_preview|fuzz_text_references) dict=$here/reference.dict ;;
        fuzz_chat_reply|fuzz_sermon_metadata) dict=$here/chat.dict ;;
        fuzz_meminfo|fuzz_update_files) dict=$here/lines.dict ;;
        fuzz_rich_text|fuzz_study_text) dict=$here/html.dict ;;
        fuzz_sermon_content|fuzz_sermon_package) dict=$here/odf.dict ;;
        fuzz_bible_cache|fuzz_dictionary_cache) dict= ;;
        *) dict=$here/xml.dict ;;
    esac
    started=$(date +%s)
    # New inputs go to the first folder; the committed seeds stay untouched.
    "$build/bin/$target" "$corpus" "$here/corpus/$target" ${dict:+-dict="$dict"} \
        -max_total_time="$duration" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || true
    echo $(($(date +%s) - started)) >"$log.seconds"
}

summary=$build/fuzz-logs/summary.txt
mkdir -p "$(dirname "$summary")"
: >"$summary"

# One table row per target; findings are the files in its findings folder, from any run.
report() {
    target=$1
    log=$build/fuzz-logs/$target.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 | sed 's/cov: \([0-9]*\) ft: \([0-9]*\)/\1 \2/')
    # The slowest single input; a figure near the time-out points at a blow-up.
    slow=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -n 1)
    found=$(ls "$build/fuzz-findings/$target" 2>/dev/null | wc -l)
    # A run that stops at a finding ends early and prints no final figures.
    seconds=$(cat "$log.seconds" 2>/dev/null || echo '?')
    if [ -z "$execs" ]; then
        execs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
        rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -n 1 | sed 's/exec\/s: //')
    fi
    printf '%-22s %7s %12s %8s %6s %7s %6s %8s\n' "$target" "${seconds}s" "${execs:-?}" \
        "${rate:-?}" ${cov:-? ?} "${slow:-?}s" "$found" >>"$summary"
    if [ "$found" -gt 0 ]; then
        ls "$build/fuzz-findings/$target" | sed 's/^/    /' >>"$summary"
        grep -m 1 -E 'ERROR: |FUZZ_CHECK failed|qFatal|runtime error' "$log" | sed 's/^/    /' \
            >>"$summary" || true
    fi
}

set -- $targets
while [ $# -gt 0 ]; do
    first=$1
    shift
    echo "running $first${1:+ and $1} for ${duration}s" >&2
    run_one "$first" &
    if [ $# -gt 0 ]; then
        second=$1
        shift
        run_one "$second" &
        wait
        report "$first"
        report "$second"
    else
        wait
        report "$first"
    fi
done

printf '%-22s %7s %12s %8s %6s %7s %6s %8s\n' target time execs exec/s cov ft slowest findings
cat "$summary"

status=0
for target in $targets; do
    [ -z "$(ls "$build/fuzz-findings/$target" 2>/dev/null)" ] || status=1
done
exit $status
