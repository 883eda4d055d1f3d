#!/usr/bin/env bash
# The fuzz targets of tests/fuzz (libFuzzer, clang).
#   scripts/fuzz.sh build               configure and build build-fuzz
#   scripts/fuzz.sh run TARGET SECONDS  fuzz one target on a copy of its corpus
#   scripts/fuzz.sh all SECONDS         every target, one after the other
#   scripts/fuzz.sh list                the names of the targets
# A run fails when the target crashes, trips a sanitizer or finds a broken
# property; the input that did it is kept in build-fuzz/findings/TARGET/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
targets=(fuzz_text_to_data fuzz_dump_to_data fuzz_load_data_list fuzz_load_info_list
         fuzz_split_stream fuzz_param_reader fuzz_replace_all fuzz_commit_text fuzz_settings_apply
         fuzz_find_history fuzz_command_line fuzz_code_page_views)

usage() {
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build_targets() {
    cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build "$build" -j"$(nproc)"
}

# The split stream cuts blocks of at least 1024 bytes: its inputs must be
# able to hold several of them.
max_len() {
    case "$1" in
        fuzz_split_stream) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

stat_of() {
    sed -n "s/^stat::$1: *//p" "$2" | tail -n 1
}

run_target() {
    local target="$1" seconds="$2"
    [[ " ${targets[*]} " == *" $target "* ]] || { echo "unknown target: $target" >&2; return 2; }
    [[ "$seconds" =~ ^[0-9]+$ ]] || { echo "not a number of seconds: $seconds" >&2; return 2; }
    [[ -x "$build/$target" ]] || build_targets >/dev/null
    local work
    work="$(mktemp -d "${TMPDIR:-/tmp}/kobaru-$target-XXXXXX")"
    mkdir -p "$work/corpus" "$build/findings/$target"
    cp -r "$root/tests/fuzz/corpus/$target/." "$work/corpus/"
    local status=0 dict=()
    [[ -f "$root/tests/fuzz/dict/$target.dict" ]] && dict=(-dict="$root/tests/fuzz/dict/$target.dict")
    "$build/$target" "$work/corpus" "${dict[@]}" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
        -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target/" >"$work/log" 2>&1 || status=$?
    local execs rate cov corpus
    execs="$(stat_of number_of_executed_units "$work/log")"
    rate="$(stat_of average_exec_per_sec "$work/log")"
    cov="$(grep -o 'cov: [0-9]*' "$work/log" | tail -n 1 | cut -d' ' -f2)"
    corpus="$(find "$work/corpus" -type f | wc -l)"
    if [[ $status -eq 0 ]]; then
        printf '%s: ok, %s executions in %s s (%s/s), corpus %s files, coverage %s\n' \
            "$target" "${execs:-?}" "$seconds" "${rate:-?}" "$corpus" "${cov:-?}"
        rm -rf "$work"
        return 0
    fi
    cp "$work/log" "$build/findings/$target/last.log"
    printf '%s: FAILED (exit %s) after %s executions, corpus %s files; log %s\n' \
        "$target" "$status" "${execs:-?}" "$corpus" "$build/findings/$target/last.log"
    grep -m 3 -E 'PROPERTY VIOLATED|ERROR: (AddressSanitizer|libFuzzer)|runtime error|Test unit written' "$work/log" || true
    rm -rf "$work"
    return 1
}

case "${1:-}" in
    build) build_targets ;;
    list) printf '%s\n' "${targets[@]}" ;;
    run) [[ $# -eq 3 ]] || usage; run_target "$2" "$3" ;;
    all)
        [[ $# -eq 2 ]] || usage
        build_targets >/dev/null
        failed=0
        for t in "${targets[@]}"; do
            run_target "$t" "$2" || failed=1
        done
        exit $failed ;;
    *) usage ;;
esac
