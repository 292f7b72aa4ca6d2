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
AMP_CX, AMP_FLOOR = 190, 500   # centre and floor line of the stage amp
NIB_X = 445                    # the nibbet's centre line
NIB_FEET = 528
HEAD_PATCH = (393, 99, 104, 101)
BOARD = (326, 540, 240, 56)    # the pedalboard at his feet (top face and front edge)
MIC_FOOT_Y = 568               # where the microphone stands meet the floor
CABLE_END = (966, 586)

# The rack on its stand in the wing: case, slots, power unit with its meter.
RACK = (950, 208, 136, 166)
SLOT1 = (962, 220, 112, 44)
SLOT2 = (962, 268, 112, 44)
POWER_UNIT = (962, 316, 112, 48)
METER = (1002, 328, 28, 11)
METER_PIVOT = (1015.8, 353.8, 23.3, 0)
RACK_LAMP = (992.5, 351)
ROCKER = (968, 330, 14, 22)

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
    folds = doc.pattern("stageFolds", 46, 10,
                        rect(0, 0, 46, 10, fill=doc.linear("stageFold", [(0, "#000", 0.55), (0.25, "#fff", 0.07), (0.5, "#000", 0.12), (0.72, "#fff", 0.05), (1, "#000", 0.55)], 0, 0, 1, 0)))
    out = rect(0, 0, W, FLOOR_Y + 6, fill=doc.linear("curtain", [(0, "#1a0708"), (0.4, "#4a1014"), (1, "#5a1418")]))
    out += rect(0, 0, W, FLOOR_Y + 6, fill=folds)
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
    y, row = FLOOR_Y + 2, 0
    while y < H:
        h = 9 + row * 2.2
        out += rect(0, y, W, 1.2, fill="#000", opacity=0.5)
        out += rect(0, y + 1.2, W, 0.8, fill="#ffd9a0", opacity=0.07)
        off = (row * 131) % 210
        for x in range(off, W, 210 + row * 14):
            out += rect(x, y, 1.3, h, fill="#000", opacity=0.4)
        y += h
        row += 1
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
    out += ellipse(x + 22, NIB_FEET + 4, 62, 10, fill="#000", opacity=0.5, filter=doc.blur("nibShadow", 4))
    # Tail, behind him.
    tail = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (
        x + 24, 400, x + 90, 420, x + 110, 330, x + 82, 300, x + 118, 352, x + 96, 446, x + 20, 428))
    out += path(tail, fill=doc.linear("tail", [(0, FUR), (1, FUR_DARK)], 0, 0, 1, 1))
    out += path("M%s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (x + 82, 300, x + 100, 296, x + 108, 318, x + 98, 330)),
                fill=MUZZLE, opacity=0.9)
    # Legs and shoes.
    jeans = doc.linear("jeans", [(0, "#52698a"), (1, "#2c3a52")], 0, 0, 1, 0)
    for lx in (x - 26, x + 4):
        out += rect(lx, 366, 22, NIB_FEET - 366 - 14, 6, fill=jeans)
        out += rect(lx + 3, 372, 3, NIB_FEET - 392, 1.5, fill="#fff", opacity=0.12)
    for sx in (x - 32, x + 2):
        out += path("M%s %s L%s %s Q%s %s %s %s L%s %s Z" % tuple(rig.fmt(v) for v in (
            sx, NIB_FEET - 16, sx + 26, NIB_FEET - 16, sx + 38, NIB_FEET - 12, sx + 38, NIB_FEET - 2, sx, NIB_FEET - 2)),
            fill="#b23a2c")
        out += rect(sx - 1, NIB_FEET - 4, 40, 4, 2, fill="#f2ead8")
    # Torso in a teal shirt.
    body = "M%s %s C%s %s %s %s %s %s L%s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (
        x - 30, 210, x - 50, 240, x - 44, 330, x - 34, 372, x + 34, 372, x + 44, 330, x + 50, 240, x + 30, 210))
    out += path(body, fill=doc.linear("shirt", [(0, "#3d7a7a"), (0.6, "#2a5a5c"), (1, "#1d4143")], 0, 0, 1, 0.3))
    out += path("M%s 360 L%s 372 L%s 372 L%s 360 Z" % (x - 36, x - 34, x + 34, x + 36), fill="#1a3436")
    # Neck fur.
    out += ellipse(x, 210, 20, 10, fill=FUR_DARK)
    # The guitar: a little cream single-cut with a tortoiseshell guard, neck up to his left.
    out += guitar(doc, x - 6, 318)
    # Arms: his left hand on the neck, his right strumming.
    out += path("M%s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (x - 36, 232, x - 62, 262, x - 74, 272, x - 86, 268)),
                fill="none", stroke="#2f6566", stroke_width=16, stroke_linecap="round")
    out += circle(x - 90, 266, 9.5, fill=FUR)
    out += path("M%s %s C%s %s %s %s %s %s" % tuple(rig.fmt(v) for v in (x + 36, 232, x + 52, 270, x + 40, 300, x + 18, 314)),
                fill="none", stroke="#2f6566", stroke_width=16, stroke_linecap="round")
    out += circle(x + 14, 316, 10, fill=FUR)
    return out


def guitar(doc, cx, cy):
    out = ""
    neck_end = (cx - 118, cy - 76)
    out += path("M%s %s L%s %s" % (rig.fmt(cx - 20), rig.fmt(cy - 10), rig.fmt(neck_end[0]), rig.fmt(neck_end[1])),
                stroke="#6b3e1e", stroke_width=9, stroke_linecap="round")
    out += path("M%s %s L%s %s" % (rig.fmt(cx - 20), rig.fmt(cy - 12), rig.fmt(neck_end[0]), rig.fmt(neck_end[1] - 2)),
                stroke="#f2e6c8", stroke_width=0.7, opacity=0.6)
    hx, hy = neck_end
    out += path(poly([(hx + 4, hy + 6), (hx - 8, hy - 6), (hx - 24, hy - 6), (hx - 22, hy + 4), (hx - 4, hy + 12)]), fill="#2a1a10")
    for i in range(3):
        out += circle(hx - 8 - i * 6, hy - 7, 1.8, fill="#d8d6d0")
    body = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (
        cx - 30, cy - 22, cx - 8, cy - 34, cx + 8, cy - 28, cx + 22, cy - 24,
        cx + 48, cy - 16, cx + 46, cy + 28, cx + 12, cy + 30,
        cx - 22, cy + 34, cx - 52, cy + 10, cx - 30, cy - 22))
    out += path(body, fill="#000", opacity=0.35, transform="translate(3 4)")
    out += path(body, fill=doc.radial("guitarBody", [(0, "#f6e9c8"), (0.7, "#e2c68e"), (1, "#9a6a30")], 0.4, 0.4, 0.7))
    out += path("M%s %s C%s %s %s %s %s %s Z" % tuple(rig.fmt(v) for v in (cx + 2, cy + 4, cx + 26, cy + 2, cx + 30, cy + 22, cx + 8, cy + 24)),
                fill="#4a2210", opacity=0.85)
    out += rect(cx - 18, cy - 8, 16, 6, 1.5, fill="#1c1b19")
    out += rect(cx - 28, cy + 4, 10, 4, 1, fill="#d8d6d0")
    return out


def nibbet_head(doc, frame):
    """His head, in the patch rect: 0 calm, 1-3 the Torn frames (louder), 4 the nod."""
    cx, cy = NIB_X, 156
    tilt = 0
    dy = 0
    if frame == 4:
        tilt, dy = 9, 4
    out = ""
    ears_up = 0 if frame in (0, 1, 4) else (4 if frame == 2 else 7)
    spread = 0 if frame != 3 else 4
    for sx in (-1, 1):
        ex, ey = cx + sx * (32 + spread), 124 - ears_up
        out += ellipse(ex, ey, 16, 24, fill=FUR, transform="rotate(%d %s %s)" % (sx * (22 + spread * 2), rig.fmt(ex), rig.fmt(ey)))
        out += ellipse(ex, ey + 3, 9, 15, fill=INNER_EAR, transform="rotate(%d %s %s)" % (sx * (22 + spread * 2), rig.fmt(ex), rig.fmt(ey)))
    out += circle(cx, cy, 42, fill=doc.radial("furHead", [(0, "#e7a266"), (0.7, FUR), (1, FUR_DARK)], 0.4, 0.36, 0.7))
    if frame == 3:
        # Fur standing up on top.
        for i in range(5):
            fx = cx - 16 + i * 8
            out += path(poly([(fx - 4, 120), (fx + 1, 104 + (i % 2) * 4), (fx + 5, 121)]), fill=FUR)
    out += ellipse(cx, cy + 16, 26, 19, fill=MUZZLE)
    out += ellipse(cx - 20, cy + 8, 9, 6, fill="#e88a6a", opacity=0.35)
    out += ellipse(cx + 20, cy + 8, 9, 6, fill="#e88a6a", opacity=0.35)
    out += ellipse(cx, cy + 6, 6, 4.4, fill="#3a2418")
    out += ellipse(cx - 1.6, cy + 4.8, 2, 1.2, fill="#fff", opacity=0.5)
    eye_y = cy - 6
    for sx in (-1, 1):
        ex = cx + sx * 15
        if frame == 4 or frame == 1:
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
    if frame in (0, 1, 4):
        out += path("M%s %s Q%s %s %s %s" % (rig.fmt(cx - 8), rig.fmt(mouth_y - 2), rig.fmt(cx), rig.fmt(mouth_y + 5), rig.fmt(cx + 8), rig.fmt(mouth_y - 2)),
                    fill="none", stroke="#2a1a10", stroke_width=2, stroke_linecap="round")
    else:
        oh = 6 if frame == 2 else 10
        out += ellipse(cx, mouth_y + 1, 7 if frame == 2 else 10, oh, fill="#5a1e18")
        out += ellipse(cx, mouth_y + oh * 0.55, 4.5, oh * 0.35, fill="#e0706a")
    if tilt or dy:
        out = group(out, transform="translate(0 %d) rotate(%d %s %s)" % (dy, tilt, rig.fmt(cx), rig.fmt(cy + 30)))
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


# --- Microphone and cable -------------------------------------------------------------------------

def mic_place(cab, kind):
    """Integer rect of the Stage microphone picture whose grille sits on the cab's miked cone."""
    m = rig.MIC[kind]
    cx, cy = to_stage(cab, *rig.CABS[cab]["cones"][0])
    hx, hy = m["head"][0] * AMP_K, m["head"][1] * AMP_K
    x = round(cx - hx)
    y = round(cy - hy)
    w = math.ceil(m["w"] * AMP_K)
    return (x, y, w, MIC_FOOT_Y - y), (cx - x, cy - y)


def stage_mic(doc, cab, kind):
    r, (hx, hy) = mic_place(cab, kind)
    m = rig.MIC[kind]
    stand_to = m["head"][1] + (r[3] - hy) / AMP_K
    tx = r[0] + hx - m["head"][0] * AMP_K
    ty = r[1] + hy - m["head"][1] * AMP_K
    body = rig.mic_drawing(doc, kind, 0, 0, fine=False, stand_to=stand_to)
    return r, group(body, transform="translate(%s %s) scale(%s)" % (rig.fmt(tx), rig.fmt(ty), AMP_K))


def foot_of(cab, kind):
    """Where the stand meets the floor."""
    r, _ = mic_place(cab, kind)
    m = rig.MIC[kind]
    cx, _ = to_stage(cab, *rig.CABS[cab]["cones"][0])
    return cx + (m["a"] * m["w"] - m["head"][0]) * AMP_K, r[1] + r[3]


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
    # Stand: two splayed legs to the floor of the wing.
    for lx, fx in ((x + 30, x + 4), (x + w - 30, x + w - 4)):
        out += path("M%s %s L%s %s" % (lx, y + h, fx, 470), stroke="#1a1918", stroke_width=6, stroke_linecap="round")
        out += path("M%s %s L%s %s" % (lx - 1, y + h, fx - 1, 470), stroke="#fff", stroke_width=1, opacity=0.15)
    out += path("M%s %s L%s %s" % (x + 18, 440, x + w - 18, 440), stroke="#1a1918", stroke_width=4)
    out += ellipse(x + w / 2 + 10, 472, w * 0.62, 7, fill="#000", opacity=0.45, filter=doc.blur("rackShadow", 3))
    out += rect(x + 5, y + 6, w, h, 6, fill="#000", opacity=0.45, filter=doc.blur("rackShadow", 3))
    out += rect(x, y, w, h, 6, fill=doc.linear("case", [(0, "#2f2c29"), (1, "#121110")]))
    alu = doc.linear("extr", [(0, "#f0efeb"), (0.5, "#a8a59f"), (1, "#5c5a56")])
    for ex in (x, x + w - 6):
        out += rect(ex, y, 6, h, 2, fill=alu)
    for ey in (y, y + h - 6):
        out += rect(x, ey, w, 6, 2, fill=alu)
    for cx, cy in ((x + 3, y + 3), (x + w - 3, y + 3), (x + 3, y + h - 3), (x + w - 3, y + h - 3)):
        out += circle(cx, cy, 5, fill=doc.radial("ball", [(0, "#ffffff"), (0.4, "#c5c3be"), (1, "#55534f")], 0.35, 0.3, 0.7))
    out += rack_unit_frame(doc, POWER_UNIT)
    return out


def rack_unit_frame(doc, r):
    x, y, w, h = r
    out = rect(x, y, w, h, 1.5, fill=doc.linear("anodised", [(0, "#34312e"), (0.5, "#1e1c1a"), (1, "#141312")]))
    out += rect(x, y, w, 1, fill="#fff", opacity=0.2)
    ear = doc.linear("ear", [(0, "#eeedea"), (1, "#8a8782")], 0, 0, 1, 0)
    for ex in (x, x + w - 8):
        out += rect(ex, y, 8, h, 1, fill=ear)
        for sy in (y + 7, y + h - 7):
            out += circle(ex + 4, sy, 1.8, fill="#4a4742")
    return out


def rocker(doc, r, on):
    x, y, w, h = r
    out = rect(x, y, w, h, 2, fill="#0b0a09")
    if on:
        out += rect(x + 1.5, y + 1.5, w - 3, h / 2 - 1.5, 1.5, fill="#4a4744")
        out += rect(x + 1.5, y + h / 2, w - 3, h / 2 - 1.5, 1.5, fill="#1d1c1a")
        out += text(x + w / 2, y + 8, "I", 6, "#f2e6c8")
    else:
        out += rect(x + 1.5, y + 1.5, w - 3, h / 2 - 1.5, 1.5, fill="#1d1c1a")
        out += rect(x + 1.5, y + h / 2, w - 3, h / 2 - 1.5, 1.5, fill="#4a4744")
        out += text(x + w / 2, y + h - 3, "O", 5.5, "#f2e6c8")
    return out


def power_unit(doc, on, lamp):
    x, y, w, h = POWER_UNIT
    out = rack_unit_frame(doc, POWER_UNIT)
    out += rocker(doc, ROCKER, on)
    out += rig.jewel(doc, RACK_LAMP[0], RACK_LAMP[1], 3.2, "#ff3b22", lamp, "rackRed")
    mx, my, mw, mh = METER
    out += rect(mx - 3, my - 3, mw + 6, mh + 28, 2, fill="#0b0a09")
    out += rect(mx - 2, my - 2, mw + 4, mh + 26, 1.5, fill=doc.linear("meterFace", [(0, "#f4ead0"), (1, "#d6c8a4")]))
    out += meter_face(doc)
    for kx in (1046, 1060):
        out += circle(kx, y + 24, 5, fill=doc.radial("alKnob", [(0, "#f2f2f0"), (0.7, "#a9a7a2"), (1, "#5c5a56")], 0.35, 0.35, 0.7))
        out += path("M%s %s L%s %s" % (kx, y + 19.5, kx, y + 23), stroke="#1a1918", stroke_width=1)
    out += text(x + w / 2, y + h - 3, "RACK", 5, "#f2e6c8", spacing=0.5)
    return out


def meter_face(doc):
    mx, my, mw, mh = METER
    px, py, length, _ = METER_PIVOT
    out = rect(mx, my, mw, mh, 1, fill=doc.linear("meterFace", [(0, "#f4ead0"), (1, "#d6c8a4")]))
    for i in range(7):
        a = math.radians(-29 + i * 10)
        r0, r1 = length - 2.5, length + 0.5
        col = "#b3261e" if i >= 5 else "#2a2520"
        out += path("M%s %s L%s %s" % (rig.fmt(px + r0 * math.sin(a)), rig.fmt(py - r0 * math.cos(a)),
                                       rig.fmt(px + r1 * math.sin(a)), rig.fmt(py - r1 * math.cos(a))),
                    stroke=col, stroke_width=0.6)
    out += rect(mx, my, mw, 2, fill="#000", opacity=0.18)
    return out


def stage_unit(doc, slot_rect, kind, on):
    """A Reverb or Delay unit drawn into a slot of the Stage rack."""
    x, y, w, h = slot_rect
    out = rack_unit_frame(doc, slot_rect)
    out += rocker(doc, (x + 12, y + 12, 12, 20), on)
    colour = "#ffb22e" if kind == "Reverb" else "#7ed07e"
    out += rig.jewel(doc, x + 32, y + 22, 3, colour, on, "unit" + kind)
    knobs = (3 if kind == "Delay" else 2)
    for i in range(knobs):
        kx = x + 56 + i * 15
        out += circle(kx + 0.6, y + 23, 5, fill="#000", opacity=0.4)
        out += circle(kx, y + 22, 5, fill=doc.radial("alKnob", [(0, "#f2f2f0"), (0.7, "#a9a7a2"), (1, "#5c5a56")], 0.35, 0.35, 0.7))
        out += path("M%s %s L%s %s" % (kx, y + 17.5, kx, y + 21), stroke="#1a1918", stroke_width=1)
    out += rect(x + 12, y + 35, 60 if kind == "Reverb" else 74, 3, 1, fill="#f2e6c8", opacity=0.75)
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


def main():
    root = st.output_root(sys.argv)
    doc = rig.Doc()
    places = {}
    pics = {}

    def picture(name, r, body):
        pics[name] = (r, body)
        places[name] = r

    # The plate holds everything that never changes, with the board in order 0, the rack's
    # rocker off and its meter window.
    plate = curtain(doc) + floor(doc) + spotlight(doc) + rack_stand(doc) + power_unit(doc, False, False)
    plate += board(doc, 0)
    plate += nibbet_body(doc) + nibbet_head(doc, 0)
    picture("stagePlate", (0, 0, W, H), plate)

    places["stageRackSlot1"] = SLOT1
    places["stageRackSlot2"] = SLOT2
    for kind in ("Reverb", "Delay"):
        pics["stageUnit" + kind] = ((0, 0, SLOT1[2], SLOT1[3]), group(stage_unit(doc, SLOT1, kind, False), transform="translate(%d %d)" % (-SLOT1[0], -SLOT1[1])))
        pics["stageUnit" + kind + "On"] = ((0, 0, SLOT1[2], SLOT1[3]), group(stage_unit(doc, SLOT1, kind, True), transform="translate(%d %d)" % (-SLOT1[0], -SLOT1[1])))
    lamp_rect = (math.floor(RACK_LAMP[0] - 8), math.floor(RACK_LAMP[1] - 8), 16, 16)
    picture("stageRackPowerLit", lamp_rect, power_unit(doc, True, True))
    picture("stageRackPowerDark", lamp_rect, power_unit(doc, True, False))
    picture("stageRackPowerRocker", ROCKER, power_unit(doc, True, False))
    picture("stageRackMeter", METER, meter_face(doc))
    places["stageRackMeterPivot"] = METER_PIVOT
    places["stageRackArea"] = (RACK[0] - 8, RACK[1] - 8, RACK[2] + 16, 470 - RACK[1] + 14)
    places["stagePedalsArea"] = (BOARD[0] - 6, BOARD[1] - 22, BOARD[2] + 12, BOARD[3] + 30)

    on = {"pilot": True, "driveLamp": True, "power": True, "drive": True}
    for cab in rig.CABS:
        box = amp_box(cab)
        picture("stageAmp" + cab, box, stage_amp(doc, cab, on))
        places["stageAmpArea" + cab] = (box[0] + 8, box[1] + 4, box[2] - 16, box[3] - 10)
        picture("stagePowerOff" + cab, state_box(cab, (rig.POWER_X + rig.PILOT_X) / 2, rig.KNOB_Y, 84, 48, 48),
                stage_amp(doc, cab, dict(on, pilot=False, power=False, driveLamp=False)))
        picture("stageDriveOff" + cab, state_box(cab, rig.DRIVE_X, rig.KNOB_Y, 20, 34, 36),
                stage_amp(doc, cab, dict(on, drive=False, driveLamp=False)))
        picture("stageDriveLampDark" + cab, state_box(cab, rig.DRIVE_X, rig.DRIVE_LAMP_Y, 24, 24, 12),
                stage_amp(doc, cab, dict(on, driveLamp=False)))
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
        picture("stageBoardOrder%d" % k, (BOARD[0] - 4, BOARD[1] - 20, BOARD[2] + 26, BOARD[3] + 32), board(doc, k))
    for frame, name in ((1, "stageNibbetTorn"), (2, "stageNibbetTornF2"), (3, "stageNibbetTornF3"), (4, "stageNibbetNod")):
        picture(name, HEAD_PATCH, curtain(doc) + spotlight(doc) + nibbet_body(doc) + nibbet_head(doc, frame))

    for name, (r, body) in sorted(pics.items()):
        st.write_svg(root, name, doc.picture(r, body))
    st.write_layout(root, "stage", places)


if __name__ == "__main__":
    main()
