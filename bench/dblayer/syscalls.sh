#!/usr/bin/env bash
# Counts every system call of the append benchmarks with strace and prints them per
# appended record. Usage: bench/dblayer/syscalls.sh BUILD_DIR
set -euo pipefail
bin="${1:?build directory}/bin/dblayer_bench"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for shared in 0 1; do
  strace -f -c -o "$log" "$bin" --benchmark_filter="BM_Append/shared:$shared/" >/dev/null 2>&1
  echo "appends, shared=$shared (calls per appended record):"
  awk '$1 ~ /^[0-9.]+$/ && $NF != "total" && $4 >= 10000 {printf "  %-10s %6.2f\n", $NF, $4 / 100000}' "$log"
  awk '$NF == "total" {printf "  %-10s %6.2f\n", "all", $4 / 100000}' "$log"
done
