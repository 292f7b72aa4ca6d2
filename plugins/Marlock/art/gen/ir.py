#!/usr/bin/env python3
"""The impulse-response strip under the cabinet keys: an amber plate with its name window and
LOAD key. The code letters the window; the plate carries "IR" and "LOAD".

    python3 gen/ir.py [OUT]
"""

import sys

import _gear as G

S = G.S

# Under the Cab, Speaker and Mic keys of the Amp page's key plate, clear of its screws.
STRIP = (246, 702, 660, 46)
NAME = (STRIP[0] + 58, STRIP[1] + 6, 432, 34)
LOAD = (STRIP[0] + 502, STRIP[1] + 6, 146, 34)
PLATE_INK = "#2a1a10"


def strip(defs):
    x, y, w, h = STRIP
    defs.append(G.lin("amber", [(0, "#f4cf6e"), (0.5, S.IR_PLATE), (1, "#c7962c")]))
    defs.append(G.lin("edge", [(0, "#fff", 0.55), (0.5, "#fff", 0.05), (1, "#000", 0.45)]))
    out = [G.rrect(x + 1, y + 1, w - 2, h - 2, 6, 'fill="url(#amber)"'),
           G.rrect(x + 1.8, y + 1.8, w - 3.6, h - 3.6, 5.2, 'fill="none" stroke="url(#edge)" stroke-width="1.4"'),
           G.rrect(x + 1, y + 1, w - 2, h - 2, 6, 'fill="none" stroke="%s" stroke-width="2"' % PLATE_INK)]
    for sx in (x + 10, x + w - 10):
        d, b = G.screw("irs%d" % sx, sx, y + h / 2, 3.6, angle=30)
        defs += d
        out.append(b)
    out.append(G.text(x + 36, y + 31, "IR", 19, PLATE_INK, spacing=1))
    nx, ny, nw, nh = NAME
    defs.append(G.lin("win", [(0, "#060403"), (1, S.IR_WINDOW)]))
    out.append(G.rrect(nx - 1.5, ny - 1.5, nw + 3, nh + 3, 5, 'fill="#000" fill-opacity="0.35"'))
    out.append(G.rrect(nx, ny, nw, nh, 4, 'fill="url(#win)" stroke="%s" stroke-width="1.5"' % PLATE_INK))
    out.append(G.rrect(nx + 2, ny + 1.5, nw - 4, 5, 2.5, 'fill="#fff" fill-opacity="0.05"'))
    lx, ly, lw, lh = LOAD
    defs.append(G.lin("load", [(0, G.shade(S.IR_LOAD, 0.25)), (1, G.shade(S.IR_LOAD, -0.2))]))
    out.append(G.rrect(lx + 1, ly + 2, lw, lh, 5, 'fill="#000" fill-opacity="0.35"'))
    out.append(G.rrect(lx, ly, lw, lh, 5, 'fill="url(#load)" stroke="%s" stroke-width="2"' % PLATE_INK))
    out.append(G.rrect(lx + 3, ly + 2.5, lw - 6, 5, 2.5, 'fill="#fff" fill-opacity="0.16"'))
    out.append(G.text(lx + lw / 2, ly + 23, "LOAD", 15, S.INK, spacing=2))
    return "".join(out)


def main(argv):
    out = G.Out(argv)
    defs = []
    out.picture("irStrip", STRIP, defs, strip(defs))
    out.place("irStrip", STRIP)
    out.place("irName", NAME)
    out.place("irLoad", LOAD)
    out.write_layout("ir", ["Impulse-response strip with its name window and LOAD key. Written by gen/ir.py."])


if __name__ == "__main__":
    main(sys.argv)
