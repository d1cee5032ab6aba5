"""Shared pieces of the end-to-end tests: running commands, waiting, finding X windows, and the
byte constants of a recording that the tests read with their own code."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FRAME_DELIMITER = bytes([0x0B, 0x16, 0x21, 0x0B, 0x16, 0x21, 0x6F, 0xDE, 0x4D, 0x0A])
FRAMES_ENTRY = "录制文件Temp".encode("gbk")


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True)


def wait_for(predicate, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        result = predicate()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def find_window(name):
    result = run("xdotool", "search", "--onlyvisible", "--name", name, check=False)
    ids = result.stdout.split()
    return ids[0] if ids else None


def start_test(name):
    """Reads the test's command line and makes its work folder with its own copy of glimwell.exe,
    so that the folders the program makes beside itself are the test's. Returns (args, env, work,
    exe); exits when there is no display to run on."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--build-root", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: run under scripts/test")
        sys.exit(1)
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(Path(args.build_root) / "wineprefix"))
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    work = Path(tempfile.mkdtemp(prefix=f"e2e-{name}-", dir=args.build_root))
    exe = work / "glimwell.exe"
    shutil.copy(args.exe, exe)
    return args, env, work, exe


def click(window_name, place, repeat=1):
    """Clicks at a place given relative to the top-left corner of the named window, looked up
    anew each time (Wine may replace a window's X window while it is being set up)."""
    def geometry_text():
        window_id = find_window(window_name)
        result = run("xdotool", "getwindowgeometry", "--shell", window_id, check=False) if window_id else None
        return result.stdout if result and result.returncode == 0 else None
    geometry = wait_for(geometry_text, 30, window_name)
    values = dict(line.split("=") for line in geometry.split())
    x, y = int(values["X"]) + place[0], int(values["Y"]) + place[1]
    run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), "1")
    time.sleep(0.4)
