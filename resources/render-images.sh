#!/bin/sh
# Redraws the committed PNG and ICO files from their SVG sources. Run by hand after editing an
# SVG (needs librsvg2-bin and python3); the build only uses the committed results.
set -eu
cd "$(dirname "$0")"
ICON=../packaging/icons/org.quib.Quib.svg
rsvg-convert -w 256 -h 256 "$ICON" -o icons/quib.png
# The program's own copy, at the size the main window shows it.
rsvg-convert -w 72 -h 72 "$ICON" -o icons/quib-72.png
rsvg-convert -w 32 -h 32 cursors/link.svg -o cursors/link.png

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
