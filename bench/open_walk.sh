#!/usr/bin/env bash
# Makes an hour of 25 fps long-GOP MPEG-2 in MXF (once, under build/bench, not committed), then
# times our open-and-walk against `ffprobe -show_packets` and `cat` on the same file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/hour_file.sh"
cmake --build "$out/release" --target open_walk_bench >/dev/null
ls -l "$file"
echo "-- ours"
/usr/bin/time -f "wall_s=%e peak_rss_kib=%M" "$out/release/bench/open_walk_bench" "$file"
echo "-- ffprobe -show_packets"
/usr/bin/time -f "wall_s=%e peak_rss_kib=%M" ffprobe -v error -show_packets "$file" >/dev/null
echo "-- cat"
/usr/bin/time -f "wall_s=%e peak_rss_kib=%M" cat "$file" >/dev/null
