# Sourced by the benchmarks: makes a 1.2 GB file of 1080 I-frame MPEG-2 with 16-bit stereo PCM
# once (under build/bench, not committed) and sets iframe_file; needs top and out.
iframe_file=$out/iframe_mpeg2_pcm.mxf
if [ ! -s "$iframe_file" ]; then
  # Ten seconds of 1080 I-frames encoded once, then copied over and over: 540 s, about 1.2 GB.
  ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25:duration=10 -c:v mpeg2video -g 1 -qscale:v 1 -qmin 1 \
    -threads 1 "$out/iframes.m2v"
  ffmpeg -v error -y -stream_loop -1 -fflags +genpts -r 25 -i "$out/iframes.m2v" \
    -f lavfi -i sine=sample_rate=48000:duration=540 \
    -map 0:v -map 1:a -t 540 -c:v copy -c:a pcm_s16le -ac 2 -f mxf "$iframe_file"
fi
