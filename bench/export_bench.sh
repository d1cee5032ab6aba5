#!/usr/bin/env bash
# Runs export_bench.exe under Wine, keeping its lossless WebM files, then times ffmpeg encoding
# the same pictures to VP9 (libvpx-vp9) with its own default settings (one run: they are slow)
# and with its real-time settings at our speed (three runs), and prints the medians in seconds
# per recorded minute beside the size in MB. The time ffmpeg needs to decode the lossless input
# alone is measured too and taken off.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
work=${1:-/tmp/glimwell_export_bench}
mkdir -p "$work"
wine "$GLIMWELL_BUILD/win/export_bench.exe" "$(winepath -w "$work")" </dev/null | tr -d '\r'
seconds() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); awk -v ns=$((e - s)) 'BEGIN { printf "%.2f", ns / 1e9 }'; }
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
report() {  # kind, label, decode seconds, encode seconds
  local size
  size=$(du -b "$work/$1-ffmpeg.webm" | awk '{ printf "%.2f", $1 / 1e6 }')
  echo "$1 -> ffmpeg libvpx-vp9 ($2): median $(awk -v e="$4" -v d="$3" 'BEGIN { printf "%.2f", e - d }') s per recorded minute (encode $4 s, of which decoding the input $3 s), $size MB per minute"
}
for kind in office video; do
  input="$work/$kind-lossless.webm"
  decode=(); realtime=()
  for _ in 1 2 3; do
    decode+=("$(seconds ffmpeg -v error -y -i "$input" -f null -)")
    realtime+=("$(seconds ffmpeg -v error -y -i "$input" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 \
                  -tune-content screen -row-mt 1 "$work/$kind-ffmpeg.webm")")
  done
  d=$(median "${decode[@]}")
  report "$kind" "real-time, speed 8, screen content" "$d" "$(median "${realtime[@]}")"
  report "$kind" "defaults" "$d" "$(seconds ffmpeg -v error -y -i "$input" -c:v libvpx-vp9 "$work/$kind-ffmpeg.webm")"
done
rm -rf "$work"
