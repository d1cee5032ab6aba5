#!/usr/bin/python3
"""End to end: glimwell.exe under Wine records a changing test window twice (the first time with
an overlay text), then plays the recordings back as a user would: the path typed on the page
"播放设置" and chosen through "浏览", "开始播放" pressed with Enter, Play, Pause and Stop on the
control window. The player's caption must reach the recording's own frame count, read from the
.vx file by an independent reader, and the overlay text must appear at its X, Y on the canvas."""
import io
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import numpy
from PIL import Image

from desktop import start_test, find_window, run, wait_for
from test_recording import (MAIN_WINDOW, TEST_WINDOW_PLACE, click, dismiss_completion_message,
                            focus, keys, read_recording, set_frame_rate, test_picture)

CONTROL_WINDOW = "控制窗口"
CAPTION_PATTERN = re.compile(r"播放窗口 当前帧:(\d+) 总帧数:(\d+)   Glimwellv1\.1")
# Places in the main window at 96 DPI, relative to its top-left corner.
OVERLAY_X_BOX = (660, 121)
OVERLAY_Y_BOX = (660, 145)
OVERLAY_TEXT_BOX = (665, 202)
BROWSE_BUTTON = (607, 110)  # "浏览" on the page "播放设置"
# Places in the control window, relative to its top-left corner.
PLAY_BUTTON = (39, 58)
PAUSE_BUTTON = (119, 58)
STOP_BUTTON = (199, 58)
# The overlay of the first recording, in canvas pixels: over the recorded main window's file
# name box, which is white and lies where even a player of its restored size shows it.
OVERLAY_TEXT = "OVERLAY"
OVERLAY_PLACE = (300, 168)
FRAME_RATE = 5


def screenshot():
    data = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def player_caption():
    """(current frame, frame count) from the player's caption; None before the first frame."""
    window = find_window("播放窗口")
    if not window:
        return None
    match = CAPTION_PATTERN.fullmatch(run("xdotool", "getwindowname", window, check=False).stdout.strip())
    return (int(match.group(1)), int(match.group(2))) if match else None


def type_text(text):
    run("xdotool", "type", "--delay", "60", text)
    time.sleep(0.3)


def replace_box_text(window, place, text):
    """Clicks into an edit box, selects its text and types over it (twice, like set_frame_rate:
    the first click may only activate the window)."""
    for _ in range(2):
        click(window, place)
        run("xdotool", "key", "End", "shift+Home", "BackSpace")
        type_text(text)


def record(window, save_folder, name, picture_file, seconds):
    """Records the changing test window for about `seconds`; returns the .vx path."""
    focus(window)
    keys("alt+c", "p")
    end = time.time() + seconds
    step = int(time.time() * 10) % 7
    while time.time() < end:
        step += 1
        test_picture(step).save(picture_file)
        time.sleep(0.5)
    time.sleep(2.5)  # the viewer (which looks once a second) shows the last picture, and it is recorded
    keys("alt+c", "s")
    dismiss_completion_message()
    path = save_folder / name
    wait_for(path.exists, 10, name)
    return path


def player_place():
    """(x, y, width, height) of the player window on the screen."""
    window = wait_for(lambda: find_window("播放窗口"), 10, "the player window")
    geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=") for line in geometry.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def dark_pixels_at_overlay(place):
    """Near-black pixels where the overlay text goes: at its X, Y from the canvas corner, which
    lies below the player's caption (at most 48 pixels down)."""
    px, py, _, _ = place
    x, y = px + OVERLAY_PLACE[0], py + OVERLAY_PLACE[1]
    box = numpy.asarray(screenshot().crop((x - 2, y - 2, x + 80, y + 48 + 16)), dtype=numpy.int16)
    return int((box.max(axis=2) < 60).sum())


def raise_window(name):
    """Without a window manager only the X server stacks windows: raise it to be clicked."""
    run("xdotool", "windowraise", wait_for(lambda: find_window(name), 10, name))
    time.sleep(0.5)


def control_click(place):
    click(CONTROL_WINDOW, place)


def frames_of(recording):
    return len(read_recording(recording)[0])


def main():
    args, env, work, exe = start_test("playback")
    save_folder = work / "SaveFiles"
    picture_file = work / "test-window.png"
    test_picture(0).save(picture_file)
    viewer = subprocess.Popen(["display", "-geometry", "+%d+%d" % TEST_WINDOW_PLACE, "-update", "1",
                               str(picture_file)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = MAIN_WINDOW
        wait_for(lambda: find_window(window), 60, "the main window")
        time.sleep(2.0)  # the creation handler's pause and first snapshot

        # Recording 1 with the overlay text, recording 2 without.
        focus(window)
        set_frame_rate(window, FRAME_RATE)
        replace_box_text(window, OVERLAY_X_BOX, str(OVERLAY_PLACE[0]))
        replace_box_text(window, OVERLAY_Y_BOX, str(OVERLAY_PLACE[1]))
        replace_box_text(window, OVERLAY_TEXT_BOX, OVERLAY_TEXT)
        first = record(window, save_folder, "录像1.vx", picture_file, 3.0)
        focus(window)
        replace_box_text(window, OVERLAY_TEXT_BOX, "")
        second = record(window, save_folder, "录像2.vx", picture_file, 2.0)
        # The viewer goes before playback; its window's end must not take the keyboard focus
        # from the main window later.
        viewer.kill()
        viewer.wait()
        time.sleep(1.0)
        # Paths typed by xdotool stay ASCII.
        first_copy, second_copy = work / "first.vx", work / "second.vx"
        shutil.copy(first, first_copy)
        shutil.copy(second, second_copy)
        first_frames, second_frames = frames_of(first), frames_of(second)
        print(f"frames: {first_frames} and {second_frames}")
        assert first_frames >= 6 and second_frames >= 4

        # The path typed on the page "播放设置" (reached with Ctrl+Tab), "开始播放" by Enter.
        focus(window)
        keys("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
        type_text("Z:" + str(first_copy).replace("/", "\\"))
        keys("Return")
        wait_for(lambda: find_window(CONTROL_WINDOW), 30, "the control window")
        time.sleep(1.0)
        assert player_caption() is None, "a caption before the first frame"
        control_click(PLAY_BUTTON)
        wait_for(lambda: player_caption() == (first_frames, first_frames), 60,
                 f"the caption 当前帧:{first_frames} 总帧数:{first_frames}")
        time.sleep(1.0)  # the tick that finds no frame left
        with_overlay = dark_pixels_at_overlay(player_place())

        # Play again after the end: from frame 1. Pause holds the frame, Play goes on from it.
        control_click(PLAY_BUTTON)
        wait_for(lambda: (player_caption() or (0, 0))[0] < first_frames, 10, "playback from frame 1 again")
        time.sleep(0.5)
        control_click(PAUSE_BUTTON)
        paused = player_caption()[0]
        time.sleep(1.0)
        assert player_caption()[0] == paused, "the frames went on after Pause"
        control_click(PLAY_BUTTON)
        wait_for(lambda: player_caption()[0] > paused, 10, "playback going on after Pause")
        # Stop holds the frame too; the next Play starts at frame 1 again.
        control_click(STOP_BUTTON)
        stopped = player_caption()[0]
        time.sleep(1.0)
        assert player_caption()[0] == stopped, "the frames went on after Stop"
        control_click(PLAY_BUTTON)
        wait_for(lambda: player_caption()[0] < stopped or player_caption() == (1, first_frames), 10,
                 "playback from frame 1 after Stop")

        # While it plays, the second recording is chosen through "浏览" and opened: the player
        # plays it from its next Play. The main window lies under the maximised player.
        raise_window(window)
        focus(window)
        click(window, BROWSE_BUTTON)
        wait_for(lambda: find_window("打开播放文件"), 30, "the open dialog")
        time.sleep(1.0)
        type_text("Z:" + str(second_copy).replace("/", "\\"))
        keys("Return")
        wait_for(lambda: not find_window("打开播放文件"), 10, "the open dialog to close")
        # Back from the dialog the focus is on "浏览" again; Shift+Tab goes to the path box,
        # where Enter presses "开始播放".
        keys("shift+Tab", "Return")
        time.sleep(1.0)
        control_click(STOP_BUTTON)
        control_click(PLAY_BUTTON)
        wait_for(lambda: player_caption() == (second_frames, second_frames), 60,
                 f"the caption 当前帧:{second_frames} 总帧数:{second_frames}")
        time.sleep(1.0)
        without_overlay = dark_pixels_at_overlay(player_place())
        print(f"dark pixels at the overlay's place: {with_overlay} with the text, {without_overlay} without")
        assert with_overlay > without_overlay + 40, "no overlay text at its X, Y"
        print("ok")
        return 0
    except BaseException:
        if os.environ.get("GLIMWELL_E2E_SHOTS"):
            screenshot().save(Path(os.environ["GLIMWELL_E2E_SHOTS"]) / "playback-failure.png")
        raise
    finally:
        if program.poll() is None:
            subprocess.run(["wine", "taskkill", "/F", "/IM", "glimwell.exe"], env=env, capture_output=True)
            program.kill()
        viewer.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
