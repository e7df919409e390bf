#!/usr/bin/env bash
# The demultiplexer's open (file structure and track build through a reader) on the hour of
# long-GOP MPEG-2 of open_walk.sh, beside ffprobe's open of the same file and cat, in one run;
# prints each wall time and their ratios.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/hour_file.sh"
cmake --build "$out/release" --target open_core_bench >/dev/null
ls -l "$file"
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
cat "$file" >/dev/null # the file in the page cache for every contender
echo "-- ours"
"$out/release/bench/open_core_bench" "$file"
ours=$(seconds "$out/release/bench/open_core_bench" "$file")
probe=$(seconds ffprobe -v error -show_format -show_streams "$file")
copy=$(seconds cat "$file")
printf 'wall_s ours=%.3f ffprobe_open=%.3f cat=%.3f\n' "$ours" "$probe" "$copy"
printf 'ratios ffprobe_open/ours=%.1f cat/ours=%.2f\n' "$(echo "$probe / $ours" | bc -l)" "$(echo "$copy / $ours" | bc -l)"
