#!/usr/bin/python3
"""Writes the seed corpus of the recording fuzzer: small recordings (ZIP archives with GBK
entry names, frames of BMP, PNG and JPEG records, the settings entry) and bare frames and
settings entries. Images come from PIL's own encoders."""
import io
import struct
import sys
import zipfile
from pathlib import Path

from PIL import Image

TRAILER = bytes([0x02, 0x04, 0x05, 0x04, 0x05, 0x08, 0x08, 0x06, 0x09, 0x00, 0x00])
DELIMITER = bytes([0x0B, 0x16, 0x21, 0x0B, 0x16, 0x21, 0x6F, 0xDE, 0x4D, 0x0A])
FRAMES_NAME = "录制文件Temp".encode("gbk")
CONFIG = ("[视频设置]\r\n周期=125\r\n[自设信息]\r\nX=10\r\nY=20\r\n内容=你好\r\n").encode("gbk")


class GbkZipInfo(zipfile.ZipInfo):
    """Stores the name as given bytes without the UTF-8 flag, as recordings do."""

    def __init__(self, raw_name):
        super().__init__(raw_name.decode("latin-1"))
        self.raw_name = raw_name
        self.compress_type = zipfile.ZIP_DEFLATED

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits


def picture(width, height, seed):
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 37 + seed) % 256, (y * 53) % 256, (x * y + seed) % 256)
                   for y in range(height) for x in range(width)])
    return image


def bmp32(image):
    """A bottom-up 32-bit BMP with the pixel array's size in bfSize, as recordings store it."""
    width, height = image.size
    rows = b"".join(bytes(v for x in range(width) for v in (*image.getpixel((x, y))[::-1], 0))
                    for y in reversed(range(height)))
    return (b"BM" + struct.pack("<IHHI", len(rows), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, 0, 0, 0, 0, 0) + rows)


def encoded(image, kind):
    out = io.BytesIO()
    if kind == "BMP":
        return bmp32(image)
    image.save(out, kind, **({"quality": 90} if kind == "JPEG" else {}))
    return out.getvalue() + b"\0\0"  # the encoder's memory block may run past the image


def record(x, y, payload):
    return b"\xff\xff" + struct.pack("<h", x) + b"\xff\xff" + struct.pack("<h", y) + b"\xff\xff" + payload + TRAILER


def frames(kind):
    full = record(0, 0, encoded(picture(24, 16, 1), kind))
    delta = record(16, 0, encoded(picture(8, 8, 2), kind)) + record(3, 5, encoded(picture(4, 4, 3), kind))
    return full + DELIMITER + DELIMITER + delta + DELIMITER


def archive(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            z.writestr(GbkZipInfo(name), data)
    return out.getvalue()


def shared_header_archive(data, names):
    """One local header and its data, and a central header per name pointing at it: the
    overlapping kind of archive that no archiver writes."""
    import zlib
    packed = zlib.compress(data, 8)[2:-4]
    crc = zlib.crc32(data)
    first = names[0]
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed), len(data), len(first), 0)
    body = local + first + packed
    central = b"".join(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0B17, 20, 0, 8, 0, 0x21, crc, len(packed),
                                   len(data), len(name), 0, 0, 0, 0, 0, 0) + name for name in names)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(names), len(names), len(central), len(body), 0)
    return body + central + end


def bmp_header(width, height, info_size, bit_count=1):
    """A BMP whose info header is `info_size` bytes long (12: the old core header)."""
    if info_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bit_count)
    else:
        info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bit_count, 0, 0, 0, 0, 0, 0)
        info += bytes(info_size - len(info))
    return b"BM" + struct.pack("<IHHI", 0, 0, 0, 14 + len(info) + 8) + info + bytes(8) + bytes(64)


def hostile_seeds():
    """The archives that once exhausted memory, disk or time, and the image-cap bypasses."""
    seeds = {}
    bomb = "[" + "S" * 60000 + "]\r\n" + "k=1\r\n" * 1000
    seeds["hostile-settings-bomb.vx"] = archive([(FRAMES_NAME, DELIMITER), (b"Config", bomb.encode())])
    seeds["hostile-same-name.vx"] = shared_header_archive(DELIMITER * 20000, [FRAMES_NAME] * 200)
    seeds["hostile-shared-header.vx"] = shared_header_archive(
        DELIMITER * 20000, [FRAMES_NAME] + [b"entry%07d" % i for i in range(1, 200)])
    seeds["hostile-delimiters.vx"] = archive([(FRAMES_NAME, DELIMITER * 20000), (b"Config", CONFIG)])
    bypasses = [
        bmp_header(65535, 65535, 12),
        bmp_header(60000, 60000, 5000),
        b"GIF89a" + struct.pack("<HH", 65535, 65535) + bytes(16),
        b"II*\0" + bytes(32),
        bytes([0, 0, 1, 0, 1, 0]) + bytes(16),
        b"\xff\xd8\x00\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03" + bytes(12) + b"\xff\xd9",
    ]
    seeds["hostile-bypasses.vx"] = archive([(FRAMES_NAME, b"".join(record(0, 0, b) for b in bypasses) + DELIMITER)])
    off_picture = b"".join(record(-30000, -30000, bmp_header(1, 1, 40)) for _ in range(1000))
    seeds["hostile-off-picture.vx"] = archive([(FRAMES_NAME, off_picture + DELIMITER)])
    return seeds


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def ogg_page(flags, granule, sequence, packets):
    lacing = b""
    for packet in packets:
        lacing += b"\xff" * (len(packet) // 255) + bytes([len(packet) % 255])
    header = b"OggS\x00" + bytes([flags]) + struct.pack("<qII", granule, 7, sequence) + b"\x00\x00\x00\x00"
    page = bytearray(header + bytes([len(lacing)]) + lacing + b"".join(packets))
    page[22:26] = struct.pack("<I", ogg_crc(page))
    return bytes(page)


def opus_track(channels):
    """A short Opus track: the two headers and a page of 20 ms packets that hold no coded sound
    (a TOC byte alone), which the decoder plays as silence."""
    head = b"OpusHead\x01" + bytes([channels]) + struct.pack("<HIhB", 312, 48000, 0, 0)
    tags = b"OpusTags" + struct.pack("<I", 4) + b"seed" + struct.pack("<I", 0)
    packets = [bytes([0xF8 | (4 if channels == 2 else 0)])] * 10
    return (ogg_page(2, 0, 0, [head]) + ogg_page(0, 0, 1, [tags]) +
            ogg_page(4, 10 * 960 - 100, 2, packets))


def sound_config(channels, start):
    return CONFIG + ("[声音1]\r\n来源=麦克风\r\n格式=Opus\r\n采样率=48000\r\n"
                     f"声道={channels}\r\n起点={start}\r\n").encode("gbk")


def music(bits, channels):
    data = bytes((i * 37) & 0xFF for i in range(400 * channels * bits // 8))
    rate = 8000
    block = channels * bits // 8
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits) +
            b"data" + struct.pack("<I", len(data)) + data)


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {}
    for kind in ("BMP", "PNG", "JPEG"):
        seeds[f"rec-{kind.lower()}.vx"] = archive([(FRAMES_NAME, frames(kind)), (b"Config", CONFIG)])
        seeds[f"frames-{kind.lower()}.bin"] = frames(kind)
    seeds["rec-empty.vx"] = archive([(FRAMES_NAME, b""), (b"Config", CONFIG)])
    seeds["rec-unsafe.vx"] = archive([(b"..\\" + FRAMES_NAME, DELIMITER), (b"C:\\x", b"x"), (b"dir/", b"")])
    seeds["config.ini"] = CONFIG
    for channels in (1, 2):
        seeds[f"rec-opus{channels}.vx"] = archive([(FRAMES_NAME, frames("BMP")),
                                                   (b"Config", sound_config(channels, 4800)),
                                                   (b"Microphone.opus", opus_track(channels))])
    seeds["rec-music.vx"] = archive([(FRAMES_NAME, frames("BMP")), (b"Config", CONFIG), (b"Music", music(8, 1))])
    seeds["rec-music16.vx"] = archive([(FRAMES_NAME, frames("BMP")), (b"Config", CONFIG), (b"Music", music(16, 2))])
    seeds.update(hostile_seeds())
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main(sys.argv[1])
