#!/bin/sh
# Redraws the committed PNG and ICO files from their SVG sources. Run by hand after editing an
# SVG (needs librsvg2-bin and python3); the build only uses the committed results.
set -eu
cd "$(dirname "$0")"
ICON=../packaging/icons/org.quib.quib.svg
rsvg-convert -w 256 -h 256 "$ICON" -o icons/quib.png
# The program's own copy, at the size the main window shows it.
rsvg-convert -w 72 -h 72 "$ICON" -o icons/quib-72.png
rsvg-convert -w 32 -h 32 cursors/link.svg -o cursors/link.png

# The main window's picture as raw pixels, which it shows without decoding a PNG: B, G, R, A
# bytes, not premultiplied (QImage::Format_ARGB32 on a little-endian machine).
for png in icons/quib-72.png icons/quib-144.png; do
    python3 - "$png" "${png%.png}.argb" <<'PY'
import struct, sys, zlib
# Only what our PNG files are: 8-bit RGBA, not interlaced.
def decode(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, out, prev = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(width):
            r, g, b_, al = line[x * 4:x * 4 + 4]
            out += bytes((b_, g, r, al))
        prev = line
    return out
open(sys.argv[2], "wb").write(decode(sys.argv[1]))
PY
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in 16 24 32 48 64 256; do
    rsvg-convert -w $s -h $s "$ICON" -o "$tmp/$s.png"
done
# An ICO file whose entries are PNG images (read by Windows Vista and later).
python3 - "$tmp" windows/quib.ico <<'PY'
import struct, sys
sizes = [16, 24, 32, 48, 64, 256]
images = [open(f"{sys.argv[1]}/{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for s, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(sys.argv[2], "wb").write(out + b"".join(images))
PY
