#!/usr/bin/env bash
# Duplicate search against jdupes on a generated tree, warm cache.
#
#   bench/duplicates_vs_jdupes.sh BUILD_DIR [WORK_DIR] [RUNS]
#
# Builds the tree of make_duplicates_tree.py under WORK_DIR (default
# /tmp/trwk-dups-bench), checks that the groups bench_duplicates finds are
# exactly the true ones, then prints the medians of RUNS runs (default 7) of
# the finder and of `jdupes -r -q`, and removes the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=${2:-/tmp/trwk-dups-bench}
runs=${3:-7}
bench="$build/bench/bench_duplicates"
trap 'rm -rf "$work"' EXIT

rm -rf "$work"
mkdir -p "$work"
/usr/bin/python3 "$here/make_duplicates_tree.py" "$work/tree" "$work/manifest.json"

"$bench" "$work/tree" --runs 1 --list "$work/groups.txt" | tail -1
/usr/bin/python3 "$here/check_duplicate_groups.py" "$work/groups.txt" "$work/manifest.json"

jdupes -r -q "$work/tree" >/dev/null  # warms the cache as the finder's first run does
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  jdupes -r -q "$work/tree" >/dev/null
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc -l)")
done
jdupes_median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')

ours=$("$bench" "$work/tree" --runs "$runs" | tail -1)
echo "$ours"
ours_median=${ours##*seconds=}
echo "jdupes_seconds=$jdupes_median finder_seconds=$ours_median speedup=$(echo "$jdupes_median / $ours_median" | bc -l | cut -c1-5)"
