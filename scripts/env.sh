# Shared settings of the build, run and test scripts; sourced, not run.
# GLIMWELL_BUILD names the build root (default: build/ in the checkout), so that
# several checkouts or helpers can build side by side.
GLIMWELL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
GLIMWELL_BUILD=${GLIMWELL_BUILD:-$GLIMWELL_ROOT/build}
case "$GLIMWELL_BUILD" in /*) ;; *) GLIMWELL_BUILD=$GLIMWELL_ROOT/$GLIMWELL_BUILD ;; esac
export GLIMWELL_ROOT GLIMWELL_BUILD
export WINEPREFIX=$GLIMWELL_BUILD/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# Wine's X11 driver reads every grabbed screen rectangle into a fresh Xlib buffer. With glibc's
# default thresholds a buffer of several MB is mapped and unmapped again on each grab, and those
# page faults cost twenty times the copy itself. These thresholds keep buffers up to 16 MB (a
# whole 1920 x 1080 screen and more) in the heap, and at most 16 MB of free heap is kept back.
# Everything the scripts start gets them alike: Wine, Xvfb, a peer recorder in the benchmarks.
case "${GLIBC_TUNABLES:-}" in
  *glibc.malloc.mmap_threshold*) ;;
  *) export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.mmap_threshold=16777216:glibc.malloc.trim_threshold=16777216 ;;
esac
# Debian's interpreter with python3-pil and python3-numpy, whatever python3 comes first on PATH.
export GLIMWELL_PYTHON=/usr/bin/python3

# Starts Xvfb on the first free display from :90 and exports DISPLAY; sets XVFB_PID.
start_xvfb() {
  local n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=:$n
  for _ in $(seq 100); do
    [ -e /tmp/.X11-unix/X$n ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}

# A PulseAudio of our own, as a plain process: its own runtime folder, a null sink as the
# default playback device and that sink's monitor as the default capture device, so Wine plays
# into the sink and records from its monitor with no sound card. Sets PULSE_PID; stop_pulse ends it.
start_pulse() {
  local dir=$GLIMWELL_BUILD/pulse
  rm -rf "$dir"; mkdir -p "$dir"
  export PULSE_RUNTIME_PATH=$dir PULSE_SERVER=unix:$dir/native
  HOME=$dir pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=glimwell_sink rate=48000" >"$dir/log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink glimwell_sink && pactl set-default-source glimwell_sink.monitor
      return
    fi
    sleep 0.1
  done
  echo "PulseAudio did not start (see $dir/log)" >&2
  return 1
}

stop_pulse() {
  [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
  PULSE_PID=
}

# An English locale: code page 936 is never the system's, so the encoding rules are really exercised.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
