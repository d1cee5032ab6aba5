#!/usr/bin/python3
"""End to end: the tools for a tutorial made in Glimwell alone, under Wine, as a user would use
them. A range of a recording is exported from the command line: a middle range decodes to the
independently rebuilt pictures of exactly its frames, the first of them whole, and lasts as long
as the range; malformed and late ranges are refused. In the player, I and O mark the same range
on frames reached with Shift+Right, and "导出..." of the player's menu saves the same file as the
command line. A recording made through the menus with "突出显示鼠标点击" ticked holds a ring at
each click's place (amber for the left button, azure for the right) in the frames after it, and
none once half a second has passed."""
import io
import os
import subprocess
import shutil
import sys
import time
from pathlib import Path

from PIL import Image

from desktop import click, find_window, run, start_test, wait_for
from test_export import check_export, decode_rgb, make_recording, probe, psnr, type_text, windows_path
from test_player_controls import CONTROL_WINDOW, caption, control_keys, steady_caption
from test_recording import (MAIN_WINDOW, dismiss_completion_message, focus, keys, read_recording, split_records,
                            set_frame_rate)

MESSAGE = "信息："
# The check box "突出显示鼠标点击" (second row of "录制选项"), relative to the main window's corner.
HIGHLIGHT_BOX = (241, 232)
# Where the test clicks during the recording: empty spots of the main window beside the tabs.
LEFT_CLICK = (600, 62)
RIGHT_CLICK = (700, 62)


def window_corner(name):
    window = wait_for(lambda: find_window(name), 30, name)
    values = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", window).stdout.split())
    return int(values["X"]), int(values["Y"])


def start_program(exe, env, work):
    program = subprocess.Popen(["wine", str(exe)], cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
    time.sleep(2.0)
    return program


def stop_program(program, env):
    subprocess.run(["wine", "taskkill", "/F", "/IM", "glimwell.exe"], env=env, capture_output=True)
    program.kill()
    time.sleep(1.0)


def command_line_ranges(exe, env, work, source, screens):
    def export(*arguments):
        return subprocess.run(["wine", str(exe), "--export", str(source), *arguments], env=env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=300)

    # Frames 3 to 7 of 12 at 125 ms: 375 ms up to 1 s. The range's first picture is coded whole;
    # after it, only the frames that change the picture (frame 4 does not).
    coded = 1 + sum(1 for n in range(4, 8) if screens[n] is not screens[n - 1])
    lossless = work / "range.webm"
    result = export(str(lossless), "--lossless", "--from", "00:00:00.375", "--to", "00:00:01")
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    assert decode_rgb(lossless, (160, 96), 5) == [s.tobytes() for s in screens[3:8]], \
        "the range's pictures differ from the rebuilt frames 3 to 7"
    check_export(lossless, 5, coded, (160, 96), "vp9")
    mp4 = work / "range.mp4"
    result = export(str(mp4), "--from", "00:00:00.375", "--to", "00:00:01")
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    check_export(mp4, 5, coded, (160, 96), "h264")
    assert psnr(decode_rgb(mp4, (160, 96), 5)[0], screens[3].tobytes()) > 30, "the MP4's first picture"
    gif = work / "range-command-line.gif"
    assert export(str(gif), "--from", "00:00:00.375", "--to", "00:00:01").returncode == 0
    check_export(gif, 5, coded, (160, 96), "gif")

    for arguments, code, text in ((["--from", "0:5"], 2, "--from"), (["--from", "00:00:01", "--to", "00:00:00.500"], 2, "--to"),
                                  (["--from", "00:00:02"], 1, "00:00:01.500")):
        refused = export(str(work / "refused.gif"), *arguments)
        assert refused.returncode == code and text.encode() in refused.stderr, (arguments, refused.returncode,
                                                                                 refused.stderr.decode("utf-8", "replace"))
        assert not (work / "refused.gif").exists()
    print("command-line ranges ok")
    return gif


def player_range(exe, env, work, source, expected):
    program = start_program(exe, env, work)
    try:
        click(MAIN_WINDOW, (300, 10))
        click(MAIN_WINDOW, (550, 70))
        keys("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
        run("xdotool", "type", "--delay", "60", windows_path(source, env))
        keys("Return")
        wait_for(lambda: find_window(CONTROL_WINDOW), 30, "the control window")
        time.sleep(1.0)
        # Played to its end, then back to the first frame and on frame by frame.
        control_keys("space")
        wait_for(lambda: (caption() or (0, 0))[0] == 12, 30, "the end of playback")
        control_keys("Home")
        assert steady_caption()[0] == 1, steady_caption()
        control_keys(*["shift+Right"] * 3)
        assert steady_caption()[0] == 4, steady_caption()
        control_keys("i", *["shift+Right"] * 4)
        assert steady_caption()[0] == 8, steady_caption()
        control_keys("o")
        shot = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
        if os.environ.get("GLIMWELL_E2E_SHOTS"):
            Path(os.environ["GLIMWELL_E2E_SHOTS"], "player-range.png").write_bytes(shot)
        # The right-click menu of the picture: 适合窗口, 原始大小, then "导出...".
        player = wait_for(lambda: find_window("播放窗口"), 10, "the player")
        run("xdotool", "mousemove", "--window", player, "300", "300", "click", "3")
        time.sleep(1.0)
        keys("Down", "Down", "Down", "Return")
        title = "导出 00:00:00.375 – 00:00:01"
        wait_for(lambda: find_window(title), 30, "the save dialog named after the range")
        time.sleep(1.0)
        target = work / "range-player.gif"
        type_text(windows_path(target, env))
        run("xdotool", "key", "Return")
        wait_for(lambda: find_window(MESSAGE), 120, "the export's message")
        time.sleep(0.5)
        run("xdotool", "key", "Return")
        assert target.read_bytes() == expected.read_bytes(), "the player's export differs from the command line's"
        print("player range ok")
    finally:
        stop_program(program, env)


def ring_frames(pictures, place, left):
    """The indexes of the pictures with a ring's colour around `place`: amber (red well above
    blue) for the left button, azure (blue well above red) for the right, on the ring's left
    side, which the arrow cursor never covers."""
    found = []
    x, y = place
    for n, picture in enumerate(pictures):
        for dx in range(-19, -5):
            r, g, b = picture.getpixel((x + dx, y))
            if (r - b > 80) if left else (b - r > 80):
                found.append(n)
                break
    return found


def clicks_recorded(exe, env, work):
    program = start_program(exe, env, work)
    try:
        focus(MAIN_WINDOW)
        set_frame_rate(MAIN_WINDOW, 8)
        click(MAIN_WINDOW, HIGHLIGHT_BOX)
        corner = window_corner(MAIN_WINDOW)
        keys("alt+c", "p")
        time.sleep(1.5)
        left = (corner[0] + LEFT_CLICK[0], corner[1] + LEFT_CLICK[1])
        right = (corner[0] + RIGHT_CLICK[0], corner[1] + RIGHT_CLICK[1])
        run("xdotool", "mousemove", str(left[0]), str(left[1]), "click", "1")
        time.sleep(1.5)
        run("xdotool", "mousemove", str(right[0]), str(right[1]), "click", "3")
        time.sleep(1.5)
        keys("Escape", "alt+c", "s")
        dismiss_completion_message()
        archives = list((work / "SaveFiles").glob("*.vx"))
        assert len(archives) == 1, archives
        frames, _ = read_recording(archives[0])
    finally:
        stop_program(program, env)
    screen = Image.open(io.BytesIO(subprocess.run(["import", "-window", "root", "png:-"], capture_output=True,
                                                  check=True).stdout)).size
    picture = Image.new("RGB", screen, (0, 0, 0))
    pictures = []
    for frame in frames:
        for x, y, payload in split_records(frame):
            picture.paste(Image.open(io.BytesIO(payload)).convert("RGB"), (x, y))
        pictures.append(picture.copy())
    lefts, rights = ring_frames(pictures, left, True), ring_frames(pictures, right, False)
    print(f"{len(frames)} frames; left ring in {lefts}, right ring in {rights}")
    for found, name in ((lefts, "left"), (rights, "right")):
        assert found, f"no {name} ring"
        # Consecutive frames, about half a second at 8 fps: four, fewer when a loaded machine
        # ticks late after the click, more only when periods were missed.
        assert found == list(range(found[0], found[-1] + 1)), (name, found)
        assert 1 <= len(found) <= 8, (name, found)
        assert found[0] > 4, (name, "a ring before the click")
        assert found[-1] < len(pictures) - 1, (name, "the ring is still in the last picture")
    assert lefts[-1] < rights[0], "the right ring came before the left one ended"
    print("click rings ok")


def main():
    args, env, work, exe = start_test("tutorial-tools")
    try:
        source = work / "range.vx"
        screens = make_recording(source, (160, 96), 12)
        expected = command_line_ranges(exe, env, work, source, screens)
        player_range(exe, env, work, source, expected)
        clicks_recorded(exe, env, work)
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
