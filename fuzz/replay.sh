#!/usr/bin/env bash
# Replays inputs in one fuzz target build, for fuzz/campaign.sh (through xargs, a batch at a time):
#   fuzz/replay.sh TARGET_BINARY FINDINGS_DIR INPUT...
# A batch runs in one process; when it stops at a fault, the rest of the batch would go unread,
# so its inputs run again one a process, and each that fails is copied to FINDINGS_DIR.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=fuzz/seeds.sh
. "$top/fuzz/seeds.sh"
binary=$1 findings=$2
shift 2
"$binary" "${fuzz_limits[@]}" "$@" 2>&1 && exit 0
status=0
for input in "$@"; do
  "$binary" "${fuzz_limits[@]}" "$input" >/dev/null 2>&1 && continue
  echo "finding: $input"
  mkdir -p "$findings" && cp "$input" "$findings/"
  status=1
done
exit $status
