#!/usr/bin/env bash
# Runs export_bench.exe under Wine (our exports, timed from the .vx file), which leaves the
# rebuilt pictures of each recording as raw RGB video, then times ffmpeg encoding those same
# pictures in the same run: H.264 with libx264 (-preset veryfast -crf 23), VP9 with libvpx-vp9
# at the real-time settings of our WebM export (speed 8, screen content, row threads, two tile
# columns) and GIF with palettegen/paletteuse (one palette per frame, no dithering). ffmpeg reads
# raw pictures, so it pays no decoding; ours reads and decodes the recording. Prints the median of
# three runs in seconds per recorded minute beside the size in MB per minute, and the ratio of
# our time to ffmpeg's for the same format. For MP4 it also prints the Y-PSNR of ours and of
# x264's against the raw pictures, both sampled at the recording's rate (8 per second), and the
# size ratio. With GLIMWELL_BASELINE set to another build folder, that build's glimwell.exe
# exports the same recordings to MP4 in the same run (time, size, Y-PSNR): ours before a change.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
work=${1:-/tmp/glimwell_export_bench}
mkdir -p "$work"
# Our lines are shown as they come and kept for the ratios.
ours=$(wine "$GLIMWELL_BUILD/win/export_bench.exe" "$(winepath -w "$work")" </dev/null | tr -d '\r' | tee /dev/stderr)
seconds() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); awk -v ns=$((e - s)) 'BEGIN { printf "%.2f", ns / 1e9 }'; }
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
# Y-PSNR of VIDEO against the raw pictures RAW, both as BT.601 studio-range 4:2:0.
y_psnr() {
  ffmpeg -hide_banner -nostats -i "$1" "${raw_input[@]}" -i "$2" \
    -lavfi "[0:v]fps=8,format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1
}
megabytes() { du -b "$1" | awk '{ printf "%.2f", $1 / 1e6 }'; }
# Our median for KIND and FORMAT from the program's lines.
our_time() { echo "$ours" | sed -n "s/^$1 -> $2: median \([0-9.]*\) s.*/\1/p"; }
raw_input=(-f rawvideo -pix_fmt rgb24 -video_size 1920x1080 -framerate 8)
raw=(-v error -y "${raw_input[@]}")
for kind in office video; do
  input="$work/$kind.rgb"
  ours_mp4="$work/$kind-ours.mp4"
  echo "$kind -> MP4 ours: $(megabytes "$ours_mp4") MB per minute, Y-PSNR $(y_psnr "$ours_mp4" "$input") dB"
  if [[ -n ${GLIMWELL_BASELINE:-} ]]; then
    base_mp4="$work/$kind-baseline.mp4"
    times=()
    for _ in 1 2 3; do
      times+=("$(seconds wine "$GLIMWELL_BASELINE/win/glimwell.exe" --export "$(winepath -w "$work/$kind.vx")" \
        "$(winepath -w "$base_mp4")")")
    done
    echo "$kind -> MP4 baseline build: median $(median "${times[@]}") s per recorded minute, $(megabytes "$base_mp4") MB per minute, Y-PSNR $(y_psnr "$base_mp4" "$input") dB"
    rm -f "$base_mp4"
  fi
  for format in mp4 webm gif; do
    case $format in
      mp4) label="MP4" peer="libx264 -preset veryfast -crf 23"
           args=(-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p) ;;
      webm) label="WebM small" peer="libvpx-vp9 real-time, speed 8, screen content"
            args=(-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -tune-content screen -row-mt 1 -tile-columns 2
                  -crf 32 -b:v 0 -pix_fmt yuv420p) ;;
      gif) label="GIF" peer="palettegen/paletteuse, one palette per frame, no dithering"
           args=(-vf "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none") ;;
    esac
    out="$work/$kind-ffmpeg.$format"
    times=()
    for _ in 1 2 3; do times+=("$(seconds ffmpeg "${raw[@]}" -i "$input" "${args[@]}" "$out")"); done
    t=$(median "${times[@]}")
    size=$(megabytes "$out")
    ourt=$(our_time "$kind" "$label")
    echo "$kind -> ffmpeg $format ($peer, from raw pictures, no decoding): median $t s per recorded minute, $size MB per minute; ours/ffmpeg $(awk -v a="$ourt" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
    if [[ $format == mp4 ]]; then
      echo "$kind -> MP4 ours/x264 size $(awk -v a="$(megabytes "$ours_mp4")" -v b="$size" 'BEGIN { printf "%.2f", a / b }'), x264 Y-PSNR $(y_psnr "$out" "$input") dB"
    fi
    rm -f "$out"
  done
  rm -f "$input"
done
rm -rf "$work"
