#!/usr/bin/env bash
# Records a scene of recording_bench.exe (default: the 640 x 360 film at 25 frames per second)
# with FFmpeg's screen grabber and lossless x264 (libx264rgb, ultrafast, qp 0) while the bench
# shows it, then records the same scene, shown by the same kind of process, with our own
# recorder in each mode, and prints all: CPU-seconds per recorded second of the recorder's
# process, megabytes per minute, periods captured, peak memory. The scene's own drawing counts
# for neither. Then, in the same run, the idle recording: the office scene at 8 frames per
# second with the timer once per frame period (as before) and on every clock tick (as now),
# alternated five times, with the median CPU of each. FFmpeg is a peer only; without it the
# script says so and records ours alone.
# Usage: bench/recording_peer.sh [busy|video|scroll] [seconds, default 30] [modes, default 12]
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
scene=${1:-video}
seconds=${2:-30}
modes=${3:-12}
rate=25
[ "$scene" = scroll ] && rate=10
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
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$out/peer.mkv" 2>/dev/null || echo "?")
  awk -v u="$user" -v s="$sys" -v k="$peak" -v b="$bytes" -v t="$seconds" -v sc="$scene" -v r="$rate" -v f="$frames" 'BEGIN {
    printf "%-6s ffmpeg %2d fps: libx264rgb ultrafast qp 0, frames %s for %d periods, CPU %.3f s per recorded second, %.2f MB per minute, peak %.1f MB\n",
      sc, r, f, r * t, (u + s) / t, b / 1e6 * 60 / t, k / 1000 }'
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

# The idle recording: the timer once per period against every clock tick, alternated.
idle=20
wine "$bench" show office $(( 10 * (idle + 8) + 10 )) </dev/null &
show=$!
sleep 3
for round in 1 2 3 4 5; do
  for timer in period tick; do
    wine "$bench" record office "$idle" 2 "$timer" </dev/null | tr -d '\r' | tee -a "$out/idle" | grep fps || true
  done
done
kill $show 2>/dev/null || true
wait $show 2>/dev/null || true
awk 'function median(list,   n, v, i, j, t) {
  n = split(list, v, " ")
  for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
/fps, timer/ {
  timer = ($0 ~ /once per period/) ? "period" : "tick"
  match($0, /CPU [0-9.]+/)
  cpu[timer] = cpu[timer] " " substr($0, RSTART + 4, RLENGTH - 4)
}
END {
  before = median(cpu["period"]); after = median(cpu["tick"])
  change = before > 0 ? 100 * (after - before) / before : 0
  printf "office idle recording, 8 fps, Png: median CPU %.4f s per recorded second with the timer once per period, %.4f on every clock tick (%+.1f%%)\n", before, after, change
}' "$out/idle"
