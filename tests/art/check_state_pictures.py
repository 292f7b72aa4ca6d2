#!/usr/bin/env python3
"""State pictures line up with their base pixel for pixel: each committed state picture, laid
over its base picture, gives the drawing of the base with only that change, at 1x and 2x, in
the picture's area and a margin of 3 design pixels around it (so a change that leaks past the
picture's edge shows too).

    check_state_pictures.py ART_DIR
"""

import os
import struct
import subprocess
import sys
import zlib

MARGIN = 3
TOLERANCE = 8          # of 255, per premultiplied channel


def decode_png(data):
    """RGBA rows of an 8-bit RGB or RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and colour in (2, 6) and interlace == 0
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if channels == 3:
            rgba = bytearray(width * 4)
            for x in range(width):
                rgba[x * 4:x * 4 + 3] = line[x * 3:x * 3 + 3]
                rgba[x * 4 + 3] = 255
            line = rgba
        rows.append(line)
    return width, height, rows


def render(svg_text, zoom):
    out = subprocess.run(["rsvg-convert", "--zoom", str(zoom), "--format", "png"], input=svg_text.encode(),
                         stdout=subprocess.PIPE, check=True).stdout
    return decode_png(out)


def premultiplied(px):
    r, g, b, a = px
    return (r * a // 255, g * a // 255, b * a // 255, a)


def over(top, bottom):
    """Straight-alpha source-over, premultiplied result."""
    tr, tg, tb, ta = premultiplied(top)
    br, bg, bb, ba = premultiplied(bottom)
    k = 255 - ta
    return (tr + br * k // 255, tg + bg * k // 255, tb + bb * k // 255, ta + ba * k // 255)


def check(sheet, art, name, zoom):
    base, base_body, truth_body = sheet.checks[name]
    x, y, w, h = sheet.pictures[name][0]
    area = (x - MARGIN, y - MARGIN, w + 2 * MARGIN, h + 2 * MARGIN)
    bw, bh, base_rows = render(sheet.doc.picture(area, base_body), zoom)
    _, _, truth_rows = render(sheet.doc.picture(area, truth_body), zoom)
    with open(os.path.join(art, "svg", name + ".svg")) as f:
        ow, oh, over_rows = render(f.read(), zoom)
    off = MARGIN * zoom
    bad = 0
    where = []
    for yy in range(bh):
        for xx in range(bw):
            i = xx * 4
            b = tuple(base_rows[yy][i:i + 4])
            ox, oy = xx - off, yy - off
            if 0 <= ox < ow and 0 <= oy < oh:
                got = over(tuple(over_rows[oy][ox * 4:ox * 4 + 4]), b)
            else:
                got = premultiplied(b)
            want = premultiplied(tuple(truth_rows[yy][i:i + 4]))
            if max(abs(p - q) for p, q in zip(got, want)) > TOLERANCE:
                bad += 1
                where.append((xx, yy))
    if where and os.environ.get("SHOW_WHERE"):
        xs, ys = [p[0] for p in where], [p[1] for p in where]
        print(name, zoom, "area", area, "bad box", min(xs), min(ys), max(xs), max(ys))
    return bad


def main():
    art = os.path.abspath(sys.argv[1])
    sys.path.insert(0, os.path.join(art, "gen"))
    import amp
    import stage
    problems, checked = [], 0
    for sheet in (amp.build()[0], stage.build()):
        for name in sorted(sheet.checks):
            for zoom in (1, 2):
                bad = check(sheet, art, name, zoom)
                checked += 1
                if bad:
                    problems.append("%s over %s at %dx: %d pixels differ from the drawing with that change"
                                    % (name, sheet.checks[name][0], zoom, bad))
    print("%d state pictures checked" % checked)
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
