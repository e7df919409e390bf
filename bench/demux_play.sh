#!/usr/bin/env bash
# The demultiplexer playing the hour of long-GOP MPEG-2 of open_walk.sh to its end (every pin's
# samples filled and released) beside cat and ffmpeg's stream copy of the same file, in one run,
# with the ratios; then 1,000 seeks at random times, each followed by the first sample.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/hour_file.sh"
cmake --build "$out/release" --target demux_play_bench >/dev/null
ls -l "$file"
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
cat "$file" >/dev/null # the file in the page cache for every contender
"$out/release/bench/demux_play_bench" play "$file"
ours=$(seconds "$out/release/bench/demux_play_bench" play "$file")
copy=$(seconds cat "$file")
peer=$(seconds ffmpeg -v error -i "$file" -map 0 -c copy -f null -)
printf 'wall_s ours=%.3f cat=%.3f ffmpeg_copy=%.3f\n' "$ours" "$copy" "$peer"
printf 'ratios ours/cat=%.2f ffmpeg/ours=%.2f\n' "$(echo "$ours / $copy" | bc -l)" "$(echo "$peer / $ours" | bc -l)"
"$out/release/bench/demux_play_bench" seek "$file"
# Beside it, ffprobe seeking to random times in one run, reading one packet at each
# (-read_intervals); its open alone is taken off. 5,000 of them, since ffprobe's open is most of
# a run of 1,000; best of three runs of each.
seek_ms=$("$out/release/bench/demux_play_bench" seek "$file" | sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p')
intervals=$(awk 'BEGIN { srand(13); for (i = 0; i < 5000; i++) printf "%s%.3f%%+#1", (i ? "," : ""), rand() * 3599 }')
best() { local a b c; a=$(seconds "$@"); b=$(seconds "$@"); c=$(seconds "$@"); printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -g | head -1; }
one=$(best ffprobe -v error -read_intervals "0%+#1" -show_entries packet=pts -of csv "$file")
all=$(best ffprobe -v error -read_intervals "$intervals" -show_entries packet=pts -of csv "$file")
probe_ms=$(echo "($all - $one) * 1000 / 4999" | bc -l)
printf 'ffprobe_seek_ms=%.3f ratio ffprobe_seek/our_median=%.1f\n' "$probe_ms" "$(echo "$probe_ms / $seek_ms" | bc -l)"
