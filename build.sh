#!/usr/bin/env bash
# ./build.sh test             install what is missing, build both targets, run every test
# ./build.sh play [FILE.mxf]  play FILE (or a bundled fixture) under Wine through Media Foundation
# QM_JOBS=N limits the build's and the tests' parallelism (default: every core); QM_FUZZ_SECONDS=N
# is each fuzz target's time (default 60).
set -euo pipefail
# Wine makes file names outside ASCII only under a UTF-8 locale, and a minimal system sets none.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# An empty environment (env -i) exports no PATH, and dpkg needs the sbin folders on it.
printenv PATH >/dev/null || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
# Paths given to play are the caller's; everything else is the checkout's.
caller=$(pwd)
unset CDPATH
cd "$(dirname "${BASH_SOURCE[0]}")"
top=$(pwd)
jobs=${QM_JOBS:-$(nproc 2>/dev/null || echo 4)}
case "$jobs" in
  '' | *[!0-9]* | 0) echo "QM_JOBS must be a number of jobs, 1 or more" >&2; exit 2 ;;
esac

usage() {
  cat <<'USAGE'
usage: ./build.sh test
       ./build.sh play [FILE.mxf] [--samples OUT.csv] [--seek SECONDS] [--all-streams] [--dump DIR] [--verbose]
USAGE
}

# Debian packages, with a file that shows each is there. Playing needs the Windows build and
# Wine; the tests need the native, fuzz and i686 toolchains besides.
play_packages=(
  "cmake:/usr/bin/cmake"
  "ninja-build:/usr/bin/ninja"
  "python3:/usr/bin/python3"
  "googletest:/usr/src/googletest/CMakeLists.txt"
  "g++-mingw-w64-i686:/usr/bin/i686-w64-mingw32-g++-win32"
  "mingw-w64-tools:/usr/bin/i686-w64-mingw32-widl"
  "wine:/usr/bin/wine"
  "wine32:i386:/usr/lib/wine/wineserver32"
)
test_packages=(
  "g++:/usr/bin/g++"
  "libexpat1-dev:/usr/include/expat.h"
  "clang:/usr/bin/clang++"
  "libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
  # The i686 (-m32) fuzz build: the product is 32-bit.
  "lib32stdc++-12-dev:/usr/lib/gcc/x86_64-linux-gnu/12/32/libstdc++.so"
  "libc6-dev-i386:/usr/lib32/crt1.o"
  "linux-libc-dev:i386:/usr/include/i386-linux-gnu/asm/errno.h"
)

# Installs those of the given packages that are missing.
install_missing() {
  local missing=() entry name file
  for entry in "$@"; do
    name=${entry%:*}
    file=${entry##*:}
    compgen -G "$file" >/dev/null || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local cmd="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}. Run as root:" >&2
    echo "  $cmd" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The libFuzzer targets of fuzz/: each runs for a bounded time over its seeds with its dictionary
# under the limits of fuzz/seeds.sh; a crash, leak, hang or memory blow-up fails the run. The
# i686 build then runs every seed once. fuzz/campaign.sh runs the longer campaigns by hand.
fuzz_targets=(mxf_open_fuzz essence_parsers_fuzz demux_open_fuzz demux_samples_fuzz)
# shellcheck source=fuzz/seeds.sh
. "$top/fuzz/seeds.sh"

run_one_fuzz() {
  local name=$1 dir=$top/build/fuzz corpus=$top/build/fuzz/corpus/$1 seeds=$top/build/fuzz-i686/seeds/$1
  rm -rf "$corpus" "$seeds"
  fuzz_seeds "$name" "$corpus"
  (cd "$dir" && ./fuzz/"$name" -max_total_time="${QM_FUZZ_SECONDS:-60}" "${fuzz_limits[@]}" "${fuzz_schedule[@]}" \
    $(fuzz_dict "$name") -print_final_stats=1 "$corpus" >"$name.log" 2>&1)
  local rc=$?
  echo "-- $name"
  grep -E "^(Done|stat::number_of_executed_units)|ERROR|SUMMARY" "$dir/$name.log" | head -5
  [ $rc -eq 0 ] || { echo "fuzzing found a fault: see $dir/$name.log"; tail -40 "$dir/$name.log"; return $rc; }
  fuzz_seeds "$name" "$seeds"
  (cd "$top/build/fuzz-i686" && ./fuzz/"$name" -runs=0 "${fuzz_limits[@]}" "$seeds" >"$name.log" 2>&1)
  rc=$?
  echo "-- $name (i686): every seed once"
  [ $rc -eq 0 ] || { echo "fuzzing found a fault: see $top/build/fuzz-i686/$name.log"; tail -40 "$top/build/fuzz-i686/$name.log"; }
  return $rc
}

run_fuzz() {
  local name status=0
  for name in "${fuzz_targets[@]}"; do
    run_one_fuzz "$name" || status=1
  done
  return $status
}

run_tests() {
  local dir=$1
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

do_test() {
  install_missing "${play_packages[@]}" "${test_packages[@]}"
  local status=0
  echo "== native build"
  configure_and_build "$top/build/native"
  echo "== windows build (i686, mingw-w64)"
  configure_and_build "$top/build/windows" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake"
  echo "== fuzz build (clang, libFuzzer)"
  CC=clang CXX=clang++ configure_and_build "$top/build/fuzz" -DQM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  echo "== fuzz build, i686 (clang -m32, libFuzzer)"
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build/fuzz-i686" -G Ninja -DQM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 >/dev/null
  cmake --build "$top/build/fuzz-i686" -j "$jobs" --target "${fuzz_targets[@]}"
  echo "== fuzzing"
  run_fuzz || status=1
  # Make the Wine prefix once, before tests start in parallel.
  QM_WINEPREFIX="$top/build/windows/wineprefix" "$top/tools/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
  echo "== native tests"
  run_tests "$top/build/native" || status=1
  echo "== windows tests (Wine)"
  run_tests "$top/build/windows" || status=1
  return $status
}

# A Windows path (drive Z: is the Linux root under Wine) of a path of the caller's, which need
# not exist yet.
windows_path() {
  local path
  path=$(cd "$caller" && realpath -m -- "$1")
  echo "Z:${path//\//\\}"
}

# Plays a file through the source resolver and the source reader with the play client, the
# module registered in a prefix of its own (never the tests' prefix).
do_play() {
  local file="" args=() arg
  while [ $# -gt 0 ]; do
    arg=$1
    shift
    case "$arg" in
      -h | --help)
        usage
        exit 0
        ;;
      --samples | --dump)
        [ $# -gt 0 ] || { echo "play: $arg needs a value" >&2; exit 2; }
        [ "$arg" = --dump ] && (cd "$caller" && mkdir -p -- "$1")
        args+=("$arg" "$(windows_path "$1")")
        shift
        ;;
      --seek)
        [ $# -gt 0 ] || { echo "play: --seek needs a number of seconds" >&2; exit 2; }
        args+=("$arg" "$1")
        shift
        ;;
      --all-streams | --verbose) args+=("$arg") ;;
      -*)
        echo "play: unknown option $arg" >&2
        usage >&2
        exit 2
        ;;
      *)
        [ -z "$file" ] || { echo "play: give one file" >&2; exit 2; }
        file=$arg
        ;;
    esac
  done
  file=${file:-$top/tests/fixtures/dm_tracks.mxf}
  (cd "$caller" && [ -e "$file" ]) || { echo "play: $file: no such file" >&2; exit 1; }
  (cd "$caller" && [ -f "$file" ]) || { echo "play: $file: not a file" >&2; exit 1; }
  install_missing "${play_packages[@]}"
  local dir=$top/build/windows
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" >/dev/null
  fi
  mkdir -p "$top/build/play"
  cmake --build "$dir" -j "$jobs" --target QMMFMxfSource qmplay >"$top/build/play/build.log" 2>&1 || {
    tail -20 "$top/build/play/build.log" >&2
    echo "play: QMMFMxfSource.dll or qmplay.exe does not build (see build/play/build.log)" >&2
    exit 1
  }
  local prefix=$top/build/play/wineprefix module
  module=$(find "$dir/src" -name QMMFMxfSource.dll | head -1)
  QM_WINEPREFIX=$prefix "$top/tools/wine-run.sh" regsvr32 /s "$(windows_path "$module")" ||
    { echo "play: the module does not register" >&2; exit 1; }
  local status=0
  QM_WINEPREFIX=$prefix "$top/tools/wine-run.sh" "$dir/tools/play/qmplay.exe" "$(windows_path "$file")" "${args[@]}" ||
    status=$?
  return $status
}

case "${1:-}" in
  test) do_test ;;
  play)
    shift
    do_play "$@"
    ;;
  -h | --help) usage ;;
  *)
    usage >&2
    exit 2
    ;;
esac
