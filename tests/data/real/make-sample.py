#!/usr/bin/env python3
"""Makes a small sample file from a camera's or an editor's JPEG: every APPn (but APP14, the
colour transform of the picture) and COM segment of ORIGINAL exactly as written and in its order,
in front of the picture of PICTURE (its tables, frame and scans, without its own APPn and COM
segments). The rights, maker notes, thumbnails and previews stay as the original holds them; only
the pixels are our own, so the sample is a few KB where the original is MBs.

    make-sample.py ORIGINAL PICTURE OUT
    make-sample.py --picture PICTURE      # makes our own picture (64 x 48, needs cjpeg)
"""
import struct
import subprocess
import sys


def segments(data):
    """(marker, bytes of the whole segment) up to the first SOS; the rest as one piece."""
    if data[:2] != b"\xff\xd8":
        sys.exit("not a JPEG")
    out, pos = [], 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            sys.exit("no marker at offset %d" % pos)
        marker = data[pos + 1]
        if marker == 0xFF:  # fill byte
            pos += 1
            continue
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker == 0xDA:
            out.append((marker, data[pos:]))
            return out
        out.append((marker, data[pos:pos + 2 + length]))
        pos += 2 + length
    sys.exit("no scan")


def is_metadata(marker):
    return (0xE0 <= marker <= 0xEF and marker != 0xEE) or marker == 0xFE


def make_picture(path):
    # A diagonal colour ramp: smooth, so it compresses to about 1 KB.
    width, height = 64, 48
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes((x * 4, y * 5, (x + y) * 2))
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(rows)
    jpeg = subprocess.run(["cjpeg", "-quality", "85"], input=ppm, capture_output=True, check=True).stdout
    open(path, "wb").write(jpeg)


def main(argv):
    if len(argv) == 3 and argv[1] == "--picture":
        make_picture(argv[2])
        return
    if len(argv) != 4:
        sys.exit(__doc__)
    original = segments(open(argv[1], "rb").read())
    picture = segments(open(argv[2], "rb").read())
    out = bytearray(b"\xff\xd8")
    for marker, segment in original:
        if is_metadata(marker):
            out += segment
    for marker, segment in picture:
        if not is_metadata(marker):
            out += segment
    open(argv[3], "wb").write(out)


if __name__ == "__main__":
    main(sys.argv)
