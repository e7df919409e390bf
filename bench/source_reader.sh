#!/usr/bin/env bash
# Every sample of a 1.2 GB file of 1080 I-frame MPEG-2 with PCM sound (made once under
# build/bench, not committed) through Media Foundation's source reader over our media source under Wine, beside
# the same demultiplexer natively and `ffmpeg -c copy -f null -`, in one run; prints each wall
# time, their ratios and the source's own cost per sample (source reader minus demultiplexer).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$top/build/bench
mkdir -p "$out"
source "$top/bench/iframe_file.sh"
file=$iframe_file
cmake -S "$top" -B "$out/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_SANITIZE=OFF >/dev/null
cmake --build "$out/release" --target demux_play_bench >/dev/null
cmake -S "$top" -B "$out/release-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$out/release-windows" --target source_reader_bench >/dev/null
ls -l "$file"
cat "$file" >/dev/null # the file in the page cache for every contender
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
ours_line=$(QM_WINEPREFIX="$out/wineprefix" "$top/tools/wine-run.sh" "$out/release-windows/bench/source_reader_bench.exe" "Z:$file")
demux_line=$("$out/release/bench/demux_play_bench" play "$file")
echo "$ours_line"
echo "$demux_line"
t0=$(date +%s.%N)
ffmpeg -v error -i "$file" -map 0 -c copy -f null - >/dev/null
t1=$(date +%s.%N)
ours=$(echo "$ours_line" | field seconds)
demux=$(echo "$(echo "$demux_line" | field play_ms) / 1000" | bc -l)
samples=$(echo "$ours_line" | field samples)
ffmpeg_s=$(echo "$t1 - $t0" | bc -l)
printf 'wall_s source_reader=%.3f demux=%.3f ffmpeg_copy=%.3f\n' "$ours" "$demux" "$ffmpeg_s"
printf 'ratios source_reader/demux=%.2f source_reader/ffmpeg_copy=%.2f\n' \
  "$(echo "$ours / $demux" | bc -l)" "$(echo "$ours / $ffmpeg_s" | bc -l)"
printf 'source overhead per sample: %.2f us\n' "$(echo "($ours - $demux) * 1000000 / $samples" | bc -l)"
