#!/usr/bin/env bash
# Records a scene of recording_bench.exe (default: the scrolling terminal at 10 frames per
# second) with FFmpeg's screen grabber and lossless x264 (libx264rgb, ultrafast, qp 0) while the
# bench shows it, then records the same scene, shown by the same kind of process, with our own
# recorder, and prints both: CPU-seconds per recorded second of the recorder's process, megabytes
# per minute, peak memory. The scene's own drawing counts for neither. FFmpeg is a peer only;
# without it the script says so and records ours alone.
# Usage: bench/recording_peer.sh [scroll|busy] [seconds, default 30] [modes, default 2]
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
scene=${1:-scroll}
seconds=${2:-30}
modes=${3:-2}
rate=10
[ "$scene" = busy ] && rate=25
bench=$GLIMWELL_BUILD/win/recording_bench.exe
XVFB_PID=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${out:-}" ] && rm -rf "$out"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then start_xvfb; fi
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
out=$(mktemp -d)
if command -v ffmpeg >/dev/null; then
  # awk reads to the end: stopping early would end xdpyinfo with SIGPIPE, which pipefail makes fatal
  size=$(xdpyinfo | awk '/dimensions:/ && !size { size = $2 } END { print size }')
  wine "$bench" show "$scene" $((seconds + 5)) </dev/null &
  show=$!
  sleep 3
  /usr/bin/time -f "%U %S %M" -o "$out/time" ffmpeg -nostdin -loglevel error -f x11grab -framerate $rate \
    -video_size "$size" -i "$DISPLAY" -t "$seconds" -c:v libx264rgb -preset ultrafast -qp 0 "$out/peer.mkv"
  wait $show || true
  read -r user sys peak <"$out/time"
  bytes=$(stat -c %s "$out/peer.mkv")
  awk -v u="$user" -v s="$sys" -v k="$peak" -v b="$bytes" -v t="$seconds" -v sc="$scene" -v r="$rate" 'BEGIN {
    printf "%-6s ffmpeg %2d fps: libx264rgb ultrafast qp 0, CPU %.3f s per recorded second, %.2f MB per minute, peak %.1f MB\n",
      sc, r, (u + s) / t, b / 1e6 * 60 / t, k / 1000 }'
else
  echo "ffmpeg is not installed: no peer recording"
fi
# Our recorder runs one mode after the other while a second process shows the scene throughout.
runs=$(( ${#modes} * (seconds + 8) + 10 ))
wine "$bench" show "$scene" "$runs" </dev/null &
show=$!
sleep 3
wine "$bench" record "$scene" "$seconds" "$modes" </dev/null | tr -d '\r'
kill $show 2>/dev/null || true
wait $show 2>/dev/null || true
