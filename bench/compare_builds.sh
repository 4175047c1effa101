#!/usr/bin/env bash
# Compares the task-list benchmarks of two build folders of one tree (say, the shipped batched build
# and a file-by-file one). The programs run in turn, A B A B …, so that other work on the machine
# disturbs both sides alike. Prints the median over the rounds of each program's own median, the
# spread of those figures, and B's ratio to A.
# Usage: bench/compare_builds.sh BUILD_A BUILD_B [rounds, default 7]
set -euo pipefail
usage="usage: bench/compare_builds.sh BUILD_A BUILD_B [rounds]"
a=${1:?$usage}
b=${2:?$usage}
rounds=${3:-7}
for dir in "$a" "$b"; do
  for program in tasks_fold_bench tasks_mcp_bench; do
    if [[ ! -x $dir/bench/$program ]]; then
      echo "compare_builds: $dir/bench/$program is missing: build its bench targets first" >&2
      exit 2
    fi
  done
done

figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT
# One figure per line in a file per side and figure.
run() {
  local side=$1 dir=$2 out
  out=$("$dir/bench/tasks_fold_bench")
  sed -n 's/.* median \([0-9.]*\) ms wall (\([0-9.]*\) ms CPU).*/\1/p' <<<"$out" >>"$figures/fold_wall.$side"
  sed -n 's/.* median \([0-9.]*\) ms wall (\([0-9.]*\) ms CPU).*/\2/p' <<<"$out" >>"$figures/fold_cpu.$side"
  out=$("$dir/bench/tasks_mcp_bench")
  sed -n 's/.*first answer \([0-9.]*\) ms.*/\1/p' <<<"$out" >>"$figures/mcp_first.$side"
  sed -n 's/.*then median \([0-9.]*\) ms.*/\1/p' <<<"$out" >>"$figures/mcp_warm.$side"
}
for ((round = 1; round <= rounds; ++round)); do
  run a "$a"
  run b "$b"
done

# "median min max" of a file of figures.
summary() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
echo "A = $a, B = $b, $rounds rounds; median ms (min-max over rounds)"
for figure in fold_wall fold_cpu mcp_warm mcp_first; do
  read -r ma lo_a hi_a < <(summary "$figures/$figure.a")
  read -r mb lo_b hi_b < <(summary "$figures/$figure.b")
  case $figure in
    fold_wall) label="tasks_fold wall" ;;
    fold_cpu) label="tasks_fold CPU" ;;
    mcp_warm) label="list_tasks warm" ;;
    mcp_first) label="list_tasks first" ;;
  esac
  awk -v l="$label" -v ma="$ma" -v mb="$mb" -v ra="$lo_a-$hi_a" -v rb="$lo_b-$hi_b" \
    'BEGIN { printf "%-17s A %6.1f (%s)  B %6.1f (%s)  B/A %.3f\n", l, ma, ra, mb, rb, mb / ma }'
done
