#!/usr/bin/env bash
# The floor of the per-sample cost under Media Foundation: every sample of the hour of
# long-GOP MPEG-2 of hour_file.sh (90,000 small samples, so the cost per sample shows) through
# the source reader over our media source, then the same streams and sample sizes from a
# minimal source of bench/memory_source.cpp that hands them out from memory, in one run under
# Wine; prints each cost per sample and their ratio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/hour_file.sh"
cmake -S "$top" -B "$out/release-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$out/release-windows" --target memory_source_bench >/dev/null
cat "$file" >/dev/null # the file in the page cache
LANG=C.UTF-8 QM_WINEPREFIX="$out/wineprefix" "$top/tools/wine-run.sh" \
  "$out/release-windows/bench/memory_source_bench.exe" "Z:$file"
