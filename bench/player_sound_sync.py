#!/usr/bin/python3
"""The player's picture and sound at 1x, measured with the sound rig (scripts/env.sh start_pulse:
Wine plays into a null sink). A recording written here flips the colour of its picture every
second and holds, as an old recording's "Music" WAV (8000 samples a second, 16 bits, mono), a
tone burst at each flip. glimwell.exe plays it; one ffmpeg process grabs the screen (x11grab,
50 fps) and the sink's monitor (pulse) on one clock, and each burst heard is paired with its flip
seen, from the start and after a seek (Right). Then M mutes all and the picture must play on.
Prints the offsets (heard minus seen: median and worst) and the player's CPU per second with
sound and muted, over three runs. Run by bench/player_sound.sh."""
import io
import os
import re
import subprocess
import sys
import tempfile
import time
import wave
import zlib
from pathlib import Path

import numpy
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from desktop import FRAMES_ENTRY, click, find_window, run, start_test, wait_for
from test_player_controls import CONTROL_SPOT, bmp_file
from test_player_loading import CONFIG_40, caption, deflated_frames, open_player, record, write_zip
from test_recording import keys
from test_recording_sound import burst_onsets

SECONDS = 24
PERIOD = 0.04
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255)]
MUSIC_RATE = 8000
BURST = 0.15
SPOT = (150, 200)       # a screen pixel inside the recorded square as the maximised player shows it


def make_recording(path):
    frames = []
    for i in range(int(SECONDS / PERIOD)):
        colour = COLOURS[int(i * PERIOD + 1e-9) % len(COLOURS)]
        frames.append(record(0, 0, bmp_file(Image.new("RGB", (320, 240), colour))))
    data, crc, size = deflated_frames(frames)
    t = numpy.arange(SECONDS * MUSIC_RATE) / MUSIC_RATE
    loud = (t % 1.0) < BURST
    loud[t < 1.0] = False
    samples = (numpy.sin(2 * numpy.pi * 1000 * t) * 0.5 * 32767 * loud).astype("<i2")
    music = io.BytesIO()
    with wave.open(music, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(MUSIC_RATE)
        w.writeframes(samples.tobytes())
    music = music.getvalue()
    write_zip(path, [(FRAMES_ENTRY, data, 8, crc, size),
                     (b"Config", CONFIG_40, 0, zlib.crc32(CONFIG_40), len(CONFIG_40)),
                     (b"Music", music, 0, zlib.crc32(music), len(music))])


def glimwell_pid():
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "comm").read_text().strip() == "glimwell.exe":
                return int(entry.name)
        except OSError:
            pass
    return None


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_per_second(pid, seconds):
    before, start = cpu_seconds(pid), time.time()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.time() - start)


def capture(path, seconds):
    """Screen and sound in one ffmpeg, started now; returns the process. Its log (beside `path`)
    gives each input's start on the wall clock: the output moves each input to start at zero on
    its own, so the difference of the two starts goes back in when the times are compared."""
    display = os.environ["DISPLAY"]
    log = open(str(path) + ".log", "w")
    return subprocess.Popen(["ffmpeg", "-nostdin", "-v", "info", "-y", "-thread_queue_size", "1024",
                             "-f", "x11grab", "-framerate", "50", "-video_size", "320x320", "-i", f"{display}+0,0",
                             "-thread_queue_size", "1024", "-f", "pulse", "-i", "glimwell_sink.monitor",
                             "-t", str(seconds), "-c:v", "ffv1", "-c:a", "pcm_s16le", str(path)], stderr=log)


def audio_after_video(path):
    """Seconds by which the sound input started after the screen input, from the capture's log."""
    starts = {}
    current = None
    for line in Path(str(path) + ".log").read_text(errors="replace").splitlines():
        found = re.match(r"Input #(\d+)", line)
        if found:
            current = int(found.group(1))
        found = re.search(r"start: ([\d.]+)", line)
        if found and current is not None and current not in starts:
            starts[current] = float(found.group(1))
    return starts[1] - starts[0]


def flips_seen(path):
    """Seconds (on the capture's clock) at which the spot's colour turns to the next of COLOURS (a
    seek's jump to another colour is no flip)."""
    times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pts_time",
                            "-of", "csv=p=0", str(path)], capture_output=True, check=True, text=True).stdout.split()
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", str(path), "-map", "0:v", "-fps_mode",
                          "passthrough", "-vf", f"crop=1:1:{SPOT[0]}:{SPOT[1]}", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-"], capture_output=True, check=True).stdout
    pixels = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(-1, 3)
    flips, last = [], None
    for at, pixel in zip(times, pixels):
        colour = next((i for i, c in enumerate(COLOURS) if max(abs(int(a) - b) for a, b in zip(pixel, c)) < 60), None)
        if colour is not None and last is not None and colour == (last + 1) % len(COLOURS):
            flips.append(float(at))
        if colour is not None:
            last = colour
    return flips


def bursts_heard(path):
    start = float(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                  "stream=start_time", "-of", "csv=p=0", str(path)], capture_output=True, check=True,
                                 text=True).stdout.strip())
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", str(path), "-map", "0:a", "-ac", "1", "-ar", "48000",
                          "-f", "f32le", "-"], capture_output=True, check=True).stdout
    return [start + onset for onset in burst_onsets(numpy.frombuffer(raw, dtype="<f4"))]


def offsets_ms(flips, onsets):
    """For each flip, the nearest onset's distance (heard minus seen) in ms, when within 800 ms."""
    result = []
    for flip in flips:
        nearest = min(onsets, key=lambda o: abs(o - flip), default=None)
        if nearest is not None and abs(nearest - flip) < 0.8:
            result.append((nearest - flip) * 1000)
    return result


def play_once(env, exe, path, media):
    """One run; returns (offsets in ms, CPU per second with sound, muted)."""
    program = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        open_player(path)
        grab = capture(media, 11)
        time.sleep(1.0)
        run("xdotool", "key", "space")
        wait_for(lambda: caption(), 10, "the first frame")
        pid = glimwell_pid()
        with_sound = cpu_per_second(pid, 4.0)
        run("xdotool", "key", "Right")   # 5 s on
        grab.wait(30)
        run("xdotool", "key", "m")
        muted = cpu_per_second(pid, 3.0)
        before = (caption() or (0, 0))[0]
        time.sleep(0.5)
        assert (caption() or (0, 0))[0] > before, "the picture stopped when the sound was muted"
        assert not find_window("信息："), "a message while the sound played"
    except BaseException:
        if os.environ.get("GLIMWELL_E2E_SHOTS"):
            subprocess.run(["import", "-window", "root", str(Path(os.environ["GLIMWELL_E2E_SHOTS"]) / "player-sound.png")])
        raise
    finally:
        subprocess.run(["wine", "taskkill", "/F", "/IM", "glimwell.exe"], env=env, capture_output=True)
        program.kill()
        time.sleep(1.0)
    shift = audio_after_video(media)
    flips, onsets = flips_seen(media), [o + shift for o in bursts_heard(media)]
    offsets = offsets_ms(flips, onsets)
    print(f"  flips seen {len(flips)}, bursts heard {len(onsets)}; heard - seen (ms): "
          + ", ".join(f"{o:+.0f}" for o in offsets) + f"; CPU {with_sound:.3f} s/s with sound, {muted:.3f} muted")
    assert len(offsets) >= 6, f"flips {flips}, onsets {onsets}"
    return offsets, with_sound, muted


def rig_offsets(media):
    """The rig's own offsets: a window flipped at the instant each of six bursts played straight
    into the sink is heard (the sound recording test's Sink and FlipWindow), measured the same way."""
    import test_recording_sound as rig
    rig.FLIP_WINDOW = (0, 0, 320, 320)
    sink, window = rig.Sink(), rig.FlipWindow()
    try:
        grab = capture(media, 9)
        time.sleep(1.0)
        rig.play_bursts(sink, window, 6)
        grab.wait(30)
    finally:
        window.close()
        sink.close()
    shift = audio_after_video(media)
    offsets = offsets_ms(flips_seen(media), [o + shift for o in bursts_heard(media)])
    print("  rig alone: heard - seen (ms): " + ", ".join(f"{o:+.0f}" for o in offsets))
    return offsets


def main():
    args, env, work, exe = start_test("player-sound")
    path = work / "sound.vx"
    make_recording(path)
    rig = numpy.median(rig_offsets(work / "rig.mkv"))
    offsets, sound, muted = [], [], []
    for i in range(3):
        o, s, m = play_once(env, exe, path, work / f"capture{i}.mkv")
        offsets += o
        sound.append(s)
        muted.append(m)
    worst = max(offsets, key=abs)
    print(f"1x: heard - seen median {numpy.median(offsets):+.0f} ms, worst {worst:+.0f} ms ({len(offsets)} bursts), "
          f"the rig's own {rig:+.0f} ms; player CPU per second median {numpy.median(sound):.3f} with sound, "
          f"{numpy.median(muted):.3f} muted")


if __name__ == "__main__":
    main()
