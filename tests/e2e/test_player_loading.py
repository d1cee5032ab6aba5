#!/usr/bin/python3
"""End to end: the player opens recordings on a worker, as a user meets it under Wine.
A long recording (a deflated frames entry of some hundred MB, written here frame by frame) shows
its first frame within a second of Space ("播放") while its frames are still being counted, and
the caption's total reaches the recording's own count. A recording whose frames entry is cut
off plays its complete frames, then tells, once, that the rest is damaged."""
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

from desktop import FRAME_DELIMITER, FRAMES_ENTRY, click, find_window, run, start_test, wait_for
from test_export import REGION_TRAILER
from test_player_controls import CAPTION_PATTERN, CONTROL_SPOT, CONTROL_WINDOW, bmp_file
from test_recording import MAIN_WINDOW, keys

from PIL import Image

MESSAGE = "信息："
# Frame period 40 ms (25 fps), no overlay.
CONFIG_40 = (b"[\xca\xd3\xc6\xb5\xc9\xe8\xd6\xc3]\r\n\xd6\xdc\xc6\xda=40\r\n"
             b"[\xd7\xd4\xc9\xe8\xd0\xc5\xcf\xa2]\r\nX=0\r\nY=0\r\n\xc4\xda\xc8\xdd=\r\n")
LONG_FRAMES = 1500      # a minute at 25 fps of a 512 x 360 video area in BMP: about 1.1 GB inflated
DAMAGED_FRAMES = 120


def record(x, y, payload):
    return (b"\xff\xff" + x.to_bytes(2, "little", signed=True) + b"\xff\xff" + y.to_bytes(2, "little", signed=True) +
            b"\xff\xff" + payload + REGION_TRAILER)


def video_frame(i):
    """A 512 x 360 BMP record that changes every frame but deflates well."""
    band = bytes(((x + i * 3) & 0xFF) for x in range(512))
    picture = Image.frombytes("L", (512, 1), band).resize((512, 360)).convert("RGB")
    return record(200, 150, bmp_file(picture))


def write_zip(path, entries):
    """A ZIP written by hand: (name, stored bytes, method, crc, size) per entry, so that an entry's
    data may be cut short of what its headers claim. ZIP64 extra fields for sizes past 4 GiB are
    not needed here."""
    with open(path, "wb") as out:
        central = b""
        for name, data, method, crc, size in entries:
            offset = out.tell()
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc, len(data), size, len(name), 0))
            out.write(name)
            out.write(data)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x21, crc, len(data), size,
                                   len(name), 0, 0, 0, 0, 0, offset) + name
        start = out.tell()
        out.write(central)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), start, 0))


def deflated_frames(frames, cut=None):
    """The frames entry deflated as one stream, with its CRC and size; `cut` keeps only that
    share of the compressed bytes."""
    compressor = zlib.compressobj(1, zlib.DEFLATED, -15)
    pieces, crc, size = [], 0, 0
    for frame in frames:
        for part in (frame, FRAME_DELIMITER):
            pieces.append(compressor.compress(part))
            crc = zlib.crc32(part, crc)
            size += len(part)
    pieces.append(compressor.flush())
    data = b"".join(pieces)
    if cut:
        data = data[:int(len(data) * cut)]
    return data, crc, size


def make_recording(path, frames, cut=None):
    data, crc, size = deflated_frames(frames, cut)
    assert size < 1 << 32
    write_zip(path, [(FRAMES_ENTRY, data, 8, crc, size), (b"Config", CONFIG_40, 0, zlib.crc32(CONFIG_40), len(CONFIG_40))])


def caption():
    window = find_window("播放窗口")
    if not window:
        return None
    match = CAPTION_PATTERN.fullmatch(run("xdotool", "getwindowname", window, check=False).stdout.strip())
    return (int(match.group(1)), int(match.group(2))) if match else None


def open_player(path):
    wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
    time.sleep(2.0)
    click(MAIN_WINDOW, (300, 10))
    click(MAIN_WINDOW, (550, 70))
    keys("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
    run("xdotool", "type", "--delay", "30", "Z:" + str(path).replace("/", "\\"))
    keys("Return")
    wait_for(lambda: find_window(CONTROL_WINDOW), 30, "the control window")
    time.sleep(1.0)
    click(CONTROL_WINDOW, CONTROL_SPOT)


def with_program(env, exe, work, what, body):
    program = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        body()
    except BaseException:
        if os.environ.get("GLIMWELL_E2E_SHOTS"):
            shot = Path(os.environ["GLIMWELL_E2E_SHOTS"]) / f"player-loading-{what}-failure.png"
            subprocess.run(["import", "-window", "root", str(shot)], check=False)
        raise
    finally:
        subprocess.run(["wine", "taskkill", "/F", "/IM", "glimwell.exe"], env=env, capture_output=True)
        program.kill()
        time.sleep(1.0)


def long_recording(path):
    def body():
        open_player(path)
        begin = time.time()
        run("xdotool", "key", "space")
        first = wait_for(lambda: caption(), 10, "the first frame")
        waited = time.time() - begin
        print(f"long recording: first frame {first[0]}/{first[1]} after {waited:.2f} s")
        assert waited < 1.0, f"the first frame came after {waited:.2f} s"
        # The total grows with the count and ends at the recording's own.
        wait_for(lambda: (caption() or (0, 0))[1] == LONG_FRAMES, 120, "the whole count in the caption")
        assert not find_window(MESSAGE), "a message for a whole recording"
    return body


def damaged_recording(path):
    def body():
        open_player(path)
        run("xdotool", "key", "space")
        wait_for(lambda: caption(), 10, "the first frame")
        wait_for(lambda: find_window(MESSAGE), 60, "the damage message")
        shown, total = caption()
        print(f"damaged recording: {total} of {DAMAGED_FRAMES} frames played, then the message")
        assert 0 < total < DAMAGED_FRAMES, f"total {total}"
        assert shown == total, f"the message came at frame {shown} of {total}"
        keys("Return")
        wait_for(lambda: not find_window(MESSAGE), 10, "the message to close")
        # Playing it again does not tell it again.
        click(CONTROL_WINDOW, CONTROL_SPOT)
        run("xdotool", "key", "space")
        time.sleep(DAMAGED_FRAMES * 0.04 + 2.0)
        assert not find_window(MESSAGE), "the damage was told twice"
    return body


def main():
    args, env, work, exe = start_test("player-loading")
    try:
        damaged = work / "damaged.vx"
        make_recording(damaged, [video_frame(i) for i in range(DAMAGED_FRAMES)], cut=0.6)
        with_program(env, exe, work, "damaged", damaged_recording(damaged))

        long = work / "long.vx"
        make_recording(long, (video_frame(i) for i in range(LONG_FRAMES)))
        print(f"long recording: {long.stat().st_size >> 20} MB on disk")
        with_program(env, exe, work, "long", long_recording(long))
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
