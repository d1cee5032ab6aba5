#!/usr/bin/env bash
# The player's picture and sound at 1x with the sound rig (bench/player_sound_sync.py): the
# offset of each tone burst heard from its colour flip seen, and the player's CPU with sound and
# muted. Usage: bench/player_sound.sh (after scripts/build win)
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
XVFB_PID=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  stop_pulse
}
trap cleanup EXIT
start_xvfb
start_pulse
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
"$GLIMWELL_PYTHON" "$GLIMWELL_ROOT/bench/player_sound_sync.py" --exe "$GLIMWELL_BUILD/win/glimwell.exe" \
  --build-root "$GLIMWELL_BUILD" --source "$GLIMWELL_ROOT"
