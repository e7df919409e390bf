#!/usr/bin/env bash
# The demultiplexer playing files to their ends (every pin's samples filled and released, one
# sample of each pin in turn as a player reads, and each pin's whole track alone), beside cat and
# ffmpeg's stream copy of the same file in the page cache, three rounds in one run, with the
# ratios of each round: the 1.2 GB file of 1080 I-frame MPEG-2 with PCM (source_reader.sh's) and
# the hour of long-GOP MPEG-2 (open_walk.sh's). Then 1,000 seeks at random times on the hour
# file, each followed by the first sample, beside ffprobe's. With QM_BASELINE_BENCH set to
# another build's demux_play_bench (a Release build of the branch point, say), that one plays in
# the same rounds too, with the ratio of the two. Reads are set beside cat's (counted by strace).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/hour_file.sh"
source "$top/bench/iframe_file.sh"
cmake --build "$out/release" --target demux_play_bench >/dev/null
bench=$out/release/bench/demux_play_bench
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
for f in "$iframe_file" "$file"; do
  ls -l "$f"
  cat "$f" >/dev/null # the file in the page cache for every contender
  line=$("$bench" play "$f")
  echo "$line"
  reads=$(echo "$line" | field ' reads')
  "$bench" play-each "$f"
  if command -v strace >/dev/null; then
    cat_reads=$(strace -c -e trace=read cat "$f" 2>&1 >/dev/null | awk '$NF == "read" { print $4 }')
    printf 'reads ours=%s cat=%s ratio ours/cat=%.2f\n' "$reads" "$cat_reads" "$(echo "$reads / $cat_reads" | bc -l)"
  fi
  for round in 1 2 3; do
    ours=$(seconds "$bench" play "$f")
    each=$(seconds "$bench" play-each "$f")
    copy=$(seconds cat "$f")
    peer=$(seconds ffmpeg -v error -i "$f" -map 0 -c copy -f null -)
    printf 'round %d wall_s ours=%.3f ours_each=%.3f cat=%.3f ffmpeg_copy=%.3f' "$round" "$ours" "$each" "$copy" "$peer"
    printf ' ratios ours/cat=%.2f ffmpeg/ours=%.2f ours_each/cat=%.2f' "$(echo "$ours / $copy" | bc -l)" \
      "$(echo "$peer / $ours" | bc -l)" "$(echo "$each / $copy" | bc -l)"
    if [ -n "${QM_BASELINE_BENCH:-}" ]; then
      base=$(seconds "$QM_BASELINE_BENCH" play "$f")
      printf ' baseline=%.3f baseline/cat=%.2f baseline/ours=%.2f' "$base" "$(echo "$base / $copy" | bc -l)" \
        "$(echo "$base / $ours" | bc -l)"
    fi
    printf '\n'
  done
done
"$bench" seek "$file"
# Beside it, ffprobe seeking to random times in one run, reading one packet at each
# (-read_intervals); its open alone is taken off. 5,000 of them, since ffprobe's open is most of
# a run of 1,000; best of three runs of each.
seek_ms=$("$bench" seek "$file" | field median_ms)
intervals=$(awk 'BEGIN { srand(13); for (i = 0; i < 5000; i++) printf "%s%.3f%%+#1", (i ? "," : ""), rand() * 3599 }')
best() { local a b c; a=$(seconds "$@"); b=$(seconds "$@"); c=$(seconds "$@"); printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -g | head -1; }
one=$(best ffprobe -v error -read_intervals "0%+#1" -show_entries packet=pts -of csv "$file")
all=$(best ffprobe -v error -read_intervals "$intervals" -show_entries packet=pts -of csv "$file")
probe_ms=$(echo "($all - $one) * 1000 / 4999" | bc -l)
printf 'ffprobe_seek_ms=%.3f ratio ffprobe_seek/our_median=%.1f\n' "$probe_ms" "$(echo "$probe_ms / $seek_ms" | bc -l)"
