#!/usr/bin/env bash
# Compares the totals of bench_scan with those of find(1) on one tree:
#   size = sum of %s, allocated = sum of %b * 512 over everything that is not
#   a folder or a link, hard links counted every time; and with
#   --hardlinks-once the allocated total lower by exactly the extra names.
#
#   check_totals.sh BENCH_DIR ROOT
set -euo pipefail
bench=$1
root=$2

read -r size blocks < <(find "$root" -xdev ! -type d ! -type l -printf '%s %b\n' |
  awk '{s += $1; b += $2} END {printf "%.0f %.0f\n", s, b}')
allocated=$((blocks * 512))
# Every name of a file beyond its first within the tree adds its blocks again.
extra=$(find "$root" -xdev ! -type d ! -type l -printf '%D:%i %b\n' |
  awk '{n[$1]++; b[$1] = $2} END {for (k in n) e += (n[k] - 1) * b[k]; printf "%.0f\n", e * 512}')

every=$("$bench/bench_scan" "$root" | tail -1)
once=$("$bench/bench_scan" "$root" --hardlinks-once | tail -1)
value() { sed -n "s/.* $1=\([0-9]*\).*/\1/p; s/^$1=\([0-9]*\).*/\1/p" <<<"$2" | head -1; }

echo "find: size=$size allocated=$allocated extra_links_allocated=$extra"
echo "scan: $every"
echo "once: $once"
ok=1
[ "$(value size "$every")" = "$size" ] || { echo "size differs"; ok=0; }
[ "$(value allocated "$every")" = "$allocated" ] || { echo "allocated differs"; ok=0; }
[ "$(value size "$once")" = "$size" ] || { echo "size differs with --hardlinks-once"; ok=0; }
[ "$(value allocated "$once")" = "$((allocated - extra))" ] || { echo "allocated with --hardlinks-once differs"; ok=0; }
[ "$ok" = 1 ] && echo "totals=equal" || { echo "totals=different"; exit 1; }
