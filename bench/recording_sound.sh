#!/usr/bin/env bash
# What sound costs a recording: the office scene at 8 frames per second (shown by a second
# process, so its drawing counts for nobody) recorded by recording_bench.exe without sound, with
# the microphone and with the computer's sound, and each source alone, five rounds in turn, with
# the medians side by side. The microphone is the test rig's PulseAudio (scripts/env.sh
# start_pulse): a voice-like signal plays into its null sink throughout, and the microphone
# records the sink's monitor through Wine. Wine has no loopback capture, so the computer's sound
# comes from the bench's stand-in device. Also prints the Wine server's CPU, which does part of
# the waits and events that Windows does in the kernel (it serves every process of the prefix,
# the scene's too, so only its differences say something).
# Usage: bench/recording_sound.sh [seconds per run, default 20] [modes, default 2]
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
seconds=${1:-20}
modes=${2:-2}
bench=$GLIMWELL_BUILD/win/recording_bench.exe
XVFB_PID=
PULSE_PID=
player=
show=
cleanup() {
  [ -n "$show" ] && kill "$show" 2>/dev/null || true
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  stop_pulse
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then start_xvfb; fi
start_pulse
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# The prefix's Wine server: the one whose working folder is named after the prefix's device and
# inode, as Wine names it.
server_dir=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
for pid in $(pgrep wineserver); do
  case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in */"$server_dir") export GLIMWELL_WINESERVER_PID=$pid ;; esac
done
# A voice: harmonics of a wandering pitch in syllables, two seconds over and over, mono float.
/usr/bin/python3 -c '
import math, struct, sys
rate, out, phase = 48000, [], 0.0
for i in range(2 * rate):
    t = i / rate
    phase += 2 * math.pi * (160 + 60 * math.sin(2 * math.pi * 0.7 * t)) / rate
    voice = sum(math.sin(k * phase) / k for k in range(1, 9))
    out.append(0.25 * (math.sin(math.pi * 4 * t) ** 2 if t < 1.7 else 0.0) * voice)
loop = struct.pack("<%df" % len(out), *out)
try:
    while True:
        sys.stdout.buffer.write(loop)
except BrokenPipeError:
    pass
' | pacat --raw --format=float32le --rate=48000 --channels=1 --latency-msec=100 &
player=$!
rounds=5
runs=$(( ${#modes} * rounds * (7 * seconds + 15) + 10 ))
wine "$bench" show office "$runs" </dev/null &
show=$!
sleep 3
wine "$bench" record office "$seconds" "$modes" sound </dev/null | tr -d '\r'
