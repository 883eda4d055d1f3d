#!/usr/bin/env bash
# Measures the converter as a whole process against xxd on the same 64 MiB of
# random bytes, then runs the benchmark programs and sets each figure beside
# its goal. Builds nothing: give the build folder (default /work/main/build).
# Goals are reported, never enforced: the exit status only says whether the
# measurements could be made and the data came back unchanged.
set -euo pipefail

build=$(cd "${1:-/work/main/build}" && pwd) || { echo "run.sh: no build folder ${1:-/work/main/build}" >&2; exit 1; }
kobaru=$build/src/kobaru
benchdir=$build/bench
gnutime=/usr/bin/time

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

[ -x "$kobaru" ] || fail "$kobaru is missing; build the target kobaru first"
command -v xxd >/dev/null || fail "xxd is missing (Debian package xxd)"
[ -x "$gnutime" ] || fail "$gnutime is missing (Debian package time)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mib=64
input=$work/in.bin
head -c $((mib * 1024 * 1024)) /dev/urandom >"$input"

# Prints the best wall-clock seconds of three runs of "CMD... >OUT".
best_of_three() {
  local out=$1 best="" t
  shift
  for _ in 1 2 3; do
    t=$({ TIMEFORMAT=%3R; time "$@" >"$out" 2>"$work/stderr"; } 2>&1) ||
      fail "$* failed: $(cat "$work/stderr")"
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print ((b == "" || a + 0 < b + 0) ? a : b) }')
  done
  echo "$best"
}

# Prints the peak resident memory in KiB of "CMD... >OUT".
peak_kib() {
  local out=$1
  shift
  "$gnutime" -f %M -o "$work/rss" "$@" >"$out" 2>"$work/stderr" || fail "$* failed: $(cat "$work/stderr")"
  tail -n 1 "$work/rss"
}

rate() { awk -v m="$mib" -v t="$1" 'BEGIN { printf "%.1f", (t > 0 ? m / t : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v v="$1" -v g="$2" -v dir="$3" 'BEGIN { ok = (dir == "min") ? (v >= g) : (v <= g); print ok ? "met" : "MISSED" }'; }

t_export=$(best_of_three "$work/dump.txt" "$kobaru" --export dump "$input")
t_import=$(best_of_three "$work/back.bin" "$kobaru" --import dump "$work/dump.txt")
t_xxd=$(best_of_three "$work/xxd.txt" xxd "$input")
t_xxd_r=$(best_of_three "$work/xxdback.bin" xxd -r "$work/xxd.txt")

# Copying the export's output with no conversion: the floor for any converter
# that writes the same bytes to a file here.
t_floor=$(best_of_three "$work/copy.txt" cat "$work/dump.txt")
rm -f "$work/copy.txt"

cmp -s "$input" "$work/back.bin" || fail "kobaru --import dump did not give the bytes of the file back"
cmp -s "$input" "$work/xxdback.bin" || fail "xxd -r did not give the bytes of the file back"

export_speedup=$(ratio "$t_xxd" "$t_export")
import_speedup=$(ratio "$t_xxd_r" "$t_import")

rss_export=$(peak_kib "$work/dump.txt" "$kobaru" --export dump "$input")
rss_import=$(peak_kib "$work/back.bin" "$kobaru" --import dump "$work/dump.txt")
input_kib=$(($(stat -c %s "$input") / 1024))
dump_kib=$(($(stat -c %s "$work/dump.txt") / 1024))
rss_goal=$((input_kib + dump_kib + 16 * 1024))

echo "== Whole process, $mib MiB of random bytes (best of 3; rates per MiB of data)"
printf '%-34s %9s %9s\n' "command" "seconds" "MiB/s"
printf '%-34s %9s %9s\n' "kobaru --export dump" "$t_export" "$(rate "$t_export")"
printf '%-34s %9s %9s\n' "xxd" "$t_xxd" "$(rate "$t_xxd")"
printf '%-34s %9s %9s\n' "kobaru --import dump" "$t_import" "$(rate "$t_import")"
printf '%-34s %9s %9s\n' "xxd -r" "$t_xxd_r" "$(rate "$t_xxd_r")"
printf '%-34s %9s %9s\n' "cat of the dump to a file" "$t_floor" "$(rate "$t_floor")"
echo "round trip: kobaru --import dump gives the file back (cmp)"
printf 'export speed / xxd:    %6sx  goal >= 10x: %s (10x is %s s; cat of the dump is %sx xxd)\n' \
  "$export_speedup" "$(verdict "$export_speedup" 10 min)" "$(ratio "$t_xxd" 10)" "$(ratio "$t_xxd" "$t_floor")"
printf 'import speed / xxd -r: %6sx  goal >= 20x: %s\n' "$import_speedup" "$(verdict "$import_speedup" 20 min)"
printf 'peak memory of --export dump: %d KiB (input %d + output %d + 16384 = %d KiB): %s\n' \
  "$rss_export" "$input_kib" "$dump_kib" "$rss_goal" "$(verdict "$rss_export" "$rss_goal" max)"
printf 'peak memory of --import dump: %d KiB (for information)\n' "$rss_import"

# Runs one benchmark program, its table on the terminal and its figures in CSV.
run_bench() {
  local name=$1
  if [ ! -x "$benchdir/$name" ]; then
    echo "run.sh: $benchdir/$name is missing; build the target $name to run it" >&2
    return 1
  fi
  echo
  echo "== $name"
  # The machine may be shared: the median of three repetitions steadies the ratios.
  "$benchdir/$name" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/$name.csv" --benchmark_out_format=csv
}

# Sets the figures of convert_bench beside memcpy of the same size and the
# lead-run and queue figures beside their linear scaling.
summarise() {
  cat "$work"/*.csv 2>/dev/null | awk -F, '
    /^"BM_[^"]*_median"/ {
      gsub(/"/, "", $1)
      split($1, part, "/")
      name = part[1]; arg = part[2]
      t[name, arg] = $3; bps[name, arg] = $6
      if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    }
    function goal(name) {
      return name ~ /Dump/ ? 20 : 5
    }
    END {
      print ""
      print "== Conversions beside memcpy (medians of 3; rates per byte of data)"
      printf "%-18s %10s %12s %12s %8s %6s %s\n", "function", "bytes", "MiB/s", "memcpy MiB/s", "ratio", "goal", ""
      nsizes = split("1048576 67108864", sizes, " ")
      for (i = 1; i <= n; ++i) {
        name = order[i]
        if (name == "BM_Memcpy" || name ~ /LeadRun|Items|Front/) continue
        for (s = 1; s <= nsizes; ++s) {
          arg = sizes[s]
          if (!((name, arg) in bps) || bps[name, arg] == "" || !(("BM_Memcpy", arg) in bps)) continue
          r = bps["BM_Memcpy", arg] / bps[name, arg]
          printf "%-18s %10s %12.1f %12.1f %7.1fx %5dx %s\n", substr(name, 4), arg, bps[name, arg] / 1048576,
                 bps["BM_Memcpy", arg] / 1048576, r, goal(name), (r <= goal(name) ? "met" : "MISSED")
        }
      }
      print ""
      print "== Scaling (time ratio of the larger size to the smaller; met within 1.5 times linear)"
      scale("BM_IsBinaryData_LeadRun", 1048576, 4194304, 4)
      scale("BM_DataToText_LeadRun", 1048576, 4194304, 4)
      scale("BM_AppendItems", 10000, 100000, 10)
      scale("BM_AppendItems", 100000, 1000000, 10, "past the caches, for information")
      scale("BM_DeleteFront", 10000, 100000, 10)
      scale("BM_DeleteFront", 100000, 1000000, 10, "past the caches, for information")
    }
    function scale(name, small, large, expect, note,   r) {
      if (!((name, small) in t) || !((name, large) in t)) return
      r = t[name, large] / t[name, small]
      if (note == "") note = r <= expect * 1.5 ? "met" : "MISSED"
      printf "%-24s %8s -> %-8s %7.2fx  linear: %dx  %s\n", substr(name, 4), small, large, r, expect, note
    }'
}

status=0
run_bench convert_bench || status=1
run_bench datalist_bench || status=1
summarise
exit $status
