# Seeds and dictionary of each fuzz target, for build.sh and fuzz/campaign.sh (sourced; $top is
# the tree). A target's own corpus (fuzz/corpus/<target>/) and dictionary (fuzz/<target>.dict)
# come first; the essence parsers take the raw elementary streams, every other target reads MXF
# files and takes the MXF seeds and keys.
fuzz_seeds() {
  local name=$1 dest=$2
  mkdir -p "$dest"
  if [ -d "$top/fuzz/corpus/$name" ]; then
    cp "$top"/fuzz/corpus/"$name"/* "$dest"/
  elif [ "$name" = essence_parsers_fuzz ]; then
    cp "$top"/tests/fixtures/streams/*.{m1v,m2v,m4v,264,mp2,mp3,ac3} "$dest"/
  else
    cp "$top"/fuzz/corpus/mxf_open_fuzz/* "$dest"/
  fi
}

fuzz_dict() {
  local name=$1
  if [ -f "$top/fuzz/$name.dict" ]; then
    echo "-dict=$top/fuzz/$name.dict"
  elif [ "$name" != essence_parsers_fuzz ]; then
    echo "-dict=$top/fuzz/mxf_open_fuzz.dict"
  fi
}

# Limits that make a denial of service a fault: 2 s an input, 512 MiB, inputs up to 64 KiB.
fuzz_limits=(-timeout=2 -rss_limit_mb=512 -max_len=65536)

# The schedule of fuzzing runs. Entropic power scheduling's bookkeeping (feature frequencies)
# took a third of each execution in the sanitizer build and halved its rate (41 -> 93 exec/s
# without it, with as much coverage after 60 s); without sanitizers it changed neither.
fuzz_schedule=(-entropic=0)
