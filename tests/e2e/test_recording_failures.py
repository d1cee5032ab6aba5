#!/usr/bin/python3
"""End to end: recordings and exports that meet a full disk or a user's folder lose nothing.
The cache folder is a small tmpfs. A user's folder "录像1Temp" with a file in it is neither packed
nor removed by a recording named "录像1". A recording whose disk fills up asks about the failed
write; Stop pressed (hot key) while the question is open waits for the answer, and "重试" after
space was freed goes on and then stops: no crash, the archive holds the frames. An export from the
command line onto an existing file on a disk too small for the result fails and keeps the file."""
import os
import shutil
import subprocess
import sys
import time
import zipfile

from desktop import start_test, FRAME_DELIMITER, FRAMES_ENTRY, click, find_window, run, wait_for
from test_export import make_recording

MAIN_WINDOW = "Glimwell V1.1"
# Places in the main window at 96 DPI, relative to its top-left corner (frame included).
HOT_KEY_TAB = (155, 261)  # the tab "快捷键"
KEY_BOX_1 = (135, 132)    # "编辑框_键代码1"
SET_BUTTON = (393, 161)   # "按钮_设置快捷键"
FOCUS_SPOT = (45, 56)     # the tab "  录制设置  "
PAGE = 4096


def key(*sequence):
    for k in sequence:
        run("xdotool", "key", k)
        time.sleep(0.4)


def answer(title, k="Return", timeout=60):
    wait_for(lambda: find_window(title), timeout, f"the message {title}")
    time.sleep(0.5)
    key(k)
    wait_for(lambda: not find_window(title), 10, f"the message {title} to close")


def mount_tmpfs(folder, size):
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)], check=True)


def can_mount_tmpfs(work):
    """True when this machine lets us mount a tmpfs (root in a container may still lack the right)."""
    probe = work / "mount-probe"
    probe.mkdir(parents=True, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(probe)],
                             capture_output=True).returncode == 0
    if mounted:
        subprocess.run(["umount", str(probe)], check=False)
    return mounted


def fill(folder, leave):
    """Takes all free space of the file system but `leave` bytes with one file; returns it."""
    filler = folder / "filler"
    stats = os.statvfs(folder)
    free = stats.f_bavail * stats.f_frsize
    with open(filler, "wb") as out:
        out.write(b"\0" * max(0, free - leave))
    return filler


def entry_names(path):
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        return sorted(info.filename.encode("cp437") for info in archive.infolist())


def frames_of(path):
    with zipfile.ZipFile(path) as archive:
        names = [info.filename.encode("cp437") for info in archive.infolist()]
        return archive.read(archive.infolist()[names.index(FRAMES_ENTRY)])


def main():
    args, env, work, exe = start_test("failures")
    if os.geteuid() != 0 or not can_mount_tmpfs(work):
        print("SKIPPED: mounting a small tmpfs needs root and the right to mount")
        return 0
    cache = work / "TempFiles"
    small = work / "small"
    save = work / "SaveFiles"
    mounts = []
    program = None
    try:
        mount_tmpfs(cache, "16m")
        mounts.append(cache)

        # 1. A user's folder under the temporary folder's name.
        users = cache / "录像1Temp"
        users.mkdir()
        (users / "mine.txt").write_bytes(b"mine")
        program = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
        time.sleep(2.0)
        click(MAIN_WINDOW, HOT_KEY_TAB)
        click(MAIN_WINDOW, KEY_BOX_1)
        key("ctrl+F9")
        click(MAIN_WINDOW, SET_BUTTON)
        answer("信息：")  # "设置成功！"
        click(MAIN_WINDOW, FOCUS_SPOT)
        key("ctrl+F9")  # start
        time.sleep(2.0)
        key("ctrl+F9")  # stop
        answer("生成完毕")
        assert entry_names(save / "录像1.vx") == sorted([FRAMES_ENTRY, b"Config"]), entry_names(save / "录像1.vx")
        assert sorted(p.name for p in users.iterdir()) == ["mine.txt"]
        assert (users / "mine.txt").read_bytes() == b"mine"
        # The recording's own numbered folder goes once the size message is answered.
        wait_for(lambda: sorted(p.name for p in cache.iterdir()) == ["录像1Temp"], 30,
                 f"only the user's folder in the cache folder: {list(cache.iterdir())}")
        print("a user's folder is left alone")

        # 2. The disk fills as the recording starts: the first write of frames fails.
        filler = fill(cache, PAGE)  # room for the INI entry only
        key("ctrl+F9")  # start "录像2"
        wait_for(lambda: find_window("写入录制数据失败"), 60, "the question about the failed write")
        time.sleep(0.5)
        key("ctrl+F9")  # stop while the question is open: waits for the answer
        time.sleep(1.0)
        assert program.poll() is None, "the program ended"
        assert find_window("写入录制数据失败"), "the question is still open"
        filler.unlink()  # the user frees space, then retries
        key("Return")  # "重试"
        answer("生成完毕")
        assert program.poll() is None, "the program ended after 重试"
        frames = frames_of(save / "录像2.vx")
        assert frames.count(FRAME_DELIMITER) > 0 and frames.endswith(FRAME_DELIMITER)
        print(f"stop under the question, then retry: {frames.count(FRAME_DELIMITER)} frames kept")
        program.kill()
        program.wait(30)
        program = None

        # 3. An export onto an existing file on a disk too small for the result.
        mount_tmpfs(small, "128k")
        mounts.append(small)
        source = work / "rec.vx"
        make_recording(source, (640, 360), 60, keep=False)
        old = small / "old.webm"
        old.write_bytes(b"an old video " * 6000)
        fill(small, PAGE)  # far too little for the export (about 8 KB)
        result = subprocess.run(["wine", str(exe), "--export", str(source), str(old), "--lossless"], env=env,
                                capture_output=True, timeout=300)
        assert result.returncode == 1, (result.returncode, result.stderr)
        assert old.read_bytes() == b"an old video " * 6000, "the existing file is kept"
        assert sorted(p.name for p in small.iterdir()) == ["filler", "old.webm"], list(small.iterdir())
        assert "导出失败".encode("gbk") in result.stderr or "导出失败".encode() in result.stderr, result.stderr
        print("a failed export keeps the existing file")
        return 0
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait(30)
        for folder in reversed(mounts):
            subprocess.run(["umount", str(folder)], check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
