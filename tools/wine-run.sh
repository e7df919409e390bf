#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's private prefix.
# QM_WINEPREFIX overrides the prefix (default: build/windows/wineprefix under the checkout).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${QM_WINEPREFIX:-$here/build/windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win32
# Wine makes file names outside ASCII only under a UTF-8 locale, and a minimal system sets none.
export LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once: only one of them makes the prefix.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine's process keeps this shell's pid (exec all the way down): its Linux view, /proc/PID,
# is where a test reads its own memory, as Wine reports no process memory counters.
export QM_UNIX_PID=$$
exec wine "$@"
