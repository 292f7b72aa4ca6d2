#!/usr/bin/env python3
"""The Pedals page close-up: the board, its patch cables for each pedal order, the Fritch fuzz,
the Teffle chorus with its speed lever and brush, the Plimm compressor, their lamps, switches
and knobs, and the layout places of all of them.

    python3 gen/pedals.py [OUT]
"""

import math
import sys

import _gear as G
from _gear import fmt

S = G.S

# Pedal codes: 0 Plimm (compressor), 1 Teffle (chorus), 2 Fritch (fuzz).
ORDERS = [(0, 1, 2), (1, 0, 2), (0, 2, 1), (1, 2, 0), (2, 0, 1), (2, 1, 0)]
# Horizontal offsets [fuzz, chorus, compressor] from the home places, per order.
OFFSETS = [(0, 0, 0), (0, 368, -368), (330, -330, 0), (330, 368, -699), (699, -330, -368), (699, 0, -699)]

PIVOT = (537.75, 396.65)
LIP = 166.85                      # the slot's lip: lip radius 167.31 less the lever's inset
STALK = (6.31, 167.31, 1.5451, 0)
SWING = (0, -17, 17, 0)
BRUSH = (471.92, 219.87, 131.9, 32.66)
LEVER = (PIVOT[0] - 62.83 / 2, 164.63, 62.83, 83.72)
LEVER_CLIP = (PIVOT[0] - 102, 155, 204, 81)
LEVER_AREA = (440, 158, 196, 78)

TOP, BOTTOM = 248.0, 662.0        # enclosure top (shoulders) and bottom
BOARD = (34, 114, 1064, 598)      # x, y, w, h of the board with its rails
BAND = (0, 282, 1152, 216)        # where the patch cables of every order lie


class Pedal:
    def __init__(self, code, key, centre, width, colour, ink, lamp, jack, pic, knobs=()):
        self.code, self.key, self.cx, self.w = code, key, centre, width
        self.colour, self.ink, self.lamp, self.jack, self.pic = colour, ink, lamp, jack, pic
        self.knobs = knobs          # (place name, still name, legend, x, y)
        self.left, self.right = centre - width / 2, centre + width / 2
        lx = round(centre)
        self.lamp_at = (lx, 470)
        self.switch_at = (lx, 568)
        self.lit_rect = (lx - 24, 446, 48, 48)
        self.down_rect = (lx - 36, 532, 72, 72)


KNOB = 60
FRITCH = Pedal(2, "Fuzz", 207.75, 250, ("#f58a4e", "#e0652f", "#b84a1c"), S.INK, "#ff3b24", 300,
               (78, 242, 272, 438),
               (("pedalsFuzzFuzz", "pedalsKnobFuzz", "FUZZ", 150, 318),
                ("pedalsFuzzVolume", "pedalsKnobFuzzVolume", "VOLUME", 266, 318)))
TEFFLE = Pedal(1, "Chorus", PIVOT[0], 270, ("#4f9a8f", "#2f6f68", "#1f4f4a"), S.INK, "#a9d4ff", 372,
               (398, 222, 292, 458))
PLIMM = Pedal(0, "Comp", 906.25, 256, ("#f7efdd", "#e8dcc2", "#cbbd9c"), "#5a1a17", "#5fe06a", 336,
              (774, 242, 278, 438),
              (("pedalsCompSustain", "pedalsKnobSustain", "SUSTAIN", 848, 318),
               ("pedalsCompRelease", "pedalsKnobRelease", "RELEASE", 964, 318)))
PEDALS = {2: FRITCH, 1: TEFFLE, 0: PLIMM}


def offset(order, code):
    o = OFFSETS[order]
    return o[0] if code == 2 else o[1] if code == 1 else o[2]


# --- enclosures --------------------------------------------------------------------------------

def outline(p):
    """The enclosure's outline; the Teffle's top rises into the lip arch about the pivot."""
    r = 16
    L, R, T, B = p.left, p.right, TOP, BOTTOM
    if p is not TEFFLE:
        return G.path("M%s %sA%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 1 %s %sZ"
                      % tuple(fmt(v) for v in (L, T + r, r, r, L + r, T, R - r, T, r, r, R, T + r,
                                               R, B - r, r, r, R - r, B, L + r, B, r, r, L, B - r)), "%s")
    ax = 74.0
    ay = PIVOT[1] - math.sqrt(LIP * LIP - ax * ax)
    d = ("M%s %sA%s %s 0 0 1 %s %sL%s %sQ%s %s %s %sA%s %s 0 0 1 %s %sQ%s %s %s %sL%s %s"
         "A%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 1 %s %sZ"
         % tuple(fmt(v) for v in (L, T + r, r, r, L + r, T, PIVOT[0] - ax - 8, T,
                                  PIVOT[0] - ax - 1.5, T, PIVOT[0] - ax, ay, LIP, LIP, PIVOT[0] + ax, ay,
                                  PIVOT[0] + ax + 1.5, T, PIVOT[0] + ax + 8, T, R - r, T, r, r, R, T + r,
                                  R, B - r, r, r, R - r, B, L + r, B, r, r, L, B - r)))
    return G.path(d, "%s")


def enclosure(p, defs):
    gid = "enc%d" % p.code
    hi, base, lo = p.colour
    defs.append(G.lin(gid, [(0, hi), (0.45, base), (1, lo)], user=(p.left, TOP, p.right, BOTTOM)))
    defs.append(G.lin(gid + "e", [(0, "#ffffff", 0.55), (0.5, "#ffffff", 0.05), (1, "#000000", 0.45)],
                      user=(p.left, TOP, p.right, BOTTOM)))
    defs.append(G.blur(gid + "sh", 3.5))
    defs.append(G.rad(gid + "k", [(0, "#fff", 0.22), (0.5, "#fff", 0.06), (1, "#fff", 0)],
                      p.left + p.w * 0.3, TOP + 60, p.w * 0.9))
    shape = outline(p)
    body = ['<g transform="translate(3,4)" filter="url(#%ssh)" opacity="0.6">%s</g>' % (gid, shape % 'fill="#000"'),
            shape % 'fill="url(#%s)"' % gid,
            shape % 'fill="url(#%sk)"' % gid,
            shape % 'fill="none" stroke="url(#%se)" stroke-width="2.4"' % gid,
            shape % 'fill="none" stroke="#120c08" stroke-opacity="0.55" stroke-width="0.8"']
    return "".join(body)


def stomp(p, pressed, defs):
    """The chrome stomp switch in its nut; pressed: shorter shadow, face a step darker."""
    cx, cy = p.switch_at
    gid = "sw%d%s" % (p.code, "d" if pressed else "")
    defs.append(G.rad(gid + "n", [(0, "#f7f7f4"), (0.55, "#b9b7b1"), (0.9, "#6f6c66"), (1, "#4a4742")],
                      cx - 9, cy - 11, 34))
    top = [(0, "#ffffff"), (0.35, "#d9d8d4"), (0.75, "#8f8c86"), (1, "#5a5752")]
    if pressed:
        top = [(0, "#e4e3df"), (0.35, "#b6b4af"), (0.75, "#76736d"), (1, "#4b4843")]
    defs.append(G.rad(gid + "c", top, cx - 6, cy - 7, 22))
    defs.append(G.blur(gid + "b", 1.6 if pressed else 2.6))
    out = []
    if not pressed:
        out.append(G.circle(cx + 2.5, cy + 3.5, 28, 'fill="#000" fill-opacity="0.45" filter="url(#%sb)"' % gid))
    # hex nut
    hexp = []
    for k in range(6):
        a = math.radians(k * 60)
        hexp.append((cx + math.cos(a) * 27, cy + math.sin(a) * 27))
    out.append('<polygon points="%s" fill="url(#%sn)" stroke="#3e3b36" stroke-width="1"/>' % (G.pts(hexp), gid))
    out.append(G.circle(cx, cy, 21.5, 'fill="#2a2724"'))
    sh = (1.2, 1.6) if pressed else (2.4, 3.2)
    out.append(G.circle(cx + sh[0], cy + sh[1], 18, 'fill="#000" fill-opacity="0.6" filter="url(#%sb)"' % gid))
    r = 17 if pressed else 18
    out.append(G.circle(cx, cy, r, 'fill="url(#%sc)" stroke="#45423d" stroke-width="0.8"' % gid))
    out.append(G.circle(cx, cy, r * 0.62, 'fill="none" stroke="#fff" stroke-opacity="%s" stroke-width="0.8"'
                        % ("0.25" if pressed else "0.4")))
    return "".join(out)


def lamp(p, lit, defs):
    cx, cy = p.lamp_at
    d, body = G.jewel("lamp%d%s" % (p.code, "l" if lit else ""), cx, cy, 7.5, p.lamp, lit)
    defs += d
    if lit:
        hd, hb = G.halo("halo%d" % p.code, cx, cy, 24, p.lamp, 0.9)
        defs += hd
        return hb + body
    return body


def knob_printing(p, defs):
    out = []
    for place, still, legend, kx, ky in p.knobs:
        defs.append(G.blur("ks%s" % place, 1.5))
        out.append(G.circle(kx + 1.6, ky + 2.2, 28.5, 'fill="#000" fill-opacity="0.55" filter="url(#ks%s)"' % place))
        out.append(G.knob_scale(kx, ky, 33, 37.5, p.ink))
        out.append(G.text(kx, ky + 52, legend, 11, p.ink, spacing=1.2))
    return "".join(out)


def printing(p, defs):
    cx = p.cx
    ink = p.ink
    out = [G.rrect(p.left + 10, TOP + 10, p.w - 20, BOTTOM - TOP - 20, 9,
                   'fill="none" stroke="%s" stroke-opacity="0.55" stroke-width="1.2"' % ink)]
    if p is TEFFLE:
        # the lip of the lever's slot: a dark channel under the bristles and a chrome trim
        a0, a1 = math.radians(-21), math.radians(21)
        def arc(r):
            return (math.sin(a0) * r + PIVOT[0], PIVOT[1] - math.cos(a0) * r,
                    math.sin(a1) * r + PIVOT[0], PIVOT[1] - math.cos(a1) * r)
        x0, y0, x1, y1 = arc(LIP - 1.5)
        x2, y2, x3, y3 = arc(LIP - 13)
        out.append(G.path("M%s %sA%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 0 %s %sZ"
                          % tuple(fmt(v) for v in (x0, y0, LIP - 1.5, LIP - 1.5, x1, y1, x3, y3,
                                                   LIP - 13, LIP - 13, x2, y2)),
                          'fill="#0d0a08" stroke="#0d0a08" stroke-width="3" stroke-linejoin="round"'))
        x4, y4, x5, y5 = arc(LIP - 15)
        out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % tuple(fmt(v) for v in (x4, y4, LIP - 15, LIP - 15, x5, y5)),
                          'fill="none" stroke="#d8d6d0" stroke-width="1.6" stroke-linecap="round"'))
        # the speed scale under the slot
        d = []
        for k in range(5):
            a = math.radians(-17 + 34 * k / 4)
            s, c = math.sin(a), -math.cos(a)
            d.append("M%s %sL%s %s" % (fmt(PIVOT[0] + s * 132), fmt(PIVOT[1] + c * 132),
                                       fmt(PIVOT[0] + s * 140), fmt(PIVOT[1] + c * 140)))
        out.append(G.path("".join(d), 'stroke="%s" stroke-width="1.4" stroke-linecap="round"' % ink))
        out.append(G.text(cx - 78, 282, "SLOW", 10, ink, spacing=1))
        out.append(G.text(cx + 78, 282, "FAST", 10, ink, spacing=1))
        out.append(G.text(cx, 300, "SPEED", 11, ink, spacing=1.6))
        # swirl of two waves, the chorus's own sign
        waves = []
        for k, (amp, ph) in enumerate(((9, 0.0), (9, 1.2))):
            pts = []
            for i in range(41):
                x = cx - 80 + 4 * i
                pts.append((x, 340 + amp * math.sin(i / 40 * 4 * math.pi + ph)))
            waves.append(G.path("M" + " L".join("%s %s" % (fmt(a), fmt(b)) for a, b in pts),
                                'fill="none" stroke="%s" stroke-opacity="%s" stroke-width="1.6"'
                                % (ink, "0.85" if k == 0 else "0.45")))
        out += waves
        out.append(G.text(cx, 418, "TEFFLE", 46, ink, spacing=2))
        out.append(G.text(cx, 438, "CHORUS", 11, ink, spacing=3))
    else:
        name, sub = ("FRITCH", "FUZZ") if p is FRITCH else ("PLIMM", "COMPRESSOR")
        out.append(knob_printing(p, defs))
        out.append(G.text(cx, 418, name, 46, ink, spacing=2))
        out.append(G.text(cx, 438, sub, 11, ink, spacing=3))
    return "".join(out)


def pedal_body(p):
    defs = []
    body = enclosure(p, defs) + printing(p, defs) + lamp(p, False, defs) + stomp(p, False, defs)
    return defs, body


# --- lever and brush ---------------------------------------------------------------------------

def lever(defs, shadow=True):
    cx = PIVOT[0]
    hw = STALK[0]
    y0, y1 = LEVER[1] + LEVER[3] + 2, 196
    defs.append(G.lin("rod", [(0, "#5c5953"), (0.22, "#f6f5f1"), (0.45, "#c4c2bc"), (0.8, "#7b7872"), (1, "#45423d")],
                      user=(cx - hw, 0, cx + hw, 0)))
    defs.append(G.rad("head", [(0, "#fffaf0"), (0.55, "#efe3c8"), (0.9, "#cdb993"), (1, "#a8926c")], cx - 6, 182, 24))
    defs.append(G.rad("ear", [(0, "#f8efdc"), (0.8, "#d9c7a3"), (1, "#a48d66")], cx, 170, 14))
    defs.append(G.blur("levsh", 2))
    hx, hy, hr = cx, 188, 16.5
    ears = [(cx - 14.5, 173.5), (cx + 14.5, 173.5)]
    parts = []
    parts.append(G.rrect(cx - hw, y1, 2 * hw, y0 - y1, hw * 0.4, 'fill="url(#rod)"'))
    parts.append(G.rrect(cx - hw - 1.5, 200, 2 * hw + 3, 5, 1.5, 'fill="#8d8a84" stroke="#4a4742" stroke-width="0.6"'))
    for ex, ey in ears:
        parts.append(G.circle(ex, ey, 8.5, 'fill="url(#ear)" stroke="#7a6647" stroke-width="0.7"'))
        parts.append(G.circle(ex, ey + 0.6, 4.6, 'fill="#8a5a44"'))
    parts.append(G.circle(hx, hy, hr, 'fill="url(#head)" stroke="#7a6647" stroke-width="0.8"'))
    parts.append(G.circle(hx - 5.5, hy - 1, 1.9, 'fill="#241a12"'))
    parts.append(G.circle(hx + 5.5, hy - 1, 1.9, 'fill="#241a12"'))
    parts.append(G.path("M%s %sQ%s %s %s %s" % (fmt(hx - 3), fmt(hy + 5), fmt(hx), fmt(hy + 7.5), fmt(hx + 3), fmt(hy + 5)),
                        'fill="none" stroke="#5a3d2a" stroke-width="1.2" stroke-linecap="round"'))
    parts.append(G.circle(hx - 6, hy - 7, 5, 'fill="#fff" fill-opacity="0.55"'))
    whole = "".join(parts)
    if shadow:
        return ('<g transform="translate(2.4,3.2)" filter="url(#levsh)" opacity="0.14">'
                '<g fill="#000" stroke="#000">%s</g></g>' % whole.replace('fill="url(', 'data-f="url(')) + whole
    return whole


def rng(seed):
    state = [seed]

    def nxt():
        state[0] = (state[0] * 1103515245 + 12345) & 0x7fffffff
        return state[0] / 0x7fffffff
    return nxt


def bristles(mask=False):
    """Bristles along the lip: roots in the slot, free tips beyond it."""
    cx, cy = PIVOT
    r = rng(11)
    out = []
    rot, rtip = LIP - 12, LIP + 9
    strokes = []
    n = 260
    for i in range(n):
        a = math.radians(-22.5 + 45 * (i + r()) / n)
        lean = (r() - 0.5) * 0.08
        r1 = rtip - r() * 3.5
        s0, c0 = math.sin(a), -math.cos(a)
        s1, c1 = math.sin(a + lean), -math.cos(a + lean)
        x0, y0 = cx + s0 * rot, cy + c0 * rot
        x1, y1 = cx + s1 * r1, cy + c1 * r1
        if not (BRUSH[0] + 1 < x1 < BRUSH[0] + BRUSH[2] - 1):
            continue
        shade_ = r()
        strokes.append((x0, y0, x1, y1, shade_))
    if mask:
        out.append(G.path(band_arc(rot - 2, LIP + 1, -23, 23), 'fill="url(#free)"'))
        for x0, y0, x1, y1, _ in strokes:
            out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="url(#free)" stroke-width="1.1"/>'
                       % (fmt(x0), fmt(y0), fmt(x1), fmt(y1)))
        return "".join(out)
    out.append(G.path(band_arc(rot - 2, LIP + 1, -23, 23), 'fill="#120e0b"'))
    for x0, y0, x1, y1, sh in strokes:
        col = G.mix("#6b5033", "#e9d6ab", 0.35 + 0.65 * sh)
        out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
                   % (fmt(x0), fmt(y0), fmt(x1), fmt(y1), col, "1.0" if sh > 0.5 else "0.8"))
    return "".join(out)


def band_arc(r0, r1, a0, a1):
    cx, cy = PIVOT
    def p(r, a):
        a = math.radians(a)
        return cx + math.sin(a) * r, cy - math.cos(a) * r
    xa, ya = p(r1, a0)
    xb, yb = p(r1, a1)
    xc, yc = p(r0, a1)
    xd, yd = p(r0, a0)
    return ("M%s %sA%s %s 0 0 1 %s %sL%s %sA%s %s 0 0 0 %s %sZ"
            % tuple(fmt(v) for v in (xa, ya, r1, r1, xb, yb, xc, yc, r0, r0, xd, yd)))


def brush_defs():
    cx, cy = PIVOT
    return [G.rad("free", [(0, "#000000"), ((LIP - 11) / (LIP + 10), "#000000"), ((LIP - 4) / (LIP + 10), "#400000"),
                           (1, "#ff0000")], cx, cy, LIP + 10)]


# --- board and cables ----------------------------------------------------------------------------

def board(defs):
    """Floor and board in page coordinates, made of gradients and a repeating tile only (no
    blur): the order pictures draw parts of it again and must match pixel for pixel."""
    bx, by, bw, bh = BOARD
    defs.append(G.lin("floor", [(0, "#2a1f17"), (0.5, "#3a2a1e"), (1, "#241a13")], user=(0, 0, 0, 768)))
    defs.append(G.rad("pool", [(0, "#ffd9a0", 0.16), (0.6, "#ffd9a0", 0.05), (1, "#000", 0)], 560, 360, 720))
    defs.append(G.lin("tolex", [(0, "#2f2c28"), (0.55, "#221f1c"), (1, "#181614")], user=(bx, by, bx, by + bh)))
    defs.append(G.pebble("pebble"))
    defs.append(G.lin("rail", [(0, "#f1f0ec"), (0.3, "#c9c7c1"), (0.55, "#9c9992"), (0.8, "#d4d2cc"), (1, "#6d6a64")]))
    defs.append(G.lin("railv", [(0, "#f1f0ec"), (0.3, "#c9c7c1"), (0.55, "#9c9992"), (0.8, "#d4d2cc"), (1, "#6d6a64")],
                      0, 0, 1, 0))
    defs.append(G.lin("bshr", [(0, "#000", 0.55), (1, "#000", 0)], user=(bx + bw, 0, bx + bw + 14, 0)))
    defs.append(G.lin("bshb", [(0, "#000", 0.55), (1, "#000", 0)], user=(0, by + bh, 0, by + bh + 16)))
    out = ['<rect x="0" y="0" width="1152" height="768" fill="url(#floor)"/>']
    # floor boards
    seams = []
    for k in range(1, 12):
        y = k * 70 - 8
        seams.append("M0 %sL1152 %s" % (fmt(y), fmt(y)))
    out.append(G.path("".join(seams), 'stroke="#140e0a" stroke-width="2"'))
    out.append(G.path("".join("M0 %sL1152 %s" % (fmt(k * 70 - 6), fmt(k * 70 - 6)) for k in range(1, 12)),
                      'stroke="#5a4330" stroke-opacity="0.5" stroke-width="1"'))
    joints = []
    for k in range(12):
        x = (k * 397 + 130) % 1100 + 20
        y = k * 70 - 8
        joints.append("M%s %sL%s %s" % (fmt(x), fmt(y), fmt(x), fmt(y + 70)))
    out.append(G.path("".join(joints), 'stroke="#140e0a" stroke-width="2"'))
    out.append('<rect x="0" y="0" width="1152" height="768" fill="url(#pool)"/>')
    # board shadow (gradients, no blur)
    out.append('<rect x="%s" y="%s" width="14" height="%s" fill="url(#bshr)"/>' % (fmt(bx + bw), fmt(by + 10), fmt(bh - 12)))
    out.append('<rect x="%s" y="%s" width="%s" height="16" fill="url(#bshb)"/>' % (fmt(bx + 12), fmt(by + bh), fmt(bw - 14)))
    # tolex top
    out.append(G.rrect(bx, by, bw, bh, 10, 'fill="url(#tolex)"'))
    out.append(G.rrect(bx, by, bw, bh, 10, 'fill="url(#pebble)"'))
    # rails back and front, end caps
    for y in (by, by + bh - 24):
        out.append(G.rrect(bx + 10, y, bw - 20, 24, 3, 'fill="url(#rail)" stroke="#4a4742" stroke-width="0.8"'))
        out.append(G.path("M%s %sL%s %s" % (fmt(bx + 14), fmt(y + 12), fmt(bx + bw - 14), fmt(y + 12)),
                          'stroke="#5e5b55" stroke-width="1.2"'))
    for x in (bx, bx + bw - 16):
        out.append(G.rrect(x, by, 16, bh, 6, 'fill="url(#railv)" stroke="#4a4742" stroke-width="0.8"'))
    for x in (bx + 8, bx + bw - 8):
        for y in (by + 12, by + bh - 12):
            out.append(G.circle(x, y, 3.2, 'fill="#3d3a35" stroke="#dcdad4" stroke-width="0.8"'))
    return "".join(out)


def pedal_at(order, code):
    p = PEDALS[code]
    return p, p.left + offset(order, code), p.right + offset(order, code)


def plug(defs, x, y, direction, gid):
    """A right-angle patch plug in a side jack: chrome sleeve, black cap, cable down."""
    x1 = x + direction * 7
    cx = x + direction * 17
    defs.append(G.rad(gid, [(0, "#4a4642"), (0.6, "#1b1917"), (1, "#0b0a09")], cx - 3, y - 3, 12))
    sleeve = G.rrect(min(x, x1), y - 5.5, 7, 11, 1.5, 'fill="url(#rail)" stroke="#3b3833" stroke-width="0.6"')
    cap = (G.circle(cx + 1.4, y + 2, 10.5, 'fill="#000" fill-opacity="0.35"') +
           G.circle(cx, y, 10, 'fill="url(#%s)" stroke="#b9b7b1" stroke-width="1.3"' % gid))
    return sleeve + cap


def cable(d):
    return (G.path(d, 'fill="none" stroke="#000" stroke-opacity="0.4" stroke-width="9" transform="translate(1.5,2.2)"') +
            G.path(d, 'fill="none" stroke="#0f0e0d" stroke-width="7" stroke-linecap="round"') +
            G.path(d, 'fill="none" stroke="#5a5753" stroke-opacity="0.55" stroke-width="1.4" '
                      'stroke-linecap="round" transform="translate(-1.2,-1.4)"'))


def cables(order, defs):
    row = ORDERS[order]
    slots = [pedal_at(order, c) for c in row]        # first pedal of the chain stands rightmost
    out = []
    cs = []
    # guitar into the first pedal
    p, l, r = slots[0]
    x, y = r + 17, p.jack
    cs.append("M%s %sC%s %s %s %s 1160 %s" % (fmt(x), fmt(y + 8), fmt(x), fmt(y + 80), fmt(x + 60),
                                             fmt(y + 104), fmt(y + 100)))
    plugs = [(r, y, 1)]
    for i in range(2):
        pa, la, ra = slots[i]
        pb, lb, rb = slots[i + 1]
        xa, ya = la - 17, pa.jack
        xb, yb = rb + 17, pb.jack
        cs.append("M%s %sC%s %s %s %s %s %s" % (fmt(xa), fmt(ya + 8), fmt(xa), fmt(ya + 95), fmt(xb),
                                               fmt(yb + 95), fmt(xb), fmt(yb + 8)))
        plugs += [(la, ya, -1), (rb, yb, 1)]
    p, l, r = slots[2]
    x, y = l - 17, p.jack
    cs.append("M%s %sC%s %s %s %s -8 %s" % (fmt(x), fmt(y + 8), fmt(x), fmt(y + 80), fmt(x - 60),
                                           fmt(y + 104), fmt(y + 100)))
    plugs.append((l, y, -1))
    for d in cs:
        out.append(cable(d))
    for k, (x, y, direction) in enumerate(plugs):
        out.append(plug(defs, x, y, direction, "plug%d" % k))
    return "".join(out)


def cores():
    """The part of each slot that some pedal covers in every order, cut out of the order
    pictures (nothing there is ever seen)."""
    spans = []
    for slot in range(3):
        lo, hi = -1e9, 1e9
        for order in range(6):
            code = ORDERS[order][2 - slot]
            _, l, r = pedal_at(order, code)
            lo, hi = max(lo, l), min(hi, r)
        spans.append((lo + 3, hi - 3))
    return spans


# --- pictures ------------------------------------------------------------------------------------

def main(argv):
    out = G.Out(argv)

    defs = []
    body = board(defs) + cables(0, defs)
    out.picture("pedalsBoard", (0, 0, 1152, 768), defs, body)
    out.place("pedalsBoard", (0, 0, 1152, 768))

    # order pictures: the cable band again, with the board, minus what pedals always cover
    bx, by, bw, bh = BAND
    holes = "".join('<rect x="%s" y="%s" width="%s" height="%s" fill="#000"/>'
                    % (fmt(lo), fmt(TOP + 3), fmt(hi - lo), fmt(BOTTOM - TOP - 6)) for lo, hi in cores())
    clip = ('<mask id="band" maskUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s">'
            '<rect x="%s" y="%s" width="%s" height="%s" fill="#fff"/>%s</mask>'
            % tuple([fmt(v) for v in BAND] * 2 + [holes]))
    for order in range(1, 6):
        defs = [clip]
        body = '<g mask="url(#band)">%s%s</g>' % (board(defs), cables(order, defs))
        out.picture("pedalsBoardOrder%d" % order, BAND, defs, body)
        out.place("pedalsBoardOrder%d" % order, BAND)

    for p in (FRITCH, TEFFLE, PLIMM):
        base = "pedals" + p.key
        defs, body = pedal_body(p)
        if p is TEFFLE:
            out.picture("pedalsChorusPlate", p.pic, defs, body)
            out.place("pedalsChorusPlate", p.pic)
            full = (p.pic[0], 158, p.pic[2], p.pic[1] + p.pic[3] - 158)
            d2 = defs + brush_defs()
            out.picture("pedalsChorus", full, d2, body + bristles() + lever(d2))
            out.place("pedalsChorus", full)
        else:
            out.picture(base, p.pic, defs, body)
            out.place(base, p.pic)
        defs = []
        out.picture(base + "Lit", p.lit_rect, defs, lamp(p, True, defs))
        out.place(base + "Lit", p.lit_rect)
        defs = []
        out.picture(base + "Down", p.down_rect, defs, stomp(p, True, defs))
        out.place(base + "Down", p.down_rect)
        for place, still, legend, kx, ky in p.knobs:
            rect = (kx - KNOB / 2, ky - KNOB / 2, KNOB, KNOB)
            d, b = G.skirted_knob("k", kx, ky, 28)
            out.picture(still, rect, d, b)
            out.place(place, rect)

    # lever, its clip, the brush and its mask
    defs = []
    out.picture("pedalsChorusLever", LEVER, defs, lever(defs))
    out.place("pedalsChorusLever", LEVER)
    cx, cy = PIVOT
    clipd = ('<rect x="%s" y="%s" width="%s" height="%s" fill="#fff" mask="url(#m)"/>' % tuple(fmt(v) for v in LEVER_CLIP))
    mdefs = ['<mask id="m"><rect x="0" y="0" width="1152" height="768" fill="#fff"/>%s</mask>'
             % G.circle(cx, cy, LIP, 'fill="#000"')]
    out.picture("pedalsChorusLeverClip", LEVER_CLIP, mdefs, clipd)
    out.place("pedalsChorusLeverClip", LEVER_CLIP)
    out.picture("pedalsChorusBrush", BRUSH, [], bristles())
    out.picture("pedalsChorusBrushMask", BRUSH, brush_defs(), bristles(mask=True))
    out.place("pedalsChorusBrush", BRUSH)
    out.place("pedalsChorusLeverPivot", (PIVOT[0], PIVOT[1], 0, 0))
    out.place("pedalsChorusLeverSwing", SWING)
    out.place("pedalsChorusStalk", STALK)
    out.place("pedalsChorusLeverArea", LEVER_AREA)
    for k, o in enumerate(OFFSETS):
        out.place("pedalsOrder%d" % k, (o[0], o[1], o[2], 0))

    out.write_layout("pedals", [
        "Pedals page: board, pedals at their home places (pedal order 0), lamps, stomp switches,",
        "knob places, the Teffle lever (pivot, swing, stalk, area) and the cable band of orders 1..5.",
        "Written by gen/pedals.py."])


if __name__ == "__main__":
    main(sys.argv)
