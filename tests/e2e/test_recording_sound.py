#!/usr/bin/python3
"""End to end with the sound rig (scripts/env.sh start_pulse: a PulseAudio of the tests' own whose
null sink is the default playback device and whose monitor is the default capture device).

1. Through the menus, "录制声音" ticked at 8 frames per second: the test plays tone bursts into the
   sink and flips a window's colour at the instant each burst is heard. The .vx holds the
   microphone's track, decoded here by FFmpeg (not by our reader), and each burst begins within
   one frame period of the frame in which the window's colour flips.
2. "录制电脑声音" ticked as well: Wine cannot capture loopback, so the start says which device
   could not be opened and why, and the recording goes on with the picture and the microphone.
   The recorder is killed; the next start recovers the recording with its microphone track."""
import ctypes
import io
import shutil
import subprocess
import sys
import time
import zipfile

import numpy
from PIL import Image

from desktop import start_test, FRAME_DELIMITER, FRAMES_ENTRY, click, find_window, wait_for
from test_recording import MAIN_WINDOW, keys, split_records
from test_recovery import answer, focus

RECORD_SOUND_BOX = (241, 213)   # "录制声音" in "录制选项" on "基本设置"
BASIC_TAB = (42, 261)           # the tabs at the bottom of the inner tab control
SOUND_TAB = (98, 261)
SYSTEM_SOUND_BOX = (337, 171)   # "录制电脑声音" on "声音设置"
FRAME_RATE = 8                  # the default
PERIOD = 1.0 / FRAME_RATE
RATE = 48000
FLIP_WINDOW = (1500, 100, 320, 240)  # x, y, width, height: clear of the main window
COLOURS = ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#ff00ff", "#00ffff"]
MICROPHONE_ENTRY = "Microphone.opus"
SYSTEM_SOUND_ENTRY = "SystemSound.opus"


class Sink:
    """A playback stream into the rig's default sink with a short buffer, so that the instant a
    written sample is heard is known to a few milliseconds (libpulse-simple through ctypes)."""

    class SampleFormat(ctypes.Structure):  # PulseAudio's sample format
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class BufferAttr(ctypes.Structure):
        _fields_ = [(name, ctypes.c_uint32) for name in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    def __init__(self):
        self.lib = ctypes.CDLL("libpulse-simple.so.0")
        self.lib.pa_simple_new.restype = ctypes.c_void_p
        self.lib.pa_simple_get_latency.restype = ctypes.c_uint64
        self.lib.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        self.lib.pa_simple_write.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                             ctypes.POINTER(ctypes.c_int)]
        self.lib.pa_simple_free.argtypes = [ctypes.c_void_p]
        sample_format = self.SampleFormat(5, RATE, 1)  # PA_SAMPLE_FLOAT32LE, mono
        buffered = RATE * 4 * 20 // 1000   # 20 ms
        attr = self.BufferAttr(0xFFFFFFFF, buffered, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        error = ctypes.c_int(0)
        self.stream = self.lib.pa_simple_new(None, b"glimwell-test", 1, None, b"bursts", ctypes.byref(sample_format),
                                             None, ctypes.byref(attr), ctypes.byref(error))
        assert self.stream, f"no playback stream into the rig (PulseAudio error {error.value}): run under scripts/test"

    def write(self, samples):
        """Writes float samples; returns the instant (time.time()) at which the last one is heard."""
        data = samples.astype("<f4").tobytes()
        error = ctypes.c_int(0)
        assert self.lib.pa_simple_write(self.stream, data, len(data), ctypes.byref(error)) == 0, error.value
        latency = self.lib.pa_simple_get_latency(self.stream, ctypes.byref(error))
        return time.time() + latency / 1e6

    def close(self):
        self.lib.pa_simple_free(self.stream)


class FlipWindow:
    """A plain X window (Xlib through ctypes) whose colour the test sets; with no window manager
    it stands where it is put."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                               ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                               ctypes.c_ulong]
        for name, extra in (("XMapRaised", []), ("XClearWindow", []), ("XDestroyWindow", []),
                            ("XSetWindowBackground", [ctypes.c_ulong])):
            getattr(self.x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong] + extra
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "no X display"
        x, y, width, height = FLIP_WINDOW
        self.window = self.x.XCreateSimpleWindow(self.display, self.x.XDefaultRootWindow(self.display), x, y,
                                                 width, height, 0, 0, 0)
        self.x.XMapRaised(self.display, self.window)
        self.x.XSync(self.display, 0)
        time.sleep(0.5)

    def set(self, colour):
        """Paints the window in `colour` ("#rrggbb", a 24-bit TrueColor screen) at once."""
        self.x.XSetWindowBackground(self.display, self.window, int(colour[1:], 16))
        self.x.XClearWindow(self.display, self.window)
        self.x.XSync(self.display, 0)

    def close(self):
        self.x.XDestroyWindow(self.display, self.window)
        self.x.XCloseDisplay(self.display)


def play_bursts(sink, window, count, first=1.0, every=1.0, length=0.2):
    """Plays `count` bursts of a 1 kHz tone, the first `first` seconds from now, and sets the
    window's colour to COLOURS[i] at the instant burst i is heard. Returns those instants."""
    total = int((first + every * count) * RATE)
    chunk = RATE * 5 // 1000
    onsets = [int((first + every * i) * RATE) for i in range(count)]
    flips, due = [], []
    written = 0
    while written < total:
        n = numpy.arange(written, written + chunk)
        samples = numpy.zeros(chunk)
        for onset in onsets:
            inside = (n >= onset) & (n < onset + int(length * RATE))
            samples[inside] = 0.5 * numpy.sin(2 * numpy.pi * 1000 * (n[inside] - onset) / RATE)
        heard_end = sink.write(samples)
        written += chunk
        for i, onset in enumerate(onsets):
            if written - chunk <= onset < written:
                due.append((heard_end - (written - onset) / RATE, i))
        while due and time.time() >= due[0][0] - 0.001:
            _, i = due.pop(0)
            window.set(COLOURS[i])
            flips.append(time.time())
    while due:
        at, i = due.pop(0)
        time.sleep(max(0.0, at - time.time()))
        window.set(COLOURS[i])
        flips.append(time.time())
    return flips


def entries(path):
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None, "a bad entry"
        result = {}
        for info in archive.infolist():
            name = info.filename.encode("cp437") if not info.flag_bits & 0x800 else info.filename.encode()
            result[name] = archive.read(info)
    return result


def decode_track(data, work):
    """The track's samples after its pre-skip, decoded by FFmpeg, mono at 48 kHz."""
    path = work / "track.opus"
    path.write_bytes(data)
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", str(path), "-f", "f32le", "-ac", "1", "-ar",
                          str(RATE), "-"], capture_output=True, check=True).stdout
    return numpy.frombuffer(out, dtype="<f4")


def burst_onsets(samples):
    """Seconds at which loud stretches begin after at least 300 ms of quiet, to a millisecond."""
    block = RATE // 1000
    blocks = len(samples) // block
    loud = numpy.abs(samples[:blocks * block]).reshape(blocks, block).max(axis=1) > 0.1
    onsets, quiet = [], 300
    for i, is_loud in enumerate(loud):
        if is_loud and quiet >= 300:
            onsets.append(i / 1000)
        quiet = 0 if is_loud else quiet + 1
    return onsets


def flip_frames(frames, count):
    """The index of the first frame that shows the window in COLOURS[i], for each burst i."""
    x, y, width, height = FLIP_WINDOW
    spot = (x + width // 2, y + height // 2)
    wanted = [tuple(int(c[k:k + 2], 16) for k in (1, 3, 5)) for c in COLOURS[:count]]
    found = [None] * count
    colour = None
    for index, frame in enumerate(frames):
        for rx, ry, payload in split_records(frame):
            picture = Image.open(io.BytesIO(payload)).convert("RGB")
            px, py = spot[0] - rx, spot[1] - ry
            if 0 <= px < picture.width and 0 <= py < picture.height:
                colour = picture.getpixel((px, py))
        for i, rgb in enumerate(wanted):
            if found[i] is None and colour and max(abs(a - b) for a, b in zip(colour, rgb)) < 40:
                found[i] = index
    return found


class Program:
    def __init__(self, exe, env):
        self.process = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait_main_window(self):
        wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
        time.sleep(2.0)  # the creation handler's pause and first snapshot

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)


def main():
    args, env, work, exe = start_test("recording-sound")
    save = work / "SaveFiles"
    program, sink, window = None, None, None
    try:
        sink = Sink()
        window = FlipWindow()
        program = Program(exe, env)
        program.wait_main_window()

        # 1. Bursts and colour flips at the same instants, recorded with the microphone.
        focus()
        click(MAIN_WINDOW, RECORD_SOUND_BOX)
        keys("alt+c", "p")
        time.sleep(1.0)
        count = 5
        play_bursts(sink, window, count)
        time.sleep(1.0)
        focus()
        keys("alt+c", "s")
        answer("生成完毕", "Return")
        first = entries(save / "录像1.vx")
        config = first[b"Config"].decode("gbk")
        assert "来源=麦克风" in config and "电脑声音" not in config, config
        assert SYSTEM_SOUND_ENTRY.encode() not in first, list(first)
        frames = first[FRAMES_ENTRY].split(FRAME_DELIMITER)[:-1]
        samples = decode_track(first[MICROPHONE_ENTRY.encode()], work)
        print(f"{len(frames)} frames, {len(samples) / RATE:.3f} s of sound")
        # The track ends with the picture.
        assert abs(len(samples) / RATE - len(frames) * PERIOD) <= PERIOD, (len(samples), len(frames))
        onsets = burst_onsets(samples)
        shown = flip_frames(frames, count)
        print("burst onsets (s):", [f"{t:.3f}" for t in onsets])
        print("frames showing the flips (s):", [f"{k * PERIOD:.3f}" if k is not None else None for k in shown])
        assert len(onsets) == count, f"{len(onsets)} bursts heard, {count} played"
        assert None not in shown, f"flips seen in frames {shown}"
        offsets = [onset - k * PERIOD for onset, k in zip(onsets, shown)]
        print("burst onset less the frame's time (ms):", [f"{1000 * d:+.0f}" for d in offsets])
        assert all(abs(d) <= PERIOD for d in offsets), "a burst is more than a frame period from its picture"

        # 2. With the computer's sound as well, which Wine cannot capture: told, and the
        # recording goes on; killed, and the next start recovers it with its sound.
        window.set("#000000")
        focus()
        for place in (SOUND_TAB, SYSTEM_SOUND_BOX, BASIC_TAB):
            click(MAIN_WINDOW, place)
        keys("alt+c", "p")
        answer("无法录制声音", "Return")
        temp = work / "TempFiles" / "录像2Temp"
        wait_for((temp / MICROPHONE_ENTRY).exists, 10, "the microphone's track in the recording's folder")
        assert not (temp / SYSTEM_SOUND_ENTRY).exists(), "a source that could not be opened leaves no track"
        play_bursts(sink, window, 3)
        time.sleep(1.5)  # a page closes every second of sound
        on_disk = (temp / MICROPHONE_ENTRY).stat().st_size
        program.kill()
        program = Program(exe, env)
        answer("恢复录制", "Return")
        answer("生成完毕", "Return")
        second = entries(save / "录像2.vx")
        assert "来源=麦克风" in second[b"Config"].decode("gbk") and SYSTEM_SOUND_ENTRY.encode() not in second
        assert len(second[MICROPHONE_ENTRY.encode()]) >= on_disk
        onsets = burst_onsets(decode_track(second[MICROPHONE_ENTRY.encode()], work))
        print(f"recovered track: {on_disk} bytes on disk at the kill, bursts at {onsets}")
        assert len(onsets) == 3, f"{len(onsets)} bursts in the recovered track, 3 played"
        print("ok")
        return 0
    finally:
        if program:
            program.kill()
        if window:
            window.close()
        if sink:
            sink.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
