#!/usr/bin/env python3
"""The Stage page: the dark stage with its curtain and floor, the nibbet in his pool of light,
the amp on each cabinet behind him, his pedalboard in each order, the microphone of each type
in front of each cabinet with its cable on the floor, and the rack on its stand in the wing.

    python3 stage.py [OUT]    writes svg/stage*.svg and layout/stage.json
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artstyle as st  # noqa: E402
import _rig as rig  # noqa: E402
from _rig import rect, circle, ellipse, path, group, text, poly  # noqa: E402

W, H = 1152, 768
FLOOR_Y = 440                  # where the curtain meets the floor
AMP_K = 0.3                    # the stage amp is the Amp page's drawing at this scale
AMP_CX, AMP_FLOOR = 190, 474   # centre and floor line of the stage amp
MIC_K = 0.42                   # microphones a little larger than the amp's scale, to read
NIB_X = 445                    # the nibbet's centre line
NIB_FEET = 502
HEAD_PATCH = (393, 99, 104, 101)
BOARD = (326, 518, 240, 56)    # the pedalboard at his feet (top face and front edge)
MIC_FOOT_Y = 568               # where the microphone stands meet the floor
CABLE_END = (966, 586)

# The rack on its stand in the wing: the Rack page's rack seen small. Its places map from the
# Rack page's numbers (units stacked on the left, the power column on the right with its meter).
RK = 28 / 116.0


def from_rack(x, y):
    return 1002 + (x - 546) * RK, 328 + (y - 450) * RK


RACK = (892, 242, 148, 122)                    # the case
SLOT_H = 168 * RK
SLOT1 = (898, 248, 97, 41)
SLOT2 = (898, 248 + 175.85 * RK, 97, 41)
POWER_COL = (998, 248, 36, 114)
METER = (1002, 328, 28, 11)
METER_PIVOT = (1015.8, 353.8, 23.3, 0)
RACK_LAMP = (1023.5, 255)
ROCKER = (1006, 250, 8, 10)
VENT = (898, 333, 97, 26)
RACK_FLOOR = 470

# Pedal order k: which pedal (0 Plimm, 1 Teffle, 2 Fritch) is first, second and third.
ORDERS = [(0, 1, 2), (1, 0, 2), (0, 2, 1), (1, 2, 0), (2, 0, 1), (2, 1, 0)]


def amp_transform(cab):
    floor = rig.CABS[cab]["floor"]
    tx = AMP_CX - 576 * AMP_K
    ty = AMP_FLOOR - floor * AMP_K
    return tx, ty


def to_stage(cab, x, y):
    tx, ty = amp_transform(cab)
    return tx + x * AMP_K, ty + y * AMP_K


# --- The plate --------------------------------------------------------------------------------

def curtain(doc):
    fold = doc.linear("stageFold", [(0, "#000", 0.42), (0.25, "#fff", 0.06), (0.5, "#000", 0.1), (0.72, "#fff", 0.04), (1, "#000", 0.42)], 0, 0, 1, 0)
    out = rect(0, 0, W, FLOOR_Y + 6, fill=doc.linear("curtain", [(0, "#1a0708"), (0.4, "#4a1014"), (1, "#5a1418")]))
    # Folds as geometry (not a pattern), so the nibbet's patches cut from the plate match it.
    for x in range(0, W, 46):
        out += rect(x, 0, 46, FLOOR_Y + 6, fill=fold)
    # The curtain's hem sways a little where it meets the floor.
    hem = "M0 %d" % (FLOOR_Y - 4)
    for x in range(0, W + 46, 46):
        hem += " Q%s %s %s %s" % (x + 23, FLOOR_Y + 8, x + 46, FLOOR_Y - 4)
    out += path(hem + " L%d %d L0 %d Z" % (W + 46, FLOOR_Y + 14, FLOOR_Y + 14), fill="#000", opacity=0.35)
    # Valance across the top.
    out += rect(0, 0, W, 70, fill=doc.linear("valance", [(0, "#12060a"), (0.8, "#3a0d11"), (1, "#220709")]))
    for x in range(0, W, 96):
        out += path("M%d 70 Q%d 92 %d 70 Z" % (x, x + 48, x + 96), fill="#2e0a0e")
    out += rect(0, 66, W, 4, fill="#b8913f", opacity=0.5)
    # Dark at the sides, as the stage lights leave them.
    out += rect(0, 0, W, FLOOR_Y + 6, fill=doc.linear("curtainSides", [(0, "#000", 0.55), (0.3, "#000", 0.1), (0.7, "#000", 0.1), (1, "#000", 0.55)], 0, 0, 1, 0))
    return out


def floor(doc):
    out = rect(0, FLOOR_Y, W, H - FLOOR_Y, fill=doc.linear("boards", [(0, "#3e2816"), (0.35, "#5a3a20"), (1, "#2a1a0e")]))
    out += rig.floor_boards(FLOOR_Y + 2, H, W, 9, 2.2, 210, 131, seam=0.5, gleam=("#ffd9a0", 0.07))
    out += rect(0, FLOOR_Y, W, H - FLOOR_Y, fill=doc.linear("floorSides", [(0, "#000", 0.6), (0.3, "#000", 0.05), (0.7, "#000", 0.05), (1, "#000", 0.6)], 0, 0, 1, 0))
    out += rect(0, FLOOR_Y, W, H - FLOOR_Y, fill=doc.linear("floorFront", [(0, "#000", 0.0), (0.6, "#000", 0.1), (1, "#000", 0.55)]))
    return out


def spotlight(doc):
    """The warm pool of light on the nibbet: a faint beam and its pool on the floor."""
    beam = poly([(NIB_X - 40, 70), (NIB_X + 40, 70), (NIB_X + 170, NIB_FEET + 20), (NIB_X - 170, NIB_FEET + 20)])
    out = path(beam, fill=doc.linear("beam", [(0, "#ffd79a", 0.10), (1, "#ffd79a", 0.04)]))
    out += ellipse(NIB_X, NIB_FEET + 14, 230, 58, fill=doc.radial("pool", [(0, "#ffcf8a", 0.5), (0.5, "#ffb86a", 0.22), (1, "#ffb86a", 0)]))
    out += ellipse(NIB_X, 300, 200, 230, fill=doc.radial("glow", [(0, "#ffcf8a", 0.16), (1, "#ffcf8a", 0)]))
    return out


# --- The nibbet ---------------------------------------------------------------------------------

FUR, FUR_DARK, MUZZLE, INNER_EAR = "#d08a4e", "#9a5a2c", "#f3dfc1", "#e0a080"


def nibbet_body(doc):
    x = NIB_X
    out = ""
    # Shadow on the floor, down-right of his feet.
    # (A soft gradient rather than a blur, so that pictures cut across it match the plate.)
    out += ellipse(x + 24, NIB_FEET + 2, 78, 14, fill=doc.radial("nibShadow", [(0, "#000", 0.55), (0.6, "#000", 0.35), (1, "#000", 0)]))
    # A bushy tail behind him, curling up on his left.
    tail = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (
        x + 30, 400, x + 92, 418, x + 118, 352, x + 96, 300,
        x + 122, 318, x + 140, 368, x + 124, 412, x + 104, 452, x + 52, 446, x + 28, 424))
    out += path(tail, fill=doc.linear("tail", [(0, "#e39a5c"), (1, FUR_DARK)], 0, 0, 1, 1))
    out += path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (
        x + 96, 300, x + 116, 306, x + 128, 322, x + 124, 338, x + 112, 328, x + 104, 316, x + 96, 300)), fill=MUZZLE)
    # Legs in jeans, short and sturdy, and red sneakers.
    jeans = doc.linear("jeans", [(0, "#5a7296"), (1, "#2c3a52")], 0, 0, 1, 0)
    for lx in (x - 36, x + 4):
        out += rect(lx, 352, 32, NIB_FEET - 352 - 14, 9, fill=jeans)
        out += rect(lx + 5, 362, 4, NIB_FEET - 388, 2, fill="#fff", opacity=0.12)
        out += rect(lx + 1, NIB_FEET - 30, 30, 5, 2.5, fill="#3a4c68")
    for sx in (x - 40, x + 2):
        out += path("M%s %s L%s %s Q%s %s %s %s L%s %s Z" % tuple(rig.fmt(v) for v in (
            sx, NIB_FEET - 18, sx + 30, NIB_FEET - 18, sx + 44, NIB_FEET - 13, sx + 44, NIB_FEET - 3, sx, NIB_FEET - 3)),
            fill=doc.linear("shoe", [(0, "#d04a38"), (1, "#8a2a1e")]))
        out += rect(sx - 1, NIB_FEET - 5, 46, 5, 2.5, fill="#f2ead8")
        out += path("M%s %s L%s %s" % (sx + 12, NIB_FEET - 17, sx + 22, NIB_FEET - 13), stroke="#f2ead8", stroke_width=1.4)
    # A round torso in a teal shirt with a small star.
    body = "M%s %s C%s %s %s %s %s %s L%s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (
        x - 32, 200, x - 62, 228, x - 66, 330, x - 48, 362, x + 48, 362, x + 66, 330, x + 62, 228, x + 32, 200))
    out += path(body, fill=doc.linear("shirt", [(0, "#4a8c8a"), (0.55, "#2c6062"), (1, "#1b3e40")], 0, 0, 1, 0.3))
    out += path("M%s 350 L%s 362 L%s 362 L%s 350 Z" % (x - 53, x - 48, x + 48, x + 53), fill="#173234")
    out += path(poly([(x + 30, 226), (x + 33, 233), (x + 40, 233), (x + 34.5, 237.5), (x + 36.5, 244.5), (x + 30, 240), (x + 23.5, 244.5), (x + 25.5, 237.5), (x + 20, 233), (x + 27, 233)]), fill=st.ACCENT)
    # Fluffy cream chest at the collar.
    out += path("M%s 198 Q%s 222 %s 198 Z" % (x - 22, x, x + 22), fill=MUZZLE)
    # The guitar, then his arms: left hand up the neck, right hand strumming.
    out += guitar(doc)
    sleeve = "#2f6a6a"
    fx, fy = guitar_point(-86, 0)         # fretting hand, up the neck
    sx, sy = guitar_point(30, 2)          # strumming hand, over the pickups
    out += path("M%s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (x - 44, 222, x - 70, 240, fx + 18, fy - 6, fx + 6, fy)),
                fill="none", stroke=sleeve, stroke_width=19, stroke_linecap="round")
    out += circle(fx, fy + 1, 11, fill=FUR)
    out += path("M%s %s Q%s %s %s %s" % tuple(rig.fmt(v) for v in (fx - 8, fy - 4, fx - 2, fy - 10, fx + 6, fy - 6)), fill="none", stroke=FUR_DARK, stroke_width=1.5)
    out += path("M%s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (x + 46, 222, x + 68, 262, sx + 28, sy - 8, sx + 8, sy - 2)),
                fill="none", stroke=sleeve, stroke_width=19, stroke_linecap="round")
    out += circle(sx + 2, sy, 11.5, fill=FUR)
    out += path("M%s %s L%s %s" % tuple(rig.fmt(v) for v in (sx - 4, sy - 4, sx - 10, sy + 8)), stroke="#f2e6c8", stroke_width=2, stroke_linecap="round")
    return out


GUITAR_AT, GUITAR_TILT = (NIB_X - 2, 300), 26


def guitar_point(u, v):
    """A point given along the guitar's axis (u, from the neck joint toward the tail) and across it."""
    a = math.radians(GUITAR_TILT)
    return (GUITAR_AT[0] + u * math.cos(a) - v * math.sin(a), GUITAR_AT[1] + u * math.sin(a) + v * math.cos(a))


def guitar(doc):
    """A small cream single-cut with a dark guard, drawn along its own axis and tilted up the neck."""
    f = rig.fmt
    g = ""
    # Neck, frets and headstock.
    g += rect(-122, -4.8, 122, 9.6, 2, fill=doc.linear("neck", [(0, "#5a3418"), (1, "#2e1a0c")]))
    for i in range(1, 10):
        g += rect(-6 - i * 11.5 * (1 - i * 0.03), -4.8, 0.9, 9.6, fill="#d8d6d0", opacity=0.75)
    g += path("M-120 -5 L-146 -9 L-150 -2 L-146 9 L-120 5 Z", fill="#241509")
    for i in range(3):
        g += circle(-128 - i * 7, -9.5, 2.1, fill="#d8d6d0")
    body = ("M-8 -12 C4 -22 18 -30 34 -30 C54 -30 70 -24 80 -8 C88 6 80 28 56 32 "
            "C40 35 28 26 14 28 C2 30 -10 26 -12 14 C-13 4 -14 -6 -8 -12 Z")
    g += path(body, fill="#000", opacity=0.35, transform="translate(3 4)")
    g += path(body, fill=doc.radial("guitarBody", [(0, "#fbf1d6"), (0.6, "#ead19c"), (1, "#a8743a")], 0.42, 0.38, 0.7))
    g += path(body, fill="none", stroke="#2a1a10", stroke_width=1.3)
    g += path("M8 6 C20 4 34 12 40 24 C30 28 18 27 8 28 C0 29 -6 24 -6 16 C-4 10 2 7 8 6 Z", fill="#3a1a0c", opacity=0.9)
    for u in (18, 42):
        g += rect(u - 4, -11, 8, 22, 2, fill="#161514")
        for k in (-7, -2.5, 2.5, 7):
            g += circle(u, k, 0.9, fill="#8d8a84")
    g += rect(56, -9, 6, 18, 1.5, fill=doc.linear("bridge", [(0, "#f2f2f0"), (1, "#8a8782")]))
    for v in (-3, 0, 3):
        g += path("M-144 %s L62 %s" % (f(v * 0.9), f(v)), stroke="#f2efe6", stroke_width=0.5, opacity=0.8)
    for u, v in ((62, 18), (72, 10)):
        g += circle(u, v, 3.2, fill="#c9a44a")
    return group(g, transform="translate(%s %s) rotate(%d)" % (f(GUITAR_AT[0]), f(GUITAR_AT[1]), GUITAR_TILT))


def nibbet_head(doc, frame):
    """His head, in the patch rect: 0 calm, 1-3 the Torn frames (louder), 4 the nod."""
    cx, cy = NIB_X, 156
    tilt = 0
    dy = 0
    if frame == 4:
        tilt, dy = 6, 0
    out = ""
    ears_up = 0 if frame in (0, 1, 4) else (2 if frame == 2 else 3)
    spread = 0 if frame != 3 else 2
    for sx in (-1, 1):
        ex, ey = cx + sx * (29 + spread), 128 - ears_up
        out += ellipse(ex, ey, 16, 24, fill=FUR, transform="rotate(%d %s %s)" % (sx * (22 + spread * 2), rig.fmt(ex), rig.fmt(ey)))
        out += ellipse(ex, ey + 3, 9, 15, fill=INNER_EAR, transform="rotate(%d %s %s)" % (sx * (22 + spread * 2), rig.fmt(ex), rig.fmt(ey)))
    out += circle(cx, cy, 42, fill=doc.radial("furHead", [(0, "#e7a266"), (0.7, FUR), (1, FUR_DARK)], 0.4, 0.36, 0.7))
    if frame == 3:
        # Fur standing up on top.
        for i in range(5):
            fx = cx - 16 + i * 8
            out += path(poly([(fx - 4, 120), (fx + 1, 106 + (i % 2) * 4), (fx + 5, 121)]), fill=FUR)
    out += ellipse(cx, cy + 16, 26, 19, fill=MUZZLE)
    out += ellipse(cx - 20, cy + 8, 9, 6, fill="#e88a6a", opacity=0.35)
    out += ellipse(cx + 20, cy + 8, 9, 6, fill="#e88a6a", opacity=0.35)
    out += ellipse(cx, cy + 6, 6, 4.4, fill="#3a2418")
    out += ellipse(cx - 1.6, cy + 4.8, 2, 1.2, fill="#fff", opacity=0.5)
    eye_y = cy - 6
    for sx in (-1, 1):
        ex = cx + sx * 15
        if frame == 4:
            # Eyes closed: happy arcs.
            out += path("M%s %s Q%s %s %s %s" % (rig.fmt(ex - 6), rig.fmt(eye_y + 1), rig.fmt(ex), rig.fmt(eye_y - 6), rig.fmt(ex + 6), rig.fmt(eye_y + 1)),
                        fill="none", stroke="#2a1a10", stroke_width=2.4, stroke_linecap="round")
        elif frame == 3:
            out += path("M%s %s L%s %s L%s %s" % (rig.fmt(ex - 6 * sx), rig.fmt(eye_y - 5), rig.fmt(ex + 5 * sx), rig.fmt(eye_y), rig.fmt(ex - 6 * sx), rig.fmt(eye_y + 5)),
                        fill="none", stroke="#2a1a10", stroke_width=2.6, stroke_linecap="round", stroke_linejoin="round")
        else:
            r = 7.5 if frame == 2 else 6.5
            out += ellipse(ex, eye_y, r, r * 1.15, fill="#1b120c")
            out += circle(ex - 2.2, eye_y - 2.8, 2.2, fill="#fff")
            out += circle(ex + 2, eye_y + 2, 1, fill="#fff", opacity=0.7)
    mouth_y = cy + 22
    if frame == 1:
        # A lopsided grin: he is getting into it.
        out += path("M%s %s Q%s %s %s %s" % (rig.fmt(cx - 9), rig.fmt(mouth_y), rig.fmt(cx + 2), rig.fmt(mouth_y + 6), rig.fmt(cx + 10), rig.fmt(mouth_y - 5)),
                    fill="none", stroke="#2a1a10", stroke_width=2.2, stroke_linecap="round")
        for sx in (-1, 1):
            out += path("M%s %s L%s %s" % (rig.fmt(cx + sx * 9), rig.fmt(eye_y - 12), rig.fmt(cx + sx * 21), rig.fmt(eye_y - 10 + sx * 2)),
                        stroke="#6a3a1c", stroke_width=2.2, stroke_linecap="round")
    elif frame in (0, 4):
        out += path("M%s %s Q%s %s %s %s" % (rig.fmt(cx - 8), rig.fmt(mouth_y - 2), rig.fmt(cx), rig.fmt(mouth_y + 5), rig.fmt(cx + 8), rig.fmt(mouth_y - 2)),
                    fill="none", stroke="#2a1a10", stroke_width=2, stroke_linecap="round")
    else:
        oh = 6 if frame == 2 else 10
        out += ellipse(cx, mouth_y + 1, 7 if frame == 2 else 10, oh, fill="#5a1e18")
        out += ellipse(cx, mouth_y + oh * 0.55, 4.5, oh * 0.35, fill="#e0706a")
    if tilt or dy:
        out = group(out, transform="translate(0 %d) rotate(%d %s %s)" % (dy, tilt, rig.fmt(cx), rig.fmt(cy)))
    return out


# --- The pedalboard -------------------------------------------------------------------------------

PEDAL_LOOK = {
    0: dict(body="#e8dcc2", dark="#a89a7c", ink="#5a1a17", lamp="#7ed07e", name="PLIMM", knobs=2),
    1: dict(body="#2f6f68", dark="#173d39", ink="#f2e6c8", lamp="#cfe6ff", name="TEFFLE", knobs=0),
    2: dict(body="#e8692f", dark="#9a3a14", ink="#f2e6c8", lamp="#ff3b22", name="FRITCH", knobs=2),
}


def pedal(doc, code, x, y):
    """A pedal seen from the front and a little above: its top face with knobs, switch and lamp."""
    p = PEDAL_LOOK[code]
    w, h, front = 62, 36, 8
    out = rect(x + 3, y + 4, w, h + front, 4, fill="#000", opacity=0.45)
    out += rect(x, y + h - 2, w, front + 2, 3, fill=p["dark"])
    out += rect(x, y, w, h, 4, fill=doc.linear("pedalTop%d" % code, [(0, rig.mix(p["body"], "#ffffff", 0.25)), (1, p["body"])], 0, 0, 0.3, 1))
    out += rect(x + 1, y + 1, w - 2, 2, 1, fill="#fff", opacity=0.3)
    if p["knobs"]:
        for kx in (x + 16, x + w - 16):
            out += circle(kx + 1, y + 11, 6, fill="#000", opacity=0.35)
            out += circle(kx, y + 10, 6, fill="#1a1918")
            out += path("M%s %s L%s %s" % (kx, y + 5, kx, y + 9), stroke="#f2e6c8", stroke_width=1.3)
    else:
        # The Teffle's speed lever with its little brush.
        out += path("M%s %s L%s %s" % (x + w / 2, y + 16, x + w / 2 + 6, y - 14), stroke="#d8dade", stroke_width=3, stroke_linecap="round")
        out += ellipse(x + w / 2 + 7, y - 17, 4, 6, fill="#c9a46a", transform="rotate(12 %s %s)" % (x + w / 2 + 7, y - 17))
        out += circle(x + w / 2, y + 16, 4, fill="#2a2826")
    out += text(x + w / 2, y + 25, p["name"], 7.5, p["ink"], spacing=0.6)
    out += circle(x + w - 9, y + 29, 2.4, fill=p["lamp"], opacity=0.65)
    out += circle(x + w / 2 + 1, y + h - 1, 5.2, fill="#000", opacity=0.4)
    out += circle(x + w / 2, y + h - 2, 5, fill=doc.radial("stomp", [(0, "#ffffff"), (0.5, "#b9bcc0"), (1, "#5d6065")], 0.35, 0.35, 0.7))
    return out


def board(doc, order):
    x, y, w, h = BOARD
    out = ellipse(x + w / 2 + 10, y + h + 2, w * 0.55, 8, fill="#000", opacity=0.5, filter=doc.blur("boardShadow", 4))
    out += rect(x, y + 12, w, h - 12, 5, fill=doc.linear("boardFace", [(0, "#2b2927"), (1, "#121110")]))
    out += rect(x, y + h - 14, w, 14, 4, fill="#0c0b0a")
    for ry in (y + 16, y + h - 18):
        out += rect(x + 4, ry, w - 8, 3, 1, fill=doc.linear("rail", [(0, "#f0efeb"), (1, "#7a7772")]))
    slots = [x + 18, x + 89, x + 160]          # left, middle, right
    chain = ORDERS[order]
    at = {chain[0]: slots[2], chain[1]: slots[1], chain[2]: slots[0]}
    # Patch cables from the right to the left, in the chain's order.
    for a, b in ((chain[0], chain[1]), (chain[1], chain[2])):
        x1, x2 = at[a] + 4, at[b] + 58
        out += path("M%s %s C%s %s %s %s %s %s" % (x1, y + 14, x1 - 6, y + 2, x2 + 6, y + 2, x2, y + 14),
                    fill="none", stroke="#0b0a09", stroke_width=2.6)
        for jx in (x1, x2):
            out += rect(jx - 2, y + 11, 4, 6, 1, fill="#c9ccd0")
    for code in (2, 1, 0):
        out += pedal(doc, code, at[code], y + 6)
    return out


def rig_cables(doc):
    """The guitar's cable down to the board's input on the right, and the board's output on the
    left along the floor to the amp, which hides its end."""
    jx, jy = guitar_point(70, 24)
    bx, by, bw, bh = BOARD
    guitar = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (
        jx, jy, jx + 30, jy + 40, jx + 18, by - 40, bx + bw + 18, by - 6, bx + bw + 26, by + 8, bx + bw + 10, by + 22, bx + bw - 6, by + 22))
    amp = "M%s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (bx + 6, by + 24, bx - 30, by + 30, bx - 36, by - 24, bx - 70, by - 62))
    out = ""
    for d in (guitar, amp):
        out += path(d, fill="none", stroke="#000", stroke_width=3.4, opacity=0.35, transform="translate(1.5 2)")
        out += path(d, fill="none", stroke="#0d0c0b", stroke_width=2.6, stroke_linecap="round")
        out += path(d, fill="none", stroke="#fff", stroke_width=0.6, opacity=0.16, transform="translate(-0.3 -0.7)")
    out += rect(jx - 3, jy - 2, 7, 5, 1.5, fill="#c9ccd0", transform="rotate(%d %s %s)" % (GUITAR_TILT + 70, rig.fmt(jx), rig.fmt(jy)))
    return out


# --- Microphone and cable -------------------------------------------------------------------------

def mic_place(cab, kind):
    """Integer rect of the Stage microphone picture whose grille sits on the cab's miked cone."""
    m = rig.MIC[kind]
    cx, cy = to_stage(cab, *rig.CABS[cab]["cones"][0])
    hx, hy = m["head"][0] * MIC_K, m["head"][1] * MIC_K
    x = round(cx - hx)
    y = round(cy - hy)
    w = math.ceil(m["w"] * MIC_K)
    return (x, y, w, MIC_FOOT_Y - y), (cx - x, cy - y)


def stage_mic(doc, cab, kind):
    r, (hx, hy) = mic_place(cab, kind)
    m = rig.MIC[kind]
    stand_to = m["head"][1] + (r[3] - hy) / MIC_K
    tx = r[0] + hx - m["head"][0] * MIC_K
    ty = r[1] + hy - m["head"][1] * MIC_K
    body = rig.mic_drawing(doc, kind, 0, 0, fine=False, stand_to=stand_to)
    return r, group(body, transform="translate(%s %s) scale(%s)" % (rig.fmt(tx), rig.fmt(ty), MIC_K))


def foot_of(cab, kind):
    """Where the stand meets the floor."""
    r, _ = mic_place(cab, kind)
    m = rig.MIC[kind]
    cx, _ = to_stage(cab, *rig.CABS[cab]["cones"][0])
    return cx + (m["a"] * m["w"] - m["head"][0]) * MIC_K, r[1] + r[3]


def cable_points(cab):
    fx, fy = foot_of(cab, "Dynamic")
    pts = [(fx, fy), (fx + 90, fy), (fx + 120, fy + 8), (350, 604), (440, 616), (580, 618), (720, 608), (860, 596), CABLE_END]
    return pts


def smooth(pts):
    d = "M%s %s" % (rig.fmt(pts[0][0]), rig.fmt(pts[0][1]))
    for i in range(1, len(pts)):
        x0, y0 = pts[i - 1]
        x1, y1 = pts[i]
        mx = (x0 + x1) / 2
        d += " C%s %s %s %s %s %s" % (rig.fmt(mx), rig.fmt(y0), rig.fmt(mx), rig.fmt(y1), rig.fmt(x1), rig.fmt(y1))
    return d


def floor_cable(doc, cab):
    pts = cable_points(cab)
    d = smooth(pts)
    out = path(d, fill="none", stroke="#000", stroke_width=4, opacity=0.45, transform="translate(1.5 2)", filter=doc.blur("cableShadow", 1.2))
    out += path(d, fill="none", stroke="#0d0c0b", stroke_width=3.2, stroke_linecap="round")
    out += path(d, fill="none", stroke="#fff", stroke_width=0.7, opacity=0.18, transform="translate(-0.3 -0.8)")
    ex, ey = CABLE_END
    out += rect(ex - 2, ey - 9, 26, 14, 2, fill=doc.linear("diBox", [(0, "#3a3734"), (1, "#141312")]))
    out += rect(ex + 2, ey - 6, 10, 3, 1, fill="#c9ccd0")
    return out


def lead(doc, cab, kind):
    """The cable from the microphone's tail down its stand to the floor (behind the microphone)."""
    r, (hx, hy) = mic_place(cab, kind)
    fx, fy = foot_of(cab, kind)
    top = r[1] + hy + 12
    d = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (
        fx + 2, top, fx + 7, top + 30, fx + 1, fy - 40, fx + 4, fy - 14, fx + 6, fy - 6, fx + 10, fy - 1, fx + 16, fy))
    out = path(d, fill="none", stroke="#0d0c0b", stroke_width=2.6, stroke_linecap="round")
    box = (math.floor(fx - 4), math.floor(top - 3), 26, math.ceil(fy + 4 - top + 3))
    return box, out


def drape(doc, cab, kind):
    """The cable's loop on the floor at the stand's foot, joining the floor cable."""
    fx, fy = foot_of(cab, kind)
    d = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (
        fx + 12, fy - 1, fx + 22, fy + 6, fx + 8, fy + 9, fx + 2, fy + 4, fx - 4, fy - 1, fx + 10, fy - 3, fx + 24, fy))
    out = path(d, fill="none", stroke="#000", stroke_width=3.4, opacity=0.4, transform="translate(1 1.5)")
    out += path(d, fill="none", stroke="#0d0c0b", stroke_width=2.8, stroke_linecap="round")
    box = (math.floor(fx - 8), math.floor(fy - 8), 36, 20)
    return box, out


# --- The rack in the wing --------------------------------------------------------------------------

def rack_stand(doc):
    x, y, w, h = RACK
    out = ""
    # Stand: two splayed legs down to the floor of the wing.
    for lx, fx in ((x + 28, x + 4), (x + w - 28, x + w - 4)):
        out += path("M%s %s L%s %s" % (lx, y + h, fx, RACK_FLOOR), stroke="#1a1918", stroke_width=5, stroke_linecap="round")
        out += path("M%s %s L%s %s" % (lx - 1, y + h, fx - 1, RACK_FLOOR), stroke="#fff", stroke_width=0.8, opacity=0.15)
    out += path("M%s %s L%s %s" % (x + 16, RACK_FLOOR - 28, x + w - 16, RACK_FLOOR - 28), stroke="#1a1918", stroke_width=3.5)
    out += ellipse(x + w / 2 + 10, RACK_FLOOR + 2, w * 0.6, 6, fill="#000", opacity=0.45, filter=doc.blur("rackShadow", 3))
    out += rect(x + 4, y + 5, w, h, 5, fill="#000", opacity=0.45, filter=doc.blur("rackShadow", 3))
    # Black road case with aluminium edges and ball corners.
    out += rect(x, y, w, h, 4, fill=doc.linear("case", [(0, "#2f2c29"), (1, "#121110")]))
    alu = doc.linear("extr", [(0, "#f0efeb"), (0.5, "#a8a59f"), (1, "#5c5a56")])
    for ex in (x, x + w - 3):
        out += rect(ex, y, 3, h, 1, fill=alu)
    for ey in (y, y + h - 3):
        out += rect(x, ey, w, 3, 1, fill=alu)
    for cx, cy in ((x + 1.5, y + 1.5), (x + w - 1.5, y + 1.5), (x + 1.5, y + h - 1.5), (x + w - 1.5, y + h - 1.5)):
        out += circle(cx, cy, 3.6, fill=doc.radial("ball", [(0, "#ffffff"), (0.4, "#c5c3be"), (1, "#55534f")], 0.35, 0.3, 0.7))
    # The vent panel under the two slots.
    vx, vy, vw, vh = VENT
    out += rect(vx, vy, vw, vh, 1, fill=doc.linear("anodised", [(0, "#34312e"), (0.5, "#1e1c1a"), (1, "#141312")]))
    for i in range(12):
        out += rect(vx + 14 + i * 6, vy + 5, 2.4, vh - 10, 1.2, fill="#050505")
    return out


def rack_unit_frame(doc, r):
    """A black anodised unit with silver rack ears and handles, seen small."""
    x, y, w, h = r
    out = rect(x, y, w, h, 1, fill=doc.linear("anodised", [(0, "#34312e"), (0.5, "#1e1c1a"), (1, "#141312")]))
    out += rect(x, y, w, 0.8, fill="#fff", opacity=0.2)
    ear = doc.linear("ear", [(0, "#eeedea"), (1, "#8a8782")], 0, 0, 1, 0)
    for ex in (x, x + w - 6.3):
        out += rect(ex, y, 6.3, h, 0.8, fill=ear)
        out += rect(ex + 2.4, y + 8, 1.6, h - 16, 0.8, fill="#6b6862")
        for sy in (y + 3, y + h - 3):
            out += circle(ex + 3.15, sy, 1.1, fill="#4a4742")
    return out


def rocker(doc, r, on):
    x, y, w, h = r
    out = rect(x, y, w, h, 1, fill="#0b0a09")
    top, bottom = ("#4a4744", "#1d1c1a") if on else ("#1d1c1a", "#4a4744")
    out += rect(x + 1, y + 1, w - 2, h / 2 - 1, 0.8, fill=top)
    out += rect(x + 1, y + h / 2, w - 2, h / 2 - 1, 0.8, fill=bottom)
    return out


def small_knob(doc, cx, cy, r):
    out = circle(cx + 0.6, cy + 0.9, r, fill="#000", opacity=0.45)
    out += circle(cx, cy, r, fill=doc.radial("alKnob", [(0, "#f2f2f0"), (0.7, "#a9a7a2"), (1, "#5c5a56")], 0.35, 0.35, 0.7))
    out += path("M%s %s L%s %s" % (rig.fmt(cx), rig.fmt(cy - r), rig.fmt(cx), rig.fmt(cy - r * 0.3)), stroke="#1a1918", stroke_width=0.9)
    return out


def power_unit(doc, on, lamp):
    """The power column: rocker and red lamp on top, the input and output knobs, the meter."""
    x, y, w, h = POWER_COL
    out = rect(x, y, w, h, 1, fill=doc.linear("anodised", [(0, "#34312e"), (0.5, "#1e1c1a"), (1, "#141312")]))
    out += rect(x, y, w, 0.8, fill="#fff", opacity=0.2)
    out += rocker(doc, ROCKER, on)
    out += rig.jewel(doc, RACK_LAMP[0], RACK_LAMP[1], 2.4, "#ff3b22", lamp, "rackRed", halo=2.6)
    for cy in (from_rack(605, 250)[1], from_rack(605, 358)[1]):
        out += small_knob(doc, 1016.2, cy, 6.2)
    mx, my, mw, mh = METER
    out += rect(mx - 2.5, my - 2.5, mw + 5, mh + 5, 1.5, fill="#0b0a09")
    out += meter_face(doc)
    return out


def meter_face(doc):
    mx, my, mw, mh = METER
    px, py, length, _ = METER_PIVOT
    # Backlit amber, a little deeper than the Rack page's face, so the small cream needle reads.
    out = rect(mx, my, mw, mh, 0.8, fill=doc.linear("meterFace", [(0, "#c08a44"), (1, "#7e5220")]))
    for i in range(7):
        a = math.radians(-29 + i * 10)
        r0, r1 = length - 2.5, length + 0.5
        col = "#ff5a3a" if i >= 5 else "#2a1608"
        out += path("M%s %s L%s %s" % (rig.fmt(px + r0 * math.sin(a)), rig.fmt(py - r0 * math.cos(a)),
                                       rig.fmt(px + r1 * math.sin(a)), rig.fmt(py - r1 * math.cos(a))),
                    stroke=col, stroke_width=0.7)
    out += rect(mx, my, mw, 1.6, fill="#000", opacity=0.18)
    return out


def stage_unit(doc, slot_rect, kind, on):
    """A Reverb or Delay unit in a slot of the Stage rack: title, knobs, rocker and lamp."""
    x, y, w, h = slot_rect
    out = rack_unit_frame(doc, slot_rect)
    out += rect(x + 10, y + 5, 26 if kind == "Reverb" else 33, 2.6, 1, fill="#f2e6c8", opacity=0.85)
    out += rect(x + 10, y + 9.5, 58, 0.5, fill="#f2e6c8", opacity=0.4)
    knobs = (36.2, 57.9) if kind == "Reverb" else (27.0, 45.1, 63.2)
    for u in knobs:
        out += small_knob(doc, x + u, y + 21, 4.6)
    out += rocker(doc, (x + 72.4, y + 15.9, 7.2, 10.7), on)
    colour = "#ffb22e" if kind == "Reverb" else "#7ed07e"
    out += rig.jewel(doc, x + 85, y + 21.2, 2.4, colour, on, "unit" + kind, halo=2.4)
    return out


# --- Stage amp --------------------------------------------------------------------------------------

def stage_amp(doc, cab, state):
    tx, ty = amp_transform(cab)
    body = rig.cab_box(doc, cab, False)
    if cab != "1x12":
        body += rig.head(doc, state, False)
    else:
        body += rig.head(doc, state, False, combo=True)
    # A warm rim of the spotlight on the amp's right side.
    return group(body, transform="translate(%s %s) scale(%s)" % (rig.fmt(tx), rig.fmt(ty), AMP_K))


def amp_box(cab):
    c = rig.CABS[cab]
    x0, y0 = to_stage(cab, 150, rig.HEAD_Y - 24)
    x1, y1 = to_stage(cab, 1010, c["floor"] + 24)
    return (math.floor(x0), math.floor(y0), math.ceil(x1) - math.floor(x0), math.ceil(y1) - math.floor(y0))


def state_box(cab, cx, cy, half_w, up, down):
    x0, y0 = to_stage(cab, cx - half_w, cy - up)
    x1, y1 = to_stage(cab, cx + half_w, cy + down)
    return (math.floor(x0), math.floor(y0), math.ceil(x1) - math.floor(x0), math.ceil(y1) - math.floor(y0))


def build():
    sheet = rig.Sheet()
    doc, places, pics, picture = sheet.doc, sheet.places, sheet.pictures, sheet.picture

    # The plate holds everything that never changes, with the board in order 0, the rack's
    # rocker off and its meter window.
    def plate(order=0, frame=0, rack_on=False, rack_lamp=False):
        return (curtain(doc) + floor(doc) + spotlight(doc) + rack_stand(doc) + power_unit(doc, rack_on, rack_lamp)
                + board(doc, order) + nibbet_body(doc) + rig_cables(doc) + nibbet_head(doc, frame))

    picture("stagePlate", (0, 0, W, H), plate(0))

    places["stageRackSlot1"] = SLOT1
    places["stageRackSlot2"] = SLOT2
    for kind in ("Reverb", "Delay"):
        for suffix, on in (("", False), ("On", True)):
            pics["stageUnit" + kind + suffix] = ((0, 0, SLOT1[2], SLOT1[3]), stage_unit(doc, (0, 0, SLOT1[2], SLOT1[3]), kind, on))
    lamp_rect = (math.floor(RACK_LAMP[0] - 7), math.floor(RACK_LAMP[1] - 7), 14, 14)
    picture("stageRackPowerLit", lamp_rect, power_unit(doc, True, True))
    picture("stageRackPowerDark", lamp_rect, power_unit(doc, True, False))
    picture("stageRackPowerRocker", ROCKER, power_unit(doc, True, False))
    sheet.state("stageRackPowerLit", "stagePlate", plate(), plate(rack_lamp=True))
    sheet.state("stageRackPowerRocker", "stagePlate", plate(), plate(rack_on=True))
    picture("stageRackMeter", METER, meter_face(doc))
    places["stageRackMeterPivot"] = METER_PIVOT
    places["stageRackArea"] = (RACK[0] - 8, RACK[1] - 8, RACK[2] + 16, RACK_FLOOR - RACK[1] + 14)
    places["stagePedalsArea"] = (BOARD[0] - 6, BOARD[1] - 22, BOARD[2] + 12, BOARD[3] + 30)

    on = {"pilot": True, "driveLamp": True, "power": True, "drive": True}
    for cab in rig.CABS:
        box = amp_box(cab)
        picture("stageAmp" + cab, box, stage_amp(doc, cab, on))
        places["stageAmpArea" + cab] = (box[0] + 8, box[1] + 4, box[2] - 16, box[3] - 10)
        # From just right of the Master knob to past the pilot's glow.
        picture("stagePowerOff" + cab, state_box(cab, 873, rig.KNOB_Y, 61, 48, 48),
                stage_amp(doc, cab, dict(on, pilot=False, power=False, driveLamp=False)))
        picture("stageDriveOff" + cab, state_box(cab, rig.DRIVE_X, rig.KNOB_Y, 20, 34, 36),
                stage_amp(doc, cab, dict(on, drive=False, driveLamp=False)))
        picture("stageDriveLampDark" + cab, state_box(cab, rig.DRIVE_X, rig.DRIVE_LAMP_Y, 16, 16, 14),
                stage_amp(doc, cab, dict(on, driveLamp=False)))
        base = stage_amp(doc, cab, on)
        sheet.state("stagePowerOff" + cab, "stageAmp" + cab, base, stage_amp(doc, cab, dict(on, pilot=False, power=False)))
        sheet.state("stageDriveOff" + cab, "stageAmp" + cab, base, stage_amp(doc, cab, dict(on, drive=False)))
        sheet.state("stageDriveLampDark" + cab, "stageAmp" + cab, base, stage_amp(doc, cab, dict(on, driveLamp=False)))
        if not rig.CABS[cab]["cones"]:
            continue
        picture("stageMicCable" + cab, (math.floor(cable_points(cab)[0][0]), 556, math.ceil(CABLE_END[0] + 26 - cable_points(cab)[0][0]), 70), floor_cable(doc, cab))
        for n, (px, py) in enumerate(cable_points(cab)):
            places["stageMicCable%sLine%d" % (cab, n)] = (px, py, 1, 1)
        cone_x, cone_y = to_stage(cab, *rig.CABS[cab]["cones"][0])
        dyn, _ = mic_place(cab, "Dynamic")
        places["stageMicCap" + cab] = dyn
        places["stageMicEdge" + cab] = (dyn[0] + rig.MIC_EDGE * AMP_K, dyn[1], dyn[2], dyn[3])
        for kind in ("Dynamic", "Condenser", "Ribbon"):
            name = "stageMic" + kind + cab
            r, body = stage_mic(doc, cab, kind)
            picture(name, r, body)
            box, body = lead(doc, cab, kind)
            picture(name + "Lead", box, body)
            box, body = drape(doc, cab, kind)
            picture(name + "Drape", box, body)
            fx, fy = foot_of(cab, kind)
            places[name + "Foot"] = (fx, fy, 1, 1)
    places["stageAmpArea"] = places["stageAmpArea4x12"]

    for k in range(1, 6):
        # The whole plate with this board, cut to the board's area, so that it covers the
        # plate's own board (the Teffle's lever stands up above it) and everything lines up.
        picture("stageBoardOrder%d" % k, (BOARD[0] - 4, BOARD[1] - 22, BOARD[2] + 26, BOARD[3] + 34), plate(k))
        sheet.state("stageBoardOrder%d" % k, "stagePlate", plate(), plate(k))
    for frame, name in ((1, "stageNibbetTorn"), (2, "stageNibbetTornF2"), (3, "stageNibbetTornF3"), (4, "stageNibbetNod")):
        picture(name, HEAD_PATCH, curtain(doc) + spotlight(doc) + nibbet_body(doc) + nibbet_head(doc, frame))
        sheet.state(name, "stagePlate", plate(), plate(frame=frame))
    return sheet


def main():
    build().write(st.output_root(sys.argv), "stage")


if __name__ == "__main__":
    main()
