#!/usr/bin/env python3
"""The four page tabs: bakelite keys along the top edge, each with a lamp; the tab of the page
shown ("Down") sits pressed with its lamp lit. Every tab ends at y 64, the limit under which
the Amp page's sliding knobs stay visible.

    python3 gen/tabs.py [OUT]
"""

import sys

import _gear as G

S = G.S

TABS = (("tabStage", "STAGE"), ("tabPedals", "PEDALS"), ("tabAmp", "AMP"), ("tabRack", "RACK"))
X0, STEP, Y, W, H = 16, 124, 16, 116, 48       # base places; the bottom is y 64
GROW = 4                                       # a Down place is larger by this on the top and sides


def tab(i, label, down, defs):
    x = X0 + STEP * i
    cx, cy, cw, ch = x + 5, Y + 4, W - 14, 36
    gid = "t%d%s" % (i, "d" if down else "")
    face = [(0, "#3d3935"), (0.5, "#2b2825"), (1, "#1c1a17")]
    if down:
        face = [(0, "#2f2c28"), (0.5, "#211f1c"), (1, "#161412")]
    defs.append(G.lin(gid + "f", face))
    defs.append(G.lin(gid + "e", [(0, "#ffffff", 0.35), (0.5, "#ffffff", 0.04), (1, "#000000", 0.5)]))
    defs.append(G.blur(gid + "s", 1.4 if down else 2.4))
    sh = (1.2, 1.6) if down else (2.4, 3.4)
    out = [G.rrect(cx + sh[0], cy + sh[1], cw, ch, 7, 'fill="#000" fill-opacity="0.6" filter="url(#%ss)"' % gid),
           G.rrect(cx, cy, cw, ch, 7, 'fill="url(#%sf)"' % gid),
           G.rrect(cx + 0.8, cy + 0.8, cw - 1.6, ch - 1.6, 6.4, 'fill="none" stroke="url(#%se)" stroke-width="1.4"' % gid),
           G.rrect(cx, cy, cw, ch, 7, 'fill="none" stroke="#0b0a09" stroke-width="0.8"')]
    lx, ly = cx + 14, cy + ch / 2
    if down:
        hd, hb = G.halo(gid + "h", lx, ly, 15, S.ACCENT, 0.75)
        defs += hd
        out.append(hb)
    d, b = G.jewel(gid + "l", lx, ly, 3.6, S.ACCENT, down, bezel=False)
    defs += d
    out.append(G.circle(lx, ly, 5, 'fill="#0c0b0a"'))
    out.append(b)
    ink = "#ffd7a6" if down else S.INK
    tx = cx + 14 + (cw - 14) / 2 + 2
    out.append(G.text(tx, cy + ch / 2 + 5, label, 14, ink, spacing=1.6))
    if down:
        out.append(G.rrect(tx - 22, cy + ch - 7, 44, 2, 1, 'fill="%s" fill-opacity="0.9"' % S.ACCENT))
    return "".join(out)


def main(argv):
    out = G.Out(argv)
    for i, (name, label) in enumerate(TABS):
        x = X0 + STEP * i
        base = (x, Y, W, H)
        defs = []
        out.picture(name, base, defs, tab(i, label, False, defs))
        out.place(name, base)
        down = (x - GROW, Y - GROW, W + 2 * GROW, H + GROW)
        defs = []
        out.picture(name + "Down", down, defs, tab(i, label, True, defs))
        out.place(name + "Down", down)
    out.write_layout("tab", ["Page tabs along the top edge; every tab ends at y 64. Written by gen/tabs.py."])


if __name__ == "__main__":
    main(sys.argv)
