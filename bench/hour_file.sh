# Sourced by the benchmarks: makes an hour of 25 fps long-GOP MPEG-2 in MXF once (under
# build/bench, not committed) and sets top, out and file.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$top/build/bench
mkdir -p "$out"
file=$out/hour_mpeg2.mxf
if [ ! -f "$file" ]; then
  ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=25:duration=3600 -c:v mpeg2video -g 12 -bf 2 \
    -b:v 300k -fflags +bitexact -flags +bitexact -threads 1 -f mxf "$file"
fi
cmake -S "$top" -B "$out/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_SANITIZE=OFF >/dev/null
