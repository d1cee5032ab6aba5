#!/usr/bin/python3
"""End to end: a recording survives the recorder. glimwell.exe is killed in the middle of a
recording; at the next start it offers the unfinished recording, and Yes packs a .vx that
Python's zipfile and Info-ZIP's unzip accept, holding every frame that was on disk (at most
about the last second lost). Then "退出(&E)" while recording: Cancel goes on recording, No
discards and ends, Yes writes the file and ends; the end of the Windows session writes it too."""
import shutil
import subprocess
import sys
import time
import zipfile

from desktop import start_test, FRAME_DELIMITER, FRAMES_ENTRY, click, find_window, run, wait_for

MAIN_WINDOW = "Glimwell V1.1"
CAPTION = (300, 10)
FOCUS_SPOT = (550, 70)  # the empty strip beside the tabs
FRAME_RATE = 8          # the default


def keys(*sequence):
    for key in sequence:
        run("xdotool", "key", key)
        time.sleep(0.4)



def focus():
    """Without a window manager, Wine gives a window the keyboard reliably only after two clicks."""
    click(MAIN_WINDOW, CAPTION)
    click(MAIN_WINDOW, FOCUS_SPOT)


def answer(title, key):
    wait_for(lambda: find_window(title), 60, f"the message {title}")
    time.sleep(0.5)
    keys(key)
    wait_for(lambda: not find_window(title), 10, f"the message {title} to close")


class Program:
    def __init__(self, exe, env):
        self.process = subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait_main_window(self):
        wait_for(lambda: find_window(MAIN_WINDOW), 60, "the main window")
        time.sleep(2.0)  # the creation handler's pause and first snapshot

    def start_recording(self):
        focus()
        keys("alt+c", "p")

    def exit_command(self):
        focus()
        keys("alt+f", "e")

    def ended(self, timeout=60):
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)


def check_archive(path):
    """The independent readers accept the archive; returns the frames entry."""
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None, "a bad entry"
        names = [info.filename.encode("cp437") if not info.flag_bits & 0x800 else info.filename.encode()
                 for info in archive.infolist()]
        frames = archive.read(archive.infolist()[names.index(FRAMES_ENTRY)])
    subprocess.run(["unzip", "-tq", str(path)], check=True, capture_output=True)
    return frames


def main():
    args, env, work, exe = start_test("recovery")
    save = work / "SaveFiles"
    temp_folder = work / "TempFiles" / "录像1Temp"
    frames_file = temp_folder / "录制文件Temp"
    program = None
    try:
        # 1. Killed while recording: the frames on disk lag at most about a second behind.
        program = Program(exe, env)
        program.wait_main_window()
        program.start_recording()
        started = time.time()
        wait_for(frames_file.exists, 10, "the frames file at the start of recording")
        assert (temp_folder / "Config").exists(), "the INI entry is written at the start"
        time.sleep(5.0)
        on_disk = frames_file.read_bytes().count(FRAME_DELIMITER)
        elapsed = time.time() - started
        program.kill()
        due = elapsed * FRAME_RATE
        print(f"{on_disk} frames on disk after {elapsed:.2f} s ({due:.1f} ticks due)")
        # A second of frames may still be in memory; ticks can be lost under load, never gained.
        assert due * 0.5 - FRAME_RATE <= on_disk <= due + 2, f"{on_disk} frames on disk for {due:.1f} ticks"

        # 2. The next start offers it; Yes packs it under the next proposed name.
        program = Program(exe, env)
        answer("恢复录制", "Return")
        answer("生成完毕", "Return")
        recovered = check_archive(save / "录像1.vx")
        count = recovered.count(FRAME_DELIMITER)
        assert recovered.endswith(FRAME_DELIMITER) or not recovered, "cut after the last complete frame"
        assert count >= on_disk, f"{count} frames recovered, {on_disk} were on disk before the kill"
        assert not temp_folder.exists(), "the recovered folder is removed once its archive exists"
        print(f"recovered {count} frames into 录像1.vx")
        program.wait_main_window()

        # 3. Exit while recording: Cancel goes on recording.
        program.start_recording()
        time.sleep(1.5)
        program.exit_command()
        answer("退出", "Escape")
        assert not program.ended(2), "Cancel keeps the program running"
        second = work / "TempFiles" / "录像2Temp" / "录制文件Temp"
        size = second.stat().st_size
        time.sleep(2.0)
        assert second.stat().st_size > size, "the recording goes on after Cancel"

        # No discards the recording and ends the program.
        program.exit_command()
        answer("退出", "n")
        assert program.ended(), "No ends the program"
        assert not (save / "录像2.vx").exists() and not second.parent.exists(), "No discards the recording"

        # Yes writes the recording, then ends the program.
        program = Program(exe, env)
        program.wait_main_window()
        program.start_recording()
        time.sleep(2.0)
        program.exit_command()
        answer("退出", "y")
        answer("生成完毕", "Return")
        assert program.ended(), "Yes ends the program after writing"
        assert check_archive(save / "录像2.vx").count(FRAME_DELIMITER) > 0

        # 4. The end of the Windows session writes the recording without asking.
        program = Program(exe, env)
        program.wait_main_window()
        program.start_recording()
        time.sleep(2.0)
        subprocess.run(["wine", "wineboot", "--end-session"], env=env, capture_output=True, timeout=120)
        wait_for((save / "录像3.vx").exists, 60, "录像3.vx written at the end of the session")
        wait_for(lambda: not (work / "TempFiles" / "录像3Temp").exists(), 30, "the temporary folder removed")
        assert check_archive(save / "录像3.vx").count(FRAME_DELIMITER) > 0
        print("exit and end of session: files as answered")
    finally:
        if program:
            program.kill()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
