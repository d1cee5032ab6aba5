#!/usr/bin/python3
"""End to end: glimwell.exe under Wine exports a recording to MP4, WebM and GIF from the command
line and through "导出..." on the playback page, as a user would; ffprobe and ffmpeg read the
files: codec, frame count and duration match the recording, lossless WebM decodes to exactly the
pictures the recording rebuilds to, MP4 decodes close to them, the dialog saves MP4 when the user
gives a bare name, a failed export exits non-zero with a message and leaves no file, and a
cancelled export leaves no file either. A recording whose frames entry is larger than 2 GiB
exports to a WebM of its full duration, with no more memory than a few frames of the same
screens need."""
import argparse
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

from PIL import Image, ImageDraw

from desktop import FRAME_DELIMITER, FRAMES_ENTRY, click, find_window, run, wait_for

REGION_TRAILER = bytes([0x02, 0x04, 0x05, 0x04, 0x05, 0x08, 0x08, 0x06, 0x09, 0x00, 0x00])
CONFIG_125 = (b"[\xca\xd3\xc6\xb5\xc9\xe8\xd6\xc3]\r\n\xd6\xdc\xc6\xda=125\r\n"
              b"[\xd7\xd4\xc9\xe8\xd0\xc5\xcf\xa2]\r\nX=0\r\nY=0\r\n\xc4\xda\xc8\xdd=\r\n")
MAIN_WINDOW = "Glimwell V1.1"
EXPORT_WINDOW = "正在导出..."
SAVE_DIALOG = "导出录像"
MESSAGE = "信息："
# Places at 96 DPI, relative to the top-left corner of their window.
CAPTION = (300, 10)
FOCUS_SPOT = (550, 70)      # the empty strip beside the tabs
PLAYBACK_TAB = (125, 56)    # the tab "  播放设置  "
PLAY_FILE_BOX = (350, 108)  # "编辑框_播放位置"
EXPORT_BUTTON = (530, 196)  # "按钮_导出", beside "开始播放"
CANCEL_BUTTON = (340, 100)  # "按钮_取消导出" of the export window


class GbkName(zipfile.ZipInfo):
    """An entry whose name is stored as the given bytes with the UTF-8 flag clear, as the
    recorder stores its GBK names."""
    def __init__(self, raw, *args, **kwargs):
        super().__init__(raw.decode("cp437"), *args, **kwargs)
        self.raw = raw

    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits


def record(x, y, picture):
    data = io.BytesIO()
    picture.save(data, "PNG")
    header = b"\xff\xff" + x.to_bytes(2, "little", signed=True) + b"\xff\xff" + y.to_bytes(2, "little", signed=True) + b"\xff\xff"
    return header + data.getvalue() + REGION_TRAILER


def make_recording(path, size, count, keep=True):
    """A recording of a window that moves over a desktop, and (with `keep`) the screens it
    rebuilds to."""
    width, height = size
    screens, frames, last = [], [], None
    for n in range(count):
        screen = Image.new("RGB", size, (58, 110, 165))
        draw = ImageDraw.Draw(screen)
        left = 10 + (n * 7) % (width - 90)
        draw.rectangle([left, 20, left + 80, 70], fill=(250, 250, 250))
        draw.rectangle([left, 20, left + 80, 28], fill=(200, 220, 250))
        for line in range(4):
            draw.line([left + 4, 34 + line * 8, left + 60 - line * 9, 34 + line * 8], fill=(30, 30, 30))
        if n == 0:
            frame = record(0, 0, screen)
        elif n % 5 == 4:
            frame = b""  # a tick in which nothing changed
            screen = last
        else:
            frame = record(0, 20, screen.crop((0, 20, width, 72)))
        if keep:
            screens.append(screen)
        last = screen
        frames.append(frame)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(GbkName(FRAMES_ENTRY), b"".join(f + FRAME_DELIMITER for f in frames))
        archive.writestr(GbkName(b"Config"), CONFIG_125)
    return screens



def make_long_recording(path, frames):
    """A recording whose frames entry is stored (not deflated) and larger than 2 GiB: whole
    1920 x 1080 screens as 32-bit BMP records, two pictures in turn, one frame a second. It is
    written entry by entry, never held in memory."""
    width, height = 1920, 1080
    pixels = width * height * 4
    header = (b"BM" + pixels.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") + (40).to_bytes(4, "little")
              + width.to_bytes(4, "little") + height.to_bytes(4, "little") + (1).to_bytes(2, "little")
              + (32).to_bytes(2, "little") + bytes(24))
    screens = [bytes([40, 80, 160, 0]) * (width * height), bytes([230, 230, 230, 0]) * (width * height)]
    records = [b"\xff\xff\x00\x00\xff\xff\x00\x00\xff\xff" + header + screen + REGION_TRAILER + FRAME_DELIMITER
               for screen in screens]
    entry = GbkName(FRAMES_ENTRY)
    entry.compress_type = zipfile.ZIP_STORED
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        with archive.open(entry, "w", force_zip64=True) as out:
            for n in range(frames):
                out.write(records[n % 2])
        archive.writestr(GbkName(b"Config"), CONFIG_125.replace(b"=125", b"=1000"))
    return sum(len(records[n % 2]) for n in range(frames))


def type_text(text):
    run("xdotool", "type", "--delay", "30", text)
    time.sleep(0.3)


def windows_path(path, env):
    return subprocess.run(["winepath", "-w", str(path)], env=env, capture_output=True, text=True,
                          check=True).stdout.strip()


def export_through_window(source, target, env):
    """Types the recording's path on the playback page, presses "导出..." and saves as `target`."""
    click(MAIN_WINDOW, CAPTION)
    click(MAIN_WINDOW, FOCUS_SPOT)
    click(MAIN_WINDOW, PLAYBACK_TAB)
    for _ in range(2):  # the first click may only activate the window
        click(MAIN_WINDOW, PLAY_FILE_BOX)
        run("xdotool", "key", "End", "shift+Home", "BackSpace")
    type_text(windows_path(source, env))
    click(MAIN_WINDOW, EXPORT_BUTTON)
    wait_for(lambda: find_window(SAVE_DIALOG), 30, "the save dialog")
    time.sleep(1.0)
    type_text(windows_path(target, env))
    run("xdotool", "key", "Return")


def probe(path, entries):
    result = run("ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", entries,
                 "-of", "default=nw=1:nk=1", str(path))
    return result.stdout.split()


def decode_rgb(path, size, count=None):
    """The pictures a player shows at each of `count` frame times of the recording (125 ms); all
    coded pictures as they are without `count`. A WebM block carries no duration, so ffmpeg's
    sampling stops where the last block starts: its picture, held to the end, fills the rest."""
    def decode(*timing):
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), *timing, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True).stdout
        frame_bytes = size[0] * size[1] * 3
        return [raw[i:i + frame_bytes] for i in range(0, len(raw), frame_bytes)]

    if count is None:
        return decode("-fps_mode", "passthrough")
    shown = decode("-vf", "fps=8")
    if len(shown) < count and str(path).endswith(".webm"):
        shown += decode("-fps_mode", "passthrough")[-1:] * (count - len(shown))
    return shown


def psnr(a, b):
    total = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 99.0 if total == 0 else 10 * math.log10(255 * 255 * len(a) / total)


def check_export(path, count, coded, size, codec):
    """`count` frames of 125 ms, of which `coded` changed the picture: only those are in the file."""
    name, width, height, frames = probe(path, "stream=codec_name,width,height,nb_read_frames")
    assert (name, int(width), int(height), int(frames)) == (codec, size[0], size[1], coded), (name, width, height, frames)
    duration = float(probe(path, "format=duration")[0])
    assert abs(duration - count * 0.125) < 0.011, duration


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--build-root", required=True)
    parser.add_argument("--source")
    args = parser.parse_args()
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(Path(args.build_root) / "wineprefix"))
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")

    work = Path(tempfile.mkdtemp(prefix="e2e-export-", dir=args.build_root))
    exe = work / "glimwell.exe"
    shutil.copy(args.exe, exe)
    program = None
    try:
        size, count = (160, 96), 12
        source = work / "录像 1.vx"
        screens = make_recording(source, size, count)
        coded = sum(1 for n, screen in enumerate(screens) if n == 0 or screen is not screens[n - 1])
        original = source.read_bytes()

        def export(*arguments):
            return subprocess.run(["wine", str(exe), "--export", *arguments], env=env, capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=300)

        # The command line: each format, then lossless WebM against the rebuilt screens and MP4
        # near them.
        for name, extra, codec in (("video.mp4", [], "h264"), ("small.webm", [], "vp9"),
                                   ("lossless.webm", ["--lossless"], "vp9"), ("anim.gif", [], "gif")):
            target = work / name
            result = export(str(source), str(target), *extra)
            assert result.returncode == 0, (name, result.returncode, result.stderr.decode("utf-8", "replace"))
            check_export(target, count, coded, size, codec)
        decoded = decode_rgb(work / "lossless.webm", size, count)
        assert decoded == [s.tobytes() for s in screens], "lossless WebM differs from the rebuilt screens"
        for n, (shown, screen) in enumerate(zip(decode_rgb(work / "video.mp4", size, count), screens, strict=True)):
            assert psnr(shown, screen.tobytes()) > 30, ("MP4 frame", n)
        refused = export(str(source), str(work / "lossless.mp4"), "--lossless")
        assert refused.returncode == 2 and "--lossless 只适用于 WebM".encode() in refused.stderr, \
            (refused.returncode, refused.stderr)
        assert not (work / "lossless.mp4").exists()
        assert source.read_bytes() == original, "the recording changed"

        # Failures: exit code, a message on standard error, no file left.
        missing = export(str(work / "none.vx"), str(work / "none.gif"))
        assert missing.returncode == 1 and missing.stderr.strip(), (missing.returncode, missing.stderr)
        assert not (work / "none.gif").exists()
        usage = export(str(source))
        assert usage.returncode == 2 and "--export".encode() in usage.stderr, (usage.returncode, usage.stderr)
        print("command line ok")

        # A frames entry past 2 GiB: every frame is exported, and the process needs no more
        # memory than for four frames of the same screens, because the entry is read as a
        # stream. The peak resident size of the process stands for its peak working set.
        def export_peak_mb(source, target):
            child = subprocess.Popen(["wine", str(exe), "--export", str(source), str(target)], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            stderr_text = child.stderr.read()
            _, status, usage = os.wait4(child.pid, 0)
            code = os.waitstatus_to_exitcode(status)
            assert code == 0, (source.name, code, stderr_text.decode("utf-8", "replace"))
            return usage.ru_maxrss / 1024

        short_source, long_source = work / "short.vx", work / "long.vx"
        long_frames = 260
        make_long_recording(short_source, 4)
        assert make_long_recording(long_source, long_frames) > 2 ** 31
        short_peak = export_peak_mb(short_source, work / "short.webm")
        long_target = work / "long.webm"
        long_peak = export_peak_mb(long_source, long_target)
        name, frames_read = probe(long_target, "stream=codec_name,nb_read_frames")
        assert (name, int(frames_read)) == ("vp9", long_frames), (name, frames_read)
        duration = float(probe(long_target, "format=duration")[0])
        assert abs(duration - long_frames) < 0.011, duration
        assert long_peak < short_peak + 16, (long_peak, short_peak)
        print(f"long recording ok: {long_source.stat().st_size / 2 ** 30:.2f} GiB, peak {long_peak:.0f} MB "
              f"(4 frames: {short_peak:.0f} MB)")
        long_source.unlink()

        # "导出..." on the playback page: the message names the size; the file plays.
        program = subprocess.Popen(["wine", str(exe)], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
        time.sleep(2.0)
        small = work / "ui.vx"
        shutil.copy(source, small)
        # A bare name: MP4 is the dialog's first filter and its default extension.
        export_through_window(small, work / "ui", env)
        target = work / "ui.mp4"
        wait_for(lambda: find_window(MESSAGE), 120, "the export's message")
        check_export(target, count, coded, size, "h264")
        time.sleep(0.5)
        run("xdotool", "key", "Return")
        wait_for(lambda: not find_window(MESSAGE), 10, "the message to close")
        print("export window ok")

        # Cancelled while it runs: no file, no message.
        big = work / "big.vx"
        make_recording(big, (1280, 720), 1200, keep=False)
        target = work / "cancelled.webm"
        export_through_window(big, target, env)
        wait_for(lambda: find_window(EXPORT_WINDOW), 60, "the export window")
        time.sleep(1.0)
        click(EXPORT_WINDOW, CANCEL_BUTTON)
        wait_for(lambda: not find_window(EXPORT_WINDOW), 60, "the export window to close")
        time.sleep(2.0)
        assert not find_window(MESSAGE), "a message after cancel"
        assert not target.exists(), "a cancelled export left its file"
        assert big.exists()
        print("cancel ok")
        return 0
    finally:
        if program and program.poll() is None:
            subprocess.run(["wine", "taskkill", "/F", "/IM", "glimwell.exe"], env=env, capture_output=True)
            program.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
