#!/usr/bin/env bash
# A fuzz campaign by hand, beside the bounded run of ./build.sh test. Builds every target of
# build.sh's fuzz_targets three ways: without sanitizers (fast: grows the corpus), with ASan and
# UBSan, and as i686 (-m32, the product's word size, with ASan and UBSan). The fast build fuzzes
# with -fork across the cores; the corpus it grows is then replayed in the two sanitizer builds.
# Findings land in build/campaign/artifacts/<target>/ and become fixtures with a test.
#   fuzz/campaign.sh [SECONDS [JOBS]]   a campaign (default 1800 s on every core)
#   fuzz/campaign.sh --speed [SECONDS]  executions per second of each build on one core
#   fuzz/campaign.sh --replay           the replays alone, of the corpora grown before
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mapfile -t targets < <(sed -n 's/^fuzz_targets=(\(.*\))$/\1/p' "$top/build.sh" | tr ' ' '\n' | sed '/^$/d')
out=$top/build/campaign
# shellcheck source=fuzz/seeds.sh
. "$top/fuzz/seeds.sh"

build() {
  local dir=$1
  shift
  CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DQM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j 8 --target "${targets[@]}" >/dev/null
}

echo "building: fast (no sanitizers), sanitizers, i686"
build "$out/fast" -DQM_SANITIZE=OFF
build "$out/asan"
build "$out/i686" -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32

if [ "${1:-}" = "--speed" ]; then
  seconds=${2:-60}
  for name in "${targets[@]}"; do
    for kind in fast asan i686; do
      work=$out/speed/$name/$kind
      rm -rf "$work" && mkdir -p "$work"
      fuzz_seeds "$name" "$work/corpus"
      "$out/$kind/fuzz/$name" -max_total_time="$seconds" "${fuzz_limits[@]}" "${fuzz_schedule[@]}" $(fuzz_dict "$name") \
        -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 || true
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
      echo "$name $kind: ${runs:-0} executions in $seconds s = $(( ${runs:-0} / seconds )) exec/s"
    done
  done
  exit 0
fi

# Every target at once, the cores shared among them, for the campaign's time.
grow_corpora() {
  local seconds=$1 jobs=$2 per_target name corpus artifacts
  per_target=$(( jobs / ${#targets[@]} ))
  [ "$per_target" -ge 1 ] || per_target=1
  for name in "${targets[@]}"; do
    corpus=$out/corpus/$name
    artifacts=$out/artifacts/$name
    mkdir -p "$artifacts"
    fuzz_seeds "$name" "$corpus"
    echo "== $name: $seconds s, -fork=$per_target, build without sanitizers"
    "$out/fast/fuzz/$name" -fork="$per_target" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" "${fuzz_limits[@]}" "${fuzz_schedule[@]}" $(fuzz_dict "$name") \
      -artifact_prefix="$artifacts/" "$corpus" \
      >"$out/$name.fork.log" 2>&1 &
  done
  wait
}

[ "${1:-}" = "--replay" ] || grow_corpora "${1:-1800}" "${2:-$(nproc)}"
for name in "${targets[@]}"; do
  corpus=$out/corpus/$name
  artifacts=$out/artifacts/$name
  echo "== $name"
  grep -E '^#[0-9]+' "$out/$name.fork.log" | tail -1 || true
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
  for kind in asan i686; do
    echo "-- replay in $kind"
    # In batches of files: a whole directory in one process would count libFuzzer's own copy of
    # the corpus against the memory limit.
    if find "$corpus" -type f -print0 | xargs -0 -n 100 -P 4 "$top/fuzz/replay.sh" "$out/$kind/fuzz/$name" \
      "$artifacts/$kind" >"$out/$name.$kind.log" 2>&1; then
      echo "clean"
    else
      echo "findings: see $out/$name.$kind.log"
      grep -E "^finding: |SUMMARY" "$out/$name.$kind.log" | sort | uniq -c | head -20 || true
    fi
  done
  echo "findings: $(find "$artifacts" -type f | wc -l) (in $artifacts)"
done
