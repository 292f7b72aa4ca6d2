#!/usr/bin/env python3
"""The Rack page close-up: a road case with the Reverb and Delay units in two slots 175.85
apart, its power and meter column, the case's lid leaning beside it, and every state picture,
knob still and place of the page.

    python3 gen/rack.py [OUT]
"""

import math
import sys

import _gear as G
from _gear import fmt

S = G.S

SLOT_X, SLOT_Y, SLOT_W, SLOT_H = 116, 118.075, 400, 168
SLOT_D = 175.85
POWER_ON = (564, 128, 31, 41)
METER = (546, 450, 116, 46)
METER_PIVOT = (604, 562.5, 97, 0)
COLUMN = (530, 108, 150, 474)
KNOB = 52
IO = (("rackInput", "rackKnobInput", "rackCapInput", "INPUT", 605, 250),
      ("rackOutput", "rackKnobOutput", "rackCapOutput", "OUTPUT", 605, 358))
POWER_LAMP = (635, 148.5)

CASE = (84, 88, 624, 514)
FLOOR = 632
LID = (742, 130, 332, 474)

UNITS = {
    "Reverb": dict(title="PLATE REVERB", lamp="#ffb13b",
                   knobs=(("rackReverbDecay", "rackKnobReverbDecay", "DECAY", 150),
                          ("rackReverbMix", "rackKnobReverbMix", "MIX", 240))),
    "Delay": dict(title="PING-PONG DELAY", lamp="#6fe36a",
                  knobs=(("rackDelayTime", "rackKnobDelayTime", "TIME", 112),
                         ("rackDelayRepeats", "rackKnobDelayRepeats", "REPEATS", 187),
                         ("rackDelayMix", "rackKnobDelayMix", "MIX", 262))),
}
ROCKER = (300, 66, 30, 44)        # in the unit, from its top-left
UNIT_LAMP = (352, 88)
KNOB_Y = 86


def slot(k):
    return (SLOT_X, SLOT_Y + (k - 1) * SLOT_D, SLOT_W, SLOT_H)


def rocker(gid, rect, on, defs, marks=True):
    """A black rocker switch in its bezel, front view; the pressed half sits low and dark.
    on: the upper half ("I") is pressed."""
    x, y, w, h = rect
    defs.append(G.lin(gid + "u", [(0, "#4a4641"), (1, "#1c1a17")]))
    defs.append(G.lin(gid + "d", [(0, "#121110"), (1, "#2a2724")]))
    out = [G.rrect(x, y, w, h, 3, 'fill="#0b0a09" stroke="#4a4742" stroke-width="1"')]
    ix, iy, iw, ih = x + 3, y + 3, w - 6, h - 6
    mid = iy + ih / 2
    if on:
        up = G.rrect(ix, iy, iw, ih / 2, 2, 'fill="url(#%sd)"' % gid)
        dn = G.rrect(ix, mid, iw, ih / 2, 2, 'fill="url(#%su)"' % gid)
        lip = G.path("M%s %sH%s" % (fmt(ix), fmt(mid + 0.5), fmt(ix + iw)), 'stroke="#8a857d" stroke-width="1.2"')
    else:
        up = G.rrect(ix, iy, iw, ih / 2, 2, 'fill="url(#%su)"' % gid)
        dn = G.rrect(ix, mid, iw, ih / 2, 2, 'fill="url(#%sd)"' % gid)
        lip = G.path("M%s %sH%s" % (fmt(ix), fmt(mid - 0.5), fmt(ix + iw)), 'stroke="#000" stroke-width="1.4"')
    out += [up, dn, lip]
    out.append(G.rrect(ix + 1, iy + 1, iw - 2, 2, 1, 'fill="#fff" fill-opacity="%s"' % ("0.08" if on else "0.22")))
    if marks:
        cx = x + w / 2
        out.append(G.path("M%s %sv%s" % (fmt(cx), fmt(iy + ih * 0.14), fmt(ih * 0.2)),
                          'stroke="%s" stroke-width="1.6" stroke-linecap="round"' % S.INK))
        out.append(G.circle(cx, iy + ih * 0.76, ih * 0.09, 'fill="none" stroke="%s" stroke-width="1.3"' % S.INK))
    return "".join(out)


def lamp_bezel(gid, cx, cy, defs):
    defs.append(G.rad(gid, [(0, "#fbfbf8"), (0.6, "#a9a7a0"), (1, "#55524c")], cx - 5, cy - 6, 17))
    return (G.circle(cx + 1, cy + 1.4, 11.5, 'fill="#000" fill-opacity="0.45"') +
            G.circle(cx, cy, 11, 'fill="url(#%s)" stroke="#3c3934" stroke-width="0.8"' % gid) +
            G.circle(cx, cy, 8.6, 'fill="#14110f"'))


def glass(gid, cx, cy, colour, lit, defs):
    d, b = G.jewel(gid, cx, cy, 7.8, colour, lit, bezel=False)
    defs += d
    if lit:
        hd, hb = G.halo(gid + "h", cx, cy, 20, colour, 0.85)
        defs += hd
        return hb + b
    return b


def knob_shadow(gid, kx, ky, r, defs):
    defs.append(G.blur(gid, 1.5))
    return G.circle(kx + 1.2, ky + 1.6, r, 'fill="#000" fill-opacity="0.6" filter="url(#%s)"' % gid)


def ear(gid, x, y, h, defs, right):
    """A silver rack ear with two screws and a handle."""
    defs.append(G.lin(gid, [(0, "#e9e8e4"), (0.5, "#bdbbb5"), (1, "#8b8881")], 0, 0, 1, 1))
    out = [G.rrect(x, y, 26, h, 2, 'fill="url(#%s)" stroke="#5d5a54" stroke-width="0.8"' % gid)]
    for sy in (y + 16, y + h - 16):
        d, b = G.screw(gid + "s%d" % int(sy), x + 13, sy, 4.6, angle=40)
        defs += d
        out.append(b)
    hx = x + 13
    out.append(G.rrect(hx - 4.5 + 1.2, y + 34 + 1.6, 9, h - 68, 4.5, 'fill="#000" fill-opacity="0.35"'))
    defs.append(G.lin(gid + "h", [(0, "#7d7a74"), (0.3, "#fafaf7"), (0.6, "#c3c1bb"), (1, "#6a675f")], 0, 0, 1, 0))
    out.append(G.rrect(hx - 4.5, y + 34, 9, h - 68, 4.5, 'fill="url(#%sh)" stroke="#4d4a45" stroke-width="0.7"' % gid))
    return "".join(out)


def unit(name, k, defs):
    """A rack unit in slot k: black anodised panel, cream lettering, knob scales, rocker off,
    dark lamp. Knobs and lit parts are separate pictures."""
    u = UNITS[name]
    x, y, w, h = slot(k)
    gid = "u" + name
    defs.append(G.lin(gid + "p", [(0, "#34312d"), (0.12, "#26231f"), (0.88, "#1b1916"), (1, "#111010")]))
    out = [G.rrect(x, y, w, h, 2, 'fill="#0a0908"'),
           G.rrect(x + 22, y + 1, w - 44, h - 2, 2, 'fill="url(#%sp)" stroke="#4a4640" stroke-width="0.8"' % gid)]
    # fine brushing
    lines = "".join("M%s %sH%s" % (fmt(x + 24), fmt(y + 3 + 3 * i), fmt(x + w - 24)) for i in range(int((h - 6) / 3)))
    out.append(G.path(lines, 'stroke="#fff" stroke-opacity="0.025" stroke-width="1"'))
    out.append(G.path("M%s %sH%s" % (fmt(x + 23), fmt(y + 2), fmt(x + w - 23)), 'stroke="#fff" stroke-opacity="0.18" stroke-width="1"'))
    out.append(ear(gid + "l", x, y, h, defs, False))
    out.append(ear(gid + "r", x + w - 26, y, h, defs, True))
    out.append(G.text(x + 40, y + 32, u["title"], 17, S.INK, anchor="start", spacing=1.5))
    out.append(G.path("M%s %sH%s" % (fmt(x + 40), fmt(y + 40), fmt(x + 282)), 'stroke="%s" stroke-opacity="0.45" stroke-width="1"' % S.INK))
    for place, still, legend, kx in u["knobs"]:
        cx, cy = x + kx, y + KNOB_Y
        out.append(G.knob_scale(cx, cy, 29, 33, S.INK, width=1.1))
        out.append(knob_shadow(gid + place, cx, cy, 24, defs))
        out.append(G.text(cx, y + 136, legend, 10.5, S.INK, spacing=1.2))
    rx, ry, rw, rh = ROCKER
    out.append(rocker(gid + "r", (x + rx, y + ry, rw, rh), False, defs))
    out.append(G.text(x + rx + rw / 2, y + 136, "ON", 10.5, S.INK, spacing=1.2))
    lx, ly = x + UNIT_LAMP[0], y + UNIT_LAMP[1]
    out.append(lamp_bezel(gid + "lb", lx, ly, defs))
    out.append(glass(gid + "lg", lx, ly, u["lamp"], False, defs))
    return "".join(out)


def backdrop(defs):
    defs.append(G.lin("wall", [(0, "#141110"), (0.7, "#1f1a16"), (1, "#2a211a")], user=(0, 0, 0, FLOOR)))
    defs.append(G.lin("boards", [(0, "#4a3423"), (1, "#2b1f16")], user=(0, FLOOR, 0, 768)))
    defs.append(G.rad("spot", [(0, "#ffdcaa", 0.2), (0.55, "#ffdcaa", 0.06), (1, "#000", 0)], 420, 330, 620))
    out = ['<rect x="0" y="0" width="1152" height="%s" fill="url(#wall)"/>' % fmt(FLOOR),
           '<rect x="0" y="%s" width="1152" height="%s" fill="url(#boards)"/>' % (fmt(FLOOR), fmt(768 - FLOOR))]
    seams = "".join("M0 %sH1152" % fmt(FLOOR + v) for v in (0, 30, 66, 108))
    out.append(G.path(seams, 'stroke="#120d09" stroke-width="2"'))
    out.append(G.path("".join("M0 %sH1152" % fmt(FLOOR + v + 2) for v in (0, 30, 66, 108)),
                      'stroke="#6a5038" stroke-opacity="0.45" stroke-width="1"'))
    out.append('<rect x="0" y="0" width="1152" height="768" fill="url(#spot)"/>')
    return "".join(out)


def case(defs):
    x, y, w, h = CASE
    defs.append(G.lin("tol", [(0, "#2c2926"), (1, "#151312")], user=(x, y, x + w, y + h)))
    defs.append(G.pebble("tolg", 0.8))
    defs.append(G.lin("alu", [(0, "#f3f2ee"), (0.35, "#c6c4be"), (0.7, "#9a978f"), (1, "#d8d6d0")]))
    defs.append(G.lin("aluv", [(0, "#f3f2ee"), (0.35, "#c6c4be"), (0.7, "#9a978f"), (1, "#d8d6d0")], 0, 0, 1, 0))
    defs.append('<radialGradient id="ball" cx="0.38" cy="0.35" r="0.7">'
                '<stop offset="0" stop-color="#ffffff"/><stop offset="0.45" stop-color="#c9c7c1"/>'
                '<stop offset="1" stop-color="#4d4a44"/></radialGradient>')
    defs.append(G.blur("csh", 4))
    out = []
    # shadow on the floor and wall
    out.append(G.rrect(x + 6, y + 8, w, h + 30, 8, 'fill="#000" fill-opacity="0.55" filter="url(#csh)"'))
    # casters
    for cx in (x + 50, x + w - 50):
        out.append(G.rrect(cx - 20, y + h - 4, 40, 14, 3, 'fill="#2b2926" stroke="#555049" stroke-width="1"'))
        out.append(G.circle(cx, y + h + 16, 14, 'fill="#121110" stroke="#3d3a36" stroke-width="2"'))
        out.append(G.circle(cx, y + h + 16, 5, 'fill="#8d8a84"'))
    out.append(G.rrect(x, y, w, h, 6, 'fill="url(#tol)"'))
    out.append(G.rrect(x, y, w, h, 6, 'fill="url(#tolg)"'))
    # valance around the opening
    ox, oy, ow, oh = x + 16, y + 16, w - 32, h - 32
    out.append(G.rrect(ox - 6, oy - 6, ow + 12, 6, 1, 'fill="url(#alu)"'))
    out.append(G.rrect(ox - 6, oy + oh, ow + 12, 6, 1, 'fill="url(#alu)"'))
    out.append(G.rrect(ox - 6, oy - 6, 6, oh + 12, 1, 'fill="url(#aluv)"'))
    out.append(G.rrect(ox + ow, oy - 6, 6, oh + 12, 1, 'fill="url(#aluv)"'))
    out.append(G.rrect(ox, oy, ow, oh, 1, 'fill="#0c0b0a"'))
    # corner balls
    for cx, cy in ((x + 8, y + 8), (x + w - 8, y + 8), (x + 8, y + h - 8), (x + w - 8, y + h - 8)):
        out.append(G.circle(cx + 1, cy + 1.5, 12, 'fill="#000" fill-opacity="0.4"'))
        out.append(G.circle(cx, cy, 12, 'fill="url(#ball)" stroke="#3d3a35" stroke-width="0.8"'))
    # rails for the units
    for rx in (SLOT_X - 4, SLOT_X + SLOT_W - 18):
        out.append(rail(rx, oy, 22, oh))
    # partition before the column
    cx_, cy_, cw, ch = COLUMN
    out.append(G.rrect(cx_ - 8, oy, 6, oh, 1, 'fill="url(#aluv)"'))
    return "".join(out)


def rail(x, y, w, h):
    out = [G.rrect(x, y, w, h, 1, 'fill="#3a3733" stroke="#5e5a54" stroke-width="0.8"')]
    holes = []
    k = 0
    yy = y + 6
    while yy + 6 < y + h:
        holes.append(G.rrect(x + w / 2 - 3, yy, 6, 6, 0.8, 'fill="#0b0a09"'))
        yy += 14.65
        k += 1
    return "".join(out + holes)


def column(defs):
    x, y, w, h = COLUMN
    defs.append(G.lin("colp", [(0, "#302d29"), (0.1, "#25221f"), (0.9, "#1a1815"), (1, "#100f0e")]))
    out = [G.rrect(x, y, w, h, 3, 'fill="url(#colp)" stroke="#4a4640" stroke-width="0.9"')]
    for sx, sy in ((x + 12, y + 12), (x + w - 12, y + 12), (x + 12, y + h - 12), (x + w - 12, y + h - 12)):
        d, b = G.screw("cs%d%d" % (sx, sy), sx, sy, 4.6, angle=20)
        defs += d
        out.append(b)
    out.append(rocker("pw", POWER_ON, False, defs))
    out.append(lamp_bezel("pwl", POWER_LAMP[0], POWER_LAMP[1], defs))
    out.append(G.text(x + w / 2, 194, "POWER", 11, S.INK, spacing=1.6))
    for place, still, cap, legend, kx, ky in IO:
        out.append(G.text(kx, ky + 58, legend, 11, S.INK, spacing=1.6))
    # meter bezel
    mx, my, mw, mh = METER
    defs.append(G.lin("mbez", [(0, "#5f5b55"), (0.5, "#2a2724"), (1, "#0d0c0b")]))
    out.append(G.rrect(mx - 9, my - 9, mw + 18, mh + 18, 5, 'fill="url(#mbez)" stroke="#6d6962" stroke-width="0.8"'))
    out.append(G.rrect(mx - 1.5, my - 1.5, mw + 3, mh + 3, 2, 'fill="#050404"'))
    out.append(G.text(x + w / 2, my + mh + 30, "LEVEL", 11, S.INK, spacing=1.6))
    return "".join(out)


def lid(defs):
    x, y, w, h = LID
    defs.append(G.lin("lidt", [(0, "#2e2b28"), (1, "#151312")], user=(x, y, x + w, y + h)))
    defs.append(G.pebble("lidg", 0.8))
    defs.append(G.blur("lsh", 5))
    out = [G.rrect(x + 10, y + 12, w, h - 6, 8, 'fill="#000" fill-opacity="0.5" filter="url(#lsh)"'),
           G.rrect(x, y, w, h, 6, 'fill="url(#lidt)"'), G.rrect(x, y, w, h, 6, 'fill="url(#lidg)"')]
    for (ax, ay, aw, ah, g) in ((x, y, w, 10, "alu"), (x, y + h - 10, w, 10, "alu"), (x, y, 10, h, "aluv"),
                                (x + w - 10, y, 10, h, "aluv")):
        out.append(G.rrect(ax, ay, aw, ah, 2, 'fill="url(#%s)" stroke="#5d5a54" stroke-width="0.6"' % g))
    for cx, cy in ((x + 8, y + 8), (x + w - 8, y + 8), (x + 8, y + h - 8), (x + w - 8, y + h - 8)):
        out.append(G.circle(cx + 1, cy + 1.5, 12, 'fill="#000" fill-opacity="0.4"'))
        out.append(G.circle(cx, cy, 12, 'fill="url(#ball)" stroke="#3d3a35" stroke-width="0.8"'))
    # latches on both sides
    for lx in (x + 10, x + w - 34):
        for ly in (y + 120, y + h - 150):
            out.append(G.rrect(lx, ly, 24, 34, 3, 'fill="url(#aluv)" stroke="#4d4a45" stroke-width="0.8"'))
            out.append(G.circle(lx + 12, ly + 17, 7, 'fill="#8c8982" stroke="#4d4a45" stroke-width="0.8"'))
            out.append(G.path("M%s %sH%s" % (fmt(lx + 6), fmt(ly + 17), fmt(lx + 18)), 'stroke="#3b3833" stroke-width="2"'))
    # stencilled lettering
    sten = 'fill-opacity="0.78"'
    out.append(G.text(x + w / 2, y + 200, "MARLOCK", 44, "#e9e1cc", spacing=4, extra=sten))
    out.append(G.path("M%s %sH%s" % (fmt(x + 60), fmt(y + 222), fmt(x + w - 60)), 'stroke="#e9e1cc" stroke-opacity="0.6" stroke-width="3"'))
    out.append(G.text(x + w / 2, y + 256, "RACK  \u00b7  FX LOOP", 20, "#e9e1cc", spacing=3, extra=sten))
    out.append(G.text(x + w / 2, y + 330, "FRAGILE", 26, "#ff7a3d", spacing=5, extra='fill-opacity="0.72"'))
    out.append(G.path("M%s %sl12 -14l12 14M%s %sv22" % (fmt(x + w / 2 - 12), fmt(y + 378), fmt(x + w / 2), fmt(y + 364)),
                      'fill="none" stroke="#e9e1cc" stroke-opacity="0.6" stroke-width="4"'))
    out.append(G.text(x + w / 2, y + 412, "THIS WAY UP", 13, "#e9e1cc", spacing=2, extra=sten))
    return "".join(out)


def bay(k, defs):
    """An empty slot: the dark inside of the case with the rails and cage nuts the ears sit on."""
    x, y, w, h = slot(k)
    defs.append(G.lin("bayg%d" % k, [(0, "#050404"), (0.5, "#15120f"), (1, "#070605")]))
    out = [G.rrect(x, y, w, h, 0, 'fill="url(#bayg%d)"' % k)]
    # cables at the back
    out.append(G.path("M%s %sC%s %s %s %s %s %s" % (fmt(x + 60), fmt(y + h), fmt(x + 90), fmt(y + 60),
                                                   fmt(x + 300), fmt(y + 120), fmt(x + 340), fmt(y + 30)),
                      'fill="none" stroke="#1f1d1b" stroke-width="8" stroke-linecap="round"'))
    out.append(G.path("M%s %sC%s %s %s %s %s %s" % (fmt(x + 140), fmt(y), fmt(x + 170), fmt(y + 90),
                                                   fmt(x + 260), fmt(y + 40), fmt(x + 290), fmt(y + h)),
                      'fill="none" stroke="#262320" stroke-width="6" stroke-linecap="round"'))
    for rx in (x, x + w - 26):
        out.append(G.rrect(rx + 4, y, 18, h, 0, 'fill="#2f2c29" stroke="#55514b" stroke-width="0.8"'))
        yy = y + 4
        while yy + 6 < y + h:
            out.append(G.rrect(rx + 10, yy, 6, 6, 0.8, 'fill="#050404"'))
            yy += 14.65
        for sy in (y + 16, y + h - 16):
            out.append(G.rrect(rx + 8, sy - 5, 10, 10, 1.5, 'fill="#a7a49d" stroke="#4a4742" stroke-width="0.7"'))
            out.append(G.circle(rx + 13, sy, 2.6, 'fill="#2a2825"'))
    out.append(G.rrect(x, y, w, 8, 0, 'fill="#000" fill-opacity="0.5"'))
    return "".join(out)


def meter_face(defs):
    mx, my, mw, mh = METER
    px, py, length, _ = METER_PIVOT
    defs.append(G.lin("mf", [(0, "#efe4c6"), (1, "#ddcfa8")]))
    defs.append(G.lin("mfs", [(0, "#000", 0.35), (1, "#000", 0)]))
    out = [G.rrect(mx, my, mw, mh, 0, 'fill="url(#mf)"')]
    r0, r1 = 86, 93
    d = []
    for k in range(13):
        a = -29 + 60 * k / 12
        big = k % 3 == 0
        rr = r0 - (3 if big else 0)
        s, c = math.sin(math.radians(a)), -math.cos(math.radians(a))
        d.append("M%s %sL%s %s" % (fmt(px + s * rr), fmt(py + c * rr), fmt(px + s * r1), fmt(py + c * r1)))
    out.append(G.path("".join(d), 'stroke="#2a1a10" stroke-width="1"'))
    a0, a1 = math.radians(-29), math.radians(31)
    out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % (fmt(px + math.sin(a0) * r1), fmt(py - math.cos(a0) * r1), r1, r1,
                                                  fmt(px + math.sin(a1) * r1), fmt(py - math.cos(a1) * r1)),
                      'fill="none" stroke="#2a1a10" stroke-width="1"'))
    a2 = math.radians(17)
    out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % (fmt(px + math.sin(a2) * (r1 - 2)), fmt(py - math.cos(a2) * (r1 - 2)),
                                                  r1 - 2, r1 - 2, fmt(px + math.sin(a1) * (r1 - 2)), fmt(py - math.cos(a1) * (r1 - 2))),
                      'fill="none" stroke="#c0392b" stroke-width="4"'))
    out.append(G.text(px - 40, my + 40, "\u2212", 10, "#2a1a10"))
    out.append(G.text(px + 42, my + 40, "+", 10, "#a52a1e"))
    out.append(G.text(px, my + 42, "VU", 9, "#2a1a10", spacing=1))
    out.append(G.rrect(mx, my, mw, 6, 0, 'fill="url(#mfs)"'))
    return "".join(out)


def main(argv):
    out = G.Out(argv)

    defs = []
    body = backdrop(defs) + lid(defs) + case(defs) + column(defs)
    # the blank panel under the units
    by = slot(2)[1] + SLOT_H + 8
    defs.append(G.lin("blank", [(0, "#2c2926"), (1, "#151312")]))
    body += G.rrect(SLOT_X, by, SLOT_W, 576 - by, 2, 'fill="url(#blank)" stroke="#4a4640" stroke-width="0.8"')
    vents = "".join(G.rrect(SLOT_X + 60 + 24 * i, by + 16, 12, 576 - by - 32, 6, 'fill="#050404"') for i in range(12))
    body += vents
    for sx in (SLOT_X + 13, SLOT_X + SLOT_W - 13):
        for sy in (by + 12, 576 - 12):
            d, b = G.screw("bs%d%d" % (sx, sy), sx, sy, 4.6, angle=50)
            defs += d
            body += b
    out.picture("rackPlate", (0, 0, 1152, 768), defs, body)
    out.place("rackPlate", (0, 0, 1152, 768))

    for k in (1, 2):
        defs = []
        out.picture("rackBay%d" % k, slot(k), defs, bay(k, defs))
        out.place("rackBay%d" % k, slot(k))
        out.place("rackSlot%d" % k, slot(k))

    for name, u in UNITS.items():
        defs = []
        out.picture("rack" + name, slot(1), defs, unit(name, 1, defs))
        out.place("rack" + name, slot(1))
        x, y = SLOT_X, SLOT_Y
        rx, ry, rw, rh = ROCKER
        rr = (x + rx, y + ry, rw, rh)
        defs = []
        out.picture("rack%sRocker" % name, rr, defs, rocker("r" + name, rr, True, defs))
        out.place("rack%sRocker" % name, rr)
        out.place("rack%sOn" % name, rr)
        lx, ly = x + UNIT_LAMP[0], y + UNIT_LAMP[1]
        lr = (lx - 20, ly - 20, 40, 40)
        defs = []
        out.picture("rack%sLit" % name, lr, defs, glass("l" + name, lx, ly, u["lamp"], True, defs))
        out.place("rack%sLit" % name, lr)
        for place, still, legend, kx in u["knobs"]:
            cx, cy = x + kx, y + KNOB_Y
            r = (cx - KNOB / 2, cy - KNOB / 2, KNOB, KNOB)
            d, b = G.alu_knob("k", cx, cy, 24)
            out.picture(still, r, d, b)
            out.place(place, r)

    # power unit
    defs = []
    out.picture("rackPowerRocker", POWER_ON, defs, rocker("pr", POWER_ON, True, defs))
    out.place("rackPowerRocker", POWER_ON)
    out.place("rackPowerOn", POWER_ON)
    lx, ly = POWER_LAMP
    lr = (lx - 20, ly - 20, 40, 40)
    defs = []
    out.picture("rackPowerLit", lr, defs, glass("pl", lx, ly, "#ff3b24", True, defs))
    out.place("rackPowerLit", lr)
    dr = (lx - 10, ly - 10, 20, 20)
    defs = []
    out.picture("rackPowerDark", dr, defs, glass("pd", lx, ly, "#ff3b24", False, defs))
    out.place("rackPowerDark", dr)
    for place, still, cap, legend, kx, ky in IO:
        r = (kx - KNOB / 2, ky - KNOB / 2, KNOB, KNOB)
        d, b = G.alu_knob("k", kx, ky, 24)
        out.picture(still, r, d, b)
        out.place(place, r)
        cr = (kx - 42, ky - 42, 84, 84)
        defs = [G.rad("capg", [(0, "#3a3632"), (0.7, "#2a2724"), (1, "#1a1816")], kx - 10, ky - 12, 50)]
        cb = (G.circle(kx, ky, 40, 'fill="url(#capg)" stroke="#5a5650" stroke-width="0.8"') +
              G.circle(kx, ky, 40.5, 'fill="none" stroke="#000" stroke-opacity="0.5" stroke-width="1"') +
              G.knob_scale(kx, ky, 30, 36, S.INK, count=13, width=1.1) +
              knob_shadow("cks", kx, ky, 24, defs) +
              G.text(kx - 27, ky + 38, "\u221212", 8, S.INK, weight="normal") +
              G.text(kx + 27, ky + 38, "+12", 8, S.INK, weight="normal"))
        out.picture(cap, cr, defs, cb)
        out.place(cap, cr)

    defs = []
    out.picture("rackMeter", METER, defs, meter_face(defs))
    out.place("rackMeter", METER)
    out.place("rackMeterPivot", METER_PIVOT)

    out.write_layout("rack", [
        "Rack page: the case, its bays and slots 175.85 apart, the units at their slot-1 places",
        "(a unit in slot 2 is drawn 175.85 lower), the power column with its lamp, rocker, knob caps",
        "and meter. Written by gen/rack.py."])


if __name__ == "__main__":
    main(sys.argv)
