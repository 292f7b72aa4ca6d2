#!/usr/bin/env python3
"""The preset browser's pictures: the tab on the right edge, the panel's shadow, frame and
windows, the label tapes, the keys, and the two glyph sheets of hand-drawn capitals (41 cells
in the glyph order, at the exact cell sizes of each variant).

    python3 gen/presets.py [OUT]
"""

import os
import sys

import _gear as G
from _gear import fmt

S = G.S

TAB = (1122, 96, 30, 150)
NARROW, WIDE = (896, 72, 250, 618), (706, 72, 440, 618)

K_INK, K_CREAM, K_YELLOW = "#1c0e06", "#fae2a4", "#e8b923"
PANEL = "#1d1610"

ORDER = "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"
# sheet: (cell widths at 1x, 2x, 3x; cell heights; ink width, cap top, cap height, stroke in design px)
SHEETS = {"presetsGlyphsLarge": ((11, 19, 27), (16, 32, 48), 6.4, 3.7, 8.6, 1.3),
          "presetsGlyphsSmall": ((9, 16, 22), (13, 26, 39), 5.12, 3.1, 6.8, 1.1)}

# Capitals drawn as strokes on a 4 x 6 grid (x right, y down): M, L, Q and Z, absolute.
GLYPHS = {
    "0": "M2 0Q4 0 4 3Q4 6 2 6Q0 6 0 3Q0 0 2 0ZM3.2 1.2L0.8 4.8",
    "1": "M0.9 1.2L2.2 0L2.2 6M0.9 6L3.5 6",
    "2": "M0.2 1.2Q0.6 0 2 0Q3.8 0 3.8 1.6Q3.8 2.6 2.8 3.4L0 6L4 6",
    "3": "M0.2 0L3.8 0L1.8 2.5Q4 2.5 4 4.2Q4 6 2 6Q0.6 6 0 5.1",
    "4": "M2.9 6L2.9 0L0 4.2L4 4.2",
    "5": "M3.8 0L0.5 0L0.3 2.7Q1 2.3 2 2.3Q4 2.3 4 4.2Q4 6 2 6Q0.6 6 0 5.1",
    "6": "M3.5 0.3Q2.9 0 2.2 0Q0 0 0 3.2L0 4Q0 6 2 6Q4 6 4 4.1Q4 2.4 2 2.4Q0.6 2.4 0 3.4",
    "7": "M0 0L4 0L1.4 6",
    "8": "M2 2.8Q0.4 2.8 0.4 1.4Q0.4 0 2 0Q3.6 0 3.6 1.4Q3.6 2.8 2 2.8Q0 2.8 0 4.4Q0 6 2 6Q4 6 4 4.4Q4 2.8 2 2.8Z",
    "9": "M0.5 5.7Q1.1 6 1.8 6Q4 6 4 2.8L4 2Q4 0 2 0Q0 0 0 1.9Q0 3.6 2 3.6Q3.4 3.6 4 2.6",
    ".": "M1.9 5.8L2.1 5.8",
    "-": "M0.7 3.3L3.3 3.3",
    "+": "M0.4 3.2L3.6 3.2M2 1.6L2 4.8",
    "%": "M0.2 6L3.8 0M0.9 0.3Q1.7 0.3 1.7 1.1Q1.7 1.9 0.9 1.9Q0.1 1.9 0.1 1.1Q0.1 0.3 0.9 0.3Z"
         "M3.1 4.1Q3.9 4.1 3.9 4.9Q3.9 5.7 3.1 5.7Q2.3 5.7 2.3 4.9Q2.3 4.1 3.1 4.1Z",
    " ": "",
    "A": "M0 6L2 0L4 6M0.7 4L3.3 4",
    "B": "M0 3L2.5 3Q4 3 4 4.5Q4 6 2.5 6L0 6L0 0L2.3 0Q3.7 0 3.7 1.5Q3.7 3 2.3 3",
    "C": "M4 0.9Q3.4 0 2.2 0Q0 0 0 3Q0 6 2.2 6Q3.4 6 4 5.1",
    "D": "M0 0L0 6L1.8 6Q4 6 4 3Q4 0 1.8 0Z",
    "E": "M4 0L0 0L0 6L4 6M0 3L3 3",
    "F": "M4 0L0 0L0 6M0 3L3 3",
    "G": "M4 0.9Q3.4 0 2.2 0Q0 0 0 3Q0 6 2.2 6Q4 6 4 4L4 3.2L2.3 3.2",
    "H": "M0 0L0 6M4 0L4 6M0 3L4 3",
    "I": "M0.9 0L3.1 0M2 0L2 6M0.9 6L3.1 6",
    "J": "M1.2 0L4 0M3.2 0L3.2 4.4Q3.2 6 1.6 6Q0.4 6 0 5",
    "K": "M0 0L0 6M4 0L0 3.6M1.4 2.5L4 6",
    "L": "M0 0L0 6L4 6",
    "M": "M0 6L0 0L2 3.6L4 0L4 6",
    "N": "M0 6L0 0L4 6L4 0",
    "O": "M2 0Q4 0 4 3Q4 6 2 6Q0 6 0 3Q0 0 2 0Z",
    "P": "M0 6L0 0L2.4 0Q4 0 4 1.6Q4 3.2 2.4 3.2L0 3.2",
    "Q": "M2 0Q4 0 4 3Q4 6 2 6Q0 6 0 3Q0 0 2 0ZM2.5 4.3L4 6.1",
    "R": "M0 6L0 0L2.4 0Q4 0 4 1.6Q4 3.2 2.4 3.2L0 3.2M2.1 3.2L4 6",
    "S": "M3.8 0.8Q3.2 0 2 0Q0.2 0 0.2 1.5Q0.2 2.8 2 3Q4 3.2 4 4.6Q4 6 2 6Q0.7 6 0 5.1",
    "T": "M0 0L4 0M2 0L2 6",
    "U": "M0 0L0 4.2Q0 6 2 6Q4 6 4 4.2L4 0",
    "V": "M0 0L2 6L4 0",
    "W": "M0 0L0.8 6L2 2.2L3.2 6L4 0",
    "X": "M0 0L4 6M4 0L0 6",
    "Y": "M0 0L2 3L4 0M2 3L2 6",
    "Z": "M0 0L4 0L0 6L4 6",
}


def transform_path(d, fx, fy):
    """Maps a glyph path's grid coordinates through fx and fy."""
    out, tok, i = [], "", 0
    nums, cmd = [], None

    def flush():
        if cmd is None:
            return
        vals = []
        for k in range(0, len(nums), 2):
            vals.append("%s %s" % (fmt(fx(nums[k])), fmt(fy(nums[k + 1]))))
        out.append(cmd + " ".join(vals))
    buf = ""
    for ch in d + "\0":
        if ch.isalpha() or ch == "\0":
            if buf:
                nums.append(float(buf))
                buf = ""
            flush()
            if ch == "Z":
                out.append("Z")
                cmd, nums = None, []
            else:
                cmd, nums = ch, []
        elif ch in " ,":
            if buf:
                nums.append(float(buf))
                buf = ""
        elif ch == "-" and buf:
            nums.append(float(buf))
            buf = "-"
        else:
            buf += ch
    return "".join(out)


def glyph_sheet(name, variant):
    cells, heights, ink, top, cap, stroke = SHEETS[name]
    k = variant
    cw, ch = cells[k - 1], heights[k - 1]
    s = stroke * k
    bw, bh = ink * k - s, cap * k - s
    parts = []
    for i, c in enumerate(ORDER):
        d = GLYPHS[c]
        if not d:
            continue
        x0 = i * cw + s / 2
        y0 = top * k + s / 2
        td = transform_path(d, lambda x: x0 + x * bw / 4, lambda y: y0 + y * bh / 6)
        parts.append(G.path(td, 'fill="none" stroke="#fff" stroke-width="%s" stroke-linecap="round" '
                               'stroke-linejoin="round"' % fmt(s)))
    w = cw * len(ORDER)
    return (w, ch), "".join(parts)


# --- stretchable pictures --------------------------------------------------------------------

def tab_shape(x, y, w, h, r=8):
    """A tab fastened to the right edge: rounded on the left, square on the right."""
    return ("M%s %sH%sQ%s %s %s %sV%sQ%s %s %s %sH%sZ"
            % tuple(fmt(v) for v in (x + w, y, x + r, x, y, x, y + r, y + h - r, x, y + h, x + r, y + h, x + w)))


def leather(defs, gid, x, y, w, h):
    defs.append(G.lin(gid, [(0, "#5a3b24"), (0.5, "#44301f"), (1, "#2e2016")], 0, 0, 1, 0))
    defs.append(G.lin(gid + "e", [(0, "#fff", 0.3), (1, "#000", 0.4)], 0, 0, 1, 1))
    return (G.path(tab_shape(x + 1.5, y + 2, w - 1.5, h - 2), 'fill="#000" fill-opacity="0.45"') +
            G.path(tab_shape(x, y, w, h - 1), 'fill="url(#%s)" stroke="#1a110a" stroke-width="1"' % gid) +
            G.path(tab_shape(x + 3, y + 3, w - 3, h - 7, 6),
                   'fill="none" stroke="%s" stroke-opacity="0.6" stroke-width="0.8" stroke-dasharray="2.5 2"' % K_YELLOW))


def presets_tab(defs):
    x, y, w, h = 0, 0, TAB[2], TAB[3]
    body = leather(defs, "lt", x, y, w, h)
    body += ('<g transform="translate(%s %s) rotate(-90)">%s</g>'
             % (fmt(w / 2 + 4.5), fmt(h / 2), G.text(0, 0, "PRESETS", 13, K_YELLOW, spacing=2.2)))
    return body


def presets_tab_x(defs):
    w, h = TAB[2], 112
    body = leather(defs, "lt", 0, 0, w, h)
    c = h / 2
    body += G.path("M%s %sL%s %sM%s %sL%s %s" % tuple(fmt(v) for v in (w / 2 - 6, c - 6, w / 2 + 6, c + 6,
                                                                        w / 2 + 6, c - 6, w / 2 - 6, c + 6)),
                   'stroke="%s" stroke-width="2.6" stroke-linecap="round"' % K_CREAM)
    return body


def chevron(defs, left):
    w = TAB[2]
    body = leather(defs, "lt", 0, 0, w, w)
    c = w / 2
    dx = -1 if left else 1
    body += G.path("M%s %sL%s %sL%s %s" % tuple(fmt(v) for v in (c - 3 * dx, c - 6, c + 3 * dx, c, c - 3 * dx, c + 6)),
                   'fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"' % K_CREAM)
    return body


def shadow(defs):
    defs.append(G.blur("sb", 9, region=(0, 0, 140, 140)))
    return G.rrect(20, 20, 100, 100, 10, 'fill="#000" fill-opacity="0.75" filter="url(#sb)"')


def border(defs):
    defs.append(G.lin("fr", [(0, "#6b5434"), (0.5, "#3d2e1d"), (1, "#241a10")], 0, 0, 1, 1))
    return (G.rrect(0, 0, 64, 64, 10, 'fill="url(#fr)"') +
            G.rrect(1, 1, 62, 62, 9, 'fill="none" stroke="#d9b46a" stroke-opacity="0.55" stroke-width="1"') +
            G.rrect(6, 6, 52, 52, 6, 'fill="%s" stroke="#0c0805" stroke-width="1.2"' % PANEL) +
            G.rrect(0, 0, 64, 64, 10, 'fill="none" stroke="#0c0805" stroke-width="1"'))


def window(defs, fill, edge):
    defs.append(G.lin("ws", [(0, "#000", 0.7), (1, "#000", 0)]))
    return (G.rrect(0, 0, 32, 32, 5, 'fill="%s"' % fill) +
            G.rrect(0.5, 0.5, 31, 31, 4.5, 'fill="none" stroke="%s" stroke-width="1"' % edge) +
            G.path("M1.5 6.5V5Q1.5 1.5 5 1.5H27Q30.5 1.5 30.5 5", 'fill="none" stroke="#000" stroke-opacity="0.6" stroke-width="2.5"'))


def tape(colour, h=18):
    """Masking tape: torn ends within the 6-pixel borders, flat in the middle."""
    left = [(6, 0), (2.2, 0), (3.4, 2.6), (1.0, 4.8), (2.6, 7.4), (0.4, 9.8), (2.4, 12.2), (0.8, 14.8), (2.6, 18)]
    pts = [(x, y * h / 18) for x, y in left] + [(6, h)]
    right = [(128 - x, y) for x, y in reversed(pts)]
    poly = [(6, 0)] + [p for p in pts] + [(122, h)] + right[1:] + [(122, 0)]
    shape = "M" + " L".join("%s %s" % (fmt(a), fmt(b)) for a, b in poly) + "Z"
    return (G.path(shape, 'fill="%s"' % colour) +
            G.rrect(0, 0.5, 128, 1.2, 0, 'fill="#fff" fill-opacity="0.28"') +
            G.rrect(0, h - 1.4, 128, 1.4, 0, 'fill="#000" fill-opacity="0.16"'))


def key(defs, gid, colour, h):
    defs.append(G.lin(gid, [(0, G.shade(colour, 0.22)), (0.5, colour), (1, G.shade(colour, -0.28))]))
    return (G.rrect(1, 1.5, 95, h - 1.5, 6, 'fill="#000" fill-opacity="0.5"') +
            G.rrect(0, 0, 95, h - 1.5, 6, 'fill="url(#%s)" stroke="#120b06" stroke-width="1"' % gid) +
            G.rrect(3, 2, 89, 4, 2, 'fill="#fff" fill-opacity="0.22"'))


def main(argv):
    out = G.Out(argv)

    def pic(name, w, h, fn, *a):
        defs = []
        body = fn(defs, *a)
        out.picture(name, (0, 0, w, h), defs, body)

    pic("presetsTab", TAB[2], TAB[3], presets_tab)
    pic("presetsTabX", TAB[2], 112, presets_tab_x)
    pic("presetsChevronL", TAB[2], TAB[2], chevron, True)
    pic("presetsChevronR", TAB[2], TAB[2], chevron, False)
    pic("presetsShadow", 140, 140, shadow)
    pic("presetsBorder", 64, 64, border)
    pic("presetsWindow", 32, 32, window, "#0e0a07", "#4a3826")
    pic("presetsWindowSheet", 32, 32, window, "#2a1f15", K_YELLOW)
    pic("presetsTape", 128, 18, lambda d: tape("#e8dcbc"))
    pic("presetsTapeUser", 128, 18, lambda d: tape("#bcd8c8"))
    pic("presetsTapeChip", 128, 18, lambda d: tape("#f3c84a"))
    pic("presetsKeyRed", 96, 30, key, "kr", "#a8321f", 30)
    pic("presetsKeyTape", 96, 30, key, "kt", "#e4d3ab", 30)
    pic("presetsKeyRedSlim", 96, 26, key, "kr", "#a8321f", 26)
    pic("presetsKeyTapeSlim", 96, 26, key, "kt", "#e4d3ab", 26)

    for name in SHEETS:
        for v in (1, 2, 3):
            (w, h), body = glyph_sheet(name, v)
            out.picture(name, (0, 0, w, h), [], body, variant=None if v == 1 else v)

    out.place("presetsTab", TAB)
    out.place("presetsBrowserNarrow", NARROW)
    out.place("presetsBrowserWide", WIDE)
    out.write_layout("presets", ["Preset browser: the tab on the right edge and the x of the narrow and wide",
                                 "panels (their width and height come from the code). Written by gen/presets.py."])


if __name__ == "__main__":
    main(sys.argv)
