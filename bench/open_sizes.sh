#!/usr/bin/env bash
# The open at three sizes in one run: the hour of long-GOP MPEG-2 of hour_file.sh, six hours of
# the same (made once under build/bench, not committed), and header metadata of 100,000 sets
# (header_sets). For each file: our in-process open (time, heap) beside ffprobe's whole process
# and cat, and their ratios.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/hour_file.sh"
six=$out/six_hour_mpeg2.mxf
if [ ! -f "$six" ]; then
  ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=25:duration=21600 -c:v mpeg2video -g 12 -bf 2 \
    -b:v 300k -fflags +bitexact -flags +bitexact -threads 1 -f mxf "$six"
fi
cmake --build "$out/release" --target open_core_bench header_sets_bench >/dev/null
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
for f in "$file" "$six"; do
  cat "$f" >/dev/null # in the page cache for every contender
  echo "-- $(basename "$f")"
  "$out/release/bench/open_core_bench" "$f"
  ours=$(seconds "$out/release/bench/open_core_bench" "$f")
  probe=$(seconds ffprobe -v error -show_format -show_streams "$f")
  printf 'wall_s ours_process=%.3f ffprobe_process=%.3f ratio ffprobe/ours=%.1f\n' "$ours" "$probe" \
    "$(echo "$probe / $ours" | bc -l)"
done
echo "-- header of 100,000 sets"
"$out/release/bench/header_sets_bench" 100000
