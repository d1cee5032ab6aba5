#!/usr/bin/python3
"""End to end: the player's keys, seek bar and 1:1 view under Wine, as a user would use them.
Two screen-sized recordings (PNG and BMP records) are written here byte by byte; glimwell.exe
plays each: Space plays and pauses, End, Home and a click on the seek bar seek, Up doubles the
speed. At every stop, in "原始大小" (key 1), the canvas must equal, pixel for pixel, the picture
rebuilt independently (PIL) from the file's frames up to the frame the caption shows."""
import io
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import numpy
from PIL import Image, ImageDraw

from desktop import FRAME_DELIMITER, FRAMES_ENTRY, click, find_window, run, start_test, wait_for
from test_export import GbkName, REGION_TRAILER
from test_recording import MAIN_WINDOW, keys, rebuild

CONTROL_WINDOW = "控制窗口"
CAPTION_PATTERN = re.compile(r"播放窗口 当前帧:(\d+) 总帧数:(\d+)   Glimwellv1\.1")
# The frame period in the settings entry ("周期" = 100 ms) and no overlay.
CONFIG_100 = (b"[\xca\xd3\xc6\xb5\xc9\xe8\xd6\xc3]\r\n\xd6\xdc\xc6\xda=100\r\n"
              b"[\xd7\xd4\xc9\xe8\xd0\xc5\xcf\xa2]\r\nX=0\r\nY=0\r\n\xc4\xda\xc8\xdd=\r\n")
SCREEN = (1920, 1080)
FRAMES = 120  # twelve seconds at 10 fps
# Places in the control window at 96 DPI, relative to its top-left corner: a spot beside the
# buttons to click for the keyboard, and the seek bar's middle.
CONTROL_SPOT = (240, 40)
SEEK_BAR_MIDDLE = (125, 92)
# The screen area compared: left of and above the control window, which lies over the canvas.
COMPARED = (1400, 880)
SCROLL_BARS = 24


def bmp_file(picture):
    """A bottom-up 32-bit BMP as the recorder writes it: bfSize holds the pixel array's size."""
    width, height = picture.size
    rows = numpy.asarray(picture.convert("RGB"), dtype=numpy.uint8)[::-1]
    bgra = numpy.zeros((height, width, 4), dtype=numpy.uint8)
    bgra[:, :, 0], bgra[:, :, 1], bgra[:, :, 2] = rows[:, :, 2], rows[:, :, 1], rows[:, :, 0]
    size = width * height * 4
    header = (b"BM" + size.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") + (40).to_bytes(4, "little") +
              width.to_bytes(4, "little", signed=True) + height.to_bytes(4, "little", signed=True) +
              (1).to_bytes(2, "little") + (32).to_bytes(2, "little") + bytes(24))
    return header + bgra.tobytes()


def payload(picture, kind):
    if kind == "bmp":
        return bmp_file(picture)
    data = io.BytesIO()
    picture.save(data, "PNG")
    return data.getvalue()


def record(x, y, picture, kind):
    header = (b"\xff\xff" + x.to_bytes(2, "little", signed=True) + b"\xff\xff" +
              y.to_bytes(2, "little", signed=True) + b"\xff\xff")
    return header + payload(picture, kind) + REGION_TRAILER


def first_screen():
    """Fine detail everywhere, so that any scaling or shift shows."""
    rng = numpy.random.default_rng(7)
    noise = rng.integers(0, 256, (SCREEN[1], SCREEN[0], 3), dtype=numpy.uint8)
    picture = Image.fromarray(noise)
    draw = ImageDraw.Draw(picture)
    for y in range(0, SCREEN[1], 24):
        draw.text((10, y), "Glimwell player 1:1 " * 12, fill=(255, 255, 255))
    return picture


def make_recording(path, kind):
    frames = [record(0, 0, first_screen(), kind)]
    for i in range(1, FRAMES):
        block = Image.new("RGB", (120, 90), ((i * 37) % 256, (i * 91) % 256, (255 - i * 13) % 256))
        ImageDraw.Draw(block).text((8, 30), f"frame {i + 1}", fill=(0, 0, 0))
        frames.append(record((i * 97) % 1200, (i * 53) % 700, block, kind))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(GbkName(FRAMES_ENTRY), b"".join(f + FRAME_DELIMITER for f in frames))
        archive.writestr(GbkName(b"Config"), CONFIG_100)
    return frames


def screenshot():
    data = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
    return numpy.asarray(Image.open(io.BytesIO(data)).convert("RGB"))


def caption():
    window = find_window("播放窗口")
    if not window:
        return None
    match = CAPTION_PATTERN.fullmatch(run("xdotool", "getwindowname", window, check=False).stdout.strip())
    return (int(match.group(1)), int(match.group(2))) if match else None


def player_place():
    window = wait_for(lambda: find_window("播放窗口"), 10, "the player window")
    values = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", window).stdout.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def control_keys(*sequence):
    click(CONTROL_WINDOW, CONTROL_SPOT)
    keys(*sequence)


def steady_caption():
    """The caption once it has stopped changing (a seek has shown its picture)."""
    last = None
    for _ in range(40):
        now = caption()
        if now and now == last:
            return now
        last = now
        time.sleep(0.5)
    raise AssertionError(f"the caption keeps changing: {last}")


def canvas_matches(frames, what):
    """In "原始大小" the canvas shows the picture from its top-left corner: the screen, from the
    canvas's corner on, must equal the rebuilt picture at the caption's frame."""
    shown, count = steady_caption()
    expected = numpy.asarray(rebuild(frames[:shown], SCREEN))
    shot = screenshot()
    # The canvas's corner lies below the player's caption bar: found where the picture starts.
    for top in range(0, 80):
        for left in range(0, 12):
            if numpy.array_equal(shot[top:top + 40, left:left + 200], expected[0:40, 0:200]):
                # Within the player's window (it may show at its restored size), without the
                # scroll bars along the canvas's right and bottom edges.
                px, py, pw, ph = player_place()
                width = min(COMPARED[0], px + pw) - left - SCROLL_BARS
                height = min(COMPARED[1], py + ph) - top - SCROLL_BARS
                differ = int((shot[top:top + height, left:left + width] != expected[:height, :width]).any(axis=2).sum())
                print(f"{what}: frame {shown}/{count}, canvas at {left},{top}, {differ} pixels differ")
                if differ and os.environ.get("GLIMWELL_E2E_SHOTS"):
                    folder = Path(os.environ["GLIMWELL_E2E_SHOTS"])
                    Image.fromarray(shot).save(folder / "player-canvas.png")
                    Image.fromarray(expected).save(folder / "player-expected.png")
                assert differ == 0, f"{what}: the canvas differs from frame {shown} in {differ} pixels"
                return shown
    Image.fromarray(shot).save("/tmp/player-controls-mismatch.png")
    raise AssertionError(f"{what}: the canvas's corner does not show frame {shown}'s picture")


def play_one(env, exe, work, path, frames, kind):
    program = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
        time.sleep(2.0)
        click(MAIN_WINDOW, (300, 10))
        click(MAIN_WINDOW, (550, 70))
        keys("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
        run("xdotool", "type", "--delay", "60", "Z:" + str(path).replace("/", "\\"))
        keys("Return")
        wait_for(lambda: find_window(CONTROL_WINDOW), 30, "the control window")
        time.sleep(1.0)

        control_keys("1", "space")  # 1:1, then play
        wait_for(lambda: (caption() or (0, 0))[0] >= 15, 20, "playback")
        control_keys("space")
        paused = canvas_matches(frames, f"{kind} paused with Space")
        time.sleep(1.0)
        assert steady_caption()[0] == paused, "the frames went on after Space"

        control_keys("End")
        assert canvas_matches(frames, f"{kind} End") == FRAMES
        control_keys("Home")
        assert canvas_matches(frames, f"{kind} Home") == 1
        control_keys("Right")  # five seconds on
        assert canvas_matches(frames, f"{kind} Right") == 51
        click(CONTROL_WINDOW, SEEK_BAR_MIDDLE)
        middle = canvas_matches(frames, f"{kind} seek bar")
        assert 30 < middle < 90, f"a click on the bar's middle went to frame {middle}"

        # Speed: frames per second of playback at 1x and, after Up, at 2x, from the first frame.
        control_keys("Home")
        steady_caption()
        rates = []
        for key in (None, "Up"):
            if key:
                control_keys(key)
            start = steady_caption()[0]
            control_keys("space")
            begin = time.time()
            time.sleep(2.0)
            control_keys("space")
            rates.append((steady_caption()[0] - start) / (time.time() - begin))
        print(f"{kind}: {rates[0]:.1f} frames/s at 1x, {rates[1]:.1f} at 2x")
        assert 1.5 < rates[1] / rates[0] < 2.6, f"Up did not double the speed: {rates}"
        canvas_matches(frames, f"{kind} after playing at 2x")
    except BaseException:
        if os.environ.get("GLIMWELL_E2E_SHOTS"):
            Image.fromarray(screenshot()).save(Path(os.environ["GLIMWELL_E2E_SHOTS"]) / f"player-{kind}-failure.png")
        raise
    finally:
        subprocess.run(["wine", "taskkill", "/F", "/IM", "glimwell.exe"], env=env, capture_output=True)
        program.kill()
        time.sleep(1.0)


def main():
    args, env, work, exe = start_test("player-controls")
    try:
        for kind in ("png", "bmp"):
            path = work / f"{kind}.vx"
            frames = make_recording(path, kind)
            play_one(env, exe, work, path, frames, kind)
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
