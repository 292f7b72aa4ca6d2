#!/usr/bin/env python3
"""The Amp page: the tall stack (1152 x 1728) of the head on each cabinet, the speaker cones,
the microphones, the head's state pictures and knob stills, the fixed plates and tapes.

    python3 amp.py [OUT]    writes svg/amp*.svg and layout/amp.json
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artstyle as st  # noqa: E402
import _rig as rig  # noqa: E402
from _rig import rect, circle, ellipse, path, group, text, poly  # noqa: E402

STACK_W, STACK_H = 1152, 1728
VIEW_FLOOR = 600          # where a cabinet's floor sits in the down view
CAB_RECT_X, CAB_RECT_W = 160, 840

# Fixed plates (screen places, they do not slide).
INPUT_PLATE = (36, 574, 148, 132)
OUTPUT_PLATE = (968, 574, 148, 132)
BAND_KNOB = 70
CAB_PLATE = (226, 622, 700, 132)
KEY_W, KEY_H, KEY_GAP, KEY_Y = 44, 30, 8, 666
GROUPS = [("ampCab", "CABINET", 236, ["DIRECT", "1x12", "2x12", "4x12", "TORN", "IR"]),
          ("ampSpeaker", "SPEAKER", 580, ["GREEN", "CREAM", "BLACK"]),
          ("ampMic", "MICROPHONE", 768, ["DYN", "COND", "RIBBON"])]
TAPE_SPEAKERS = (496, 704, 160, 40)
TAPE_HEAD = (496, 74, 160, 40)

HEAD_RECT = (186, 100, 792, 300)
PILOT_RECT = (rig.PILOT_X - 36, rig.KNOB_Y - 36, 72, 72)
DRIVE_LAMP_RECT = (rig.DRIVE_X - 14, rig.DRIVE_LAMP_Y - 14, 28, 28)


def toggle_rect(cx):
    return (cx - 16, 284, 32, 70)


def cab_rect(cab):
    c = rig.CABS[cab]
    top = rig.HEAD_Y - 20 if cab == "1x12" else rig.CAB_Y
    return (CAB_RECT_X, top, CAB_RECT_W, c["floor"] + 24 - top)


def ground(doc):
    """The backdrop of the tall stack: a dark stage wall with curtain folds, and the floor."""
    junction = 600
    folds = doc.pattern("folds", 64, 8,
                        rect(0, 0, 64, 8, fill=doc.linear("fold", [(0, "#000", 0.45), (0.3, "#fff", 0.06), (0.55, "#000", 0.1), (0.8, "#fff", 0.04), (1, "#000", 0.45)], 0, 0, 1, 0)))
    out = rect(0, 0, STACK_W, junction, fill=doc.linear("wall", [(0, "#14100e"), (0.5, "#2b0f10"), (1, "#3a1412")]))
    out += rect(0, 0, STACK_W, junction, fill=folds)
    out += rect(0, 0, STACK_W, junction, fill=doc.linear("wallShade", [(0, "#000", 0.55), (0.7, "#000", 0.0), (1, "#000", 0.25)]))
    # Floor boards, lit warm near the amp, darker toward the front.
    out += rect(0, junction, STACK_W, STACK_H - junction, fill=doc.linear("floor", [(0, "#5a3a22"), (0.25, "#4a2f1b"), (1, "#1c130c")]))
    out += rig.floor_boards(junction, STACK_H, STACK_W, 16, 3, 240, 173)
    out += rect(0, junction - 10, STACK_W, 14, fill=doc.linear("skirting", [(0, "#000", 0), (1, "#000", 0.5)]))
    return out


def cab_picture(doc, cab, bare):
    out = rig.cab_box(doc, cab, True, bare)
    if cab == "1x12":
        out = rig.cab_box(doc, cab, True, bare) + rig.head(doc, {}, True, combo=True)
    return out


def head_picture(doc, state):
    # The head's shadow falls on the cabinet below it.
    out = rect(rig.X0 + 8, rig.HEAD_Y + rig.HEAD_H - 6, rig.W - 4, 14, 6, fill="#000", opacity=0.5,
               filter=doc.blur("headShadow", 4))
    return out + rig.head(doc, state, True)


def plate(doc, r, label):
    x, y, w, h = r
    out = rect(x + 3, y + 5, w, h, 8, fill="#000", opacity=0.45, filter=doc.blur("plateShadow", 4))
    out += rig.brushed(doc, x, y, w, h, True)
    for sx in (x + 10, x + w - 10):
        for sy in (y + 10, y + h - 10):
            out += rig.screw(sx, sy, 3.8)
    out += text(x + w / 2, y + 22, label, 13, "#2a2520", spacing=1.2)
    cx, cy = x + w / 2, y + 74
    out += rig.shadow(doc, circle(cx, cy, 27), 2.5, 3.2, 2.2, 0.45)
    out += rig.scale_dots(cx, cy, 38)
    return out


def band_knob(doc, size):
    """The Input and Output knob: a bigger chicken-head still, square, pointer at 12 o'clock."""
    return rig.chicken_head(doc, size / 2, size / 2, size * 0.78)


def cab_plate(doc, pressed=None, lit=None):
    """The plate of the Cab, Speaker and Mic keys; `pressed` draws one key down with its lamp lit."""
    x, y, w, h = CAB_PLATE
    out = ""
    if pressed is None:
        out += rect(x + 4, y + 6, w, h, 8, fill="#000", opacity=0.5, filter=doc.blur("plateShadow", 4))
        out += rect(x, y, w, h, 8, fill=doc.linear("blackPlate", [(0, "#3a3633"), (0.5, "#24211f"), (1, "#151312")], 0, 0, 0.2, 1))
        out += rect(x + 1, y + 1, w - 2, h - 2, 7, fill="none", stroke="#fff", stroke_width=1, opacity=0.15)
        for sx in (x + 10, x + w - 10):
            for sy in (y + 10, y + h - 10):
                out += rig.screw(sx, sy, 3.6)
        for prefix, title, gx, labels in GROUPS:
            gw = len(labels) * KEY_W + (len(labels) - 1) * KEY_GAP
            out += text(gx, y + 22, title, 11, "#e9e9e6", anchor="start", spacing=1.4)
            out += rect(gx, y + 27, gw, 1, fill="#e9e9e6", opacity=0.4)
            for i, lab in enumerate(labels):
                kx = gx + i * (KEY_W + KEY_GAP)
                out += text(kx + KEY_W / 2, KEY_Y - 6, lab, 8.5, "#e9e9e6")
                out += key(doc, kx, KEY_Y, False)
        return out
    prefix, i = pressed
    gx = [g[2] for g in GROUPS if g[0] == prefix][0]
    return key(doc, gx + i * (KEY_W + KEY_GAP), KEY_Y, True)


def key(doc, x, y, down):
    """A square push key with a small amber lamp; pressed: shorter shadow, face a step darker, lamp lit."""
    out = ""
    if not down:
        out += rect(x + 2, y + 4, KEY_W, KEY_H, 4, fill="#000", opacity=0.55)
        out += rect(x, y, KEY_W, KEY_H, 4, fill=doc.linear("keyUp", [(0, "#5a5652"), (0.12, "#3a3734"), (1, "#1d1b19")]))
        out += rect(x + 1, y + 1, KEY_W - 2, 3, 2, fill="#fff", opacity=0.18)
        out += rig.jewel(doc, x + KEY_W / 2, y + KEY_H / 2 + 1, 4, "#ffb22e", False, "keyAmber")
    else:
        out += rect(x, y, KEY_W, KEY_H, 4, fill="#121110")
        out += rect(x + 1, y + 2, KEY_W - 1, KEY_H - 1, 4, fill="#000", opacity=0.6)
        out += rect(x + 0.5, y + 1.5, KEY_W - 1, KEY_H - 1, 4, fill=doc.linear("keyDown", [(0, "#2e2b29"), (1, "#171514")]))
        out += rig.jewel(doc, x + KEY_W / 2, y + KEY_H / 2 + 2, 4, "#ffb22e", True, "keyAmber")
    return out


def tape(doc, r, label, up):
    """A strip of masking tape with a hand-lettered note and an arrow."""
    x, y, w, h = r
    edge = [(x + 4, y + 3), (x + w - 6, y + 1), (x + w - 2, y + h * 0.3), (x + w - 5, y + h * 0.55), (x + w - 1, y + h - 4),
            (x + 5, y + h - 2), (x + 1, y + h * 0.6), (x + 5, y + h * 0.35)]
    out = path(poly(edge), fill="#000", opacity=0.4, transform="translate(2 3)", filter=doc.blur("tapeShadow", 1.5))
    out += path(poly(edge), fill=doc.linear("tape", [(0, "#efe3bf"), (1, "#d6c69a")], 0, 0, 0.2, 1))
    out += path(poly(edge), fill="#fff", opacity=0.12)
    ax = x + w - 28
    ay = y + h / 2
    out += text(x + 14, y + h / 2 + 7, label, 19, "#2b2118", anchor="start", weight="bold",
                family="DejaVu Sans Condensed", spacing=0.5)
    d = -1 if up else 1
    out += path(poly([(ax - 9, ay - 4 * d), (ax + 9, ay - 4 * d), (ax, ay + 7 * d)]), fill="#2b2118")
    return out


def build():
    sheet = rig.Sheet()
    doc, places, pics, picture = sheet.doc, sheet.places, sheet.pictures, sheet.picture

    picture("ampGround", (0, 0, STACK_W, STACK_H), ground(doc))
    base = {"pilot": False, "driveLamp": False, "power": True, "drive": True}
    picture("ampHead", HEAD_RECT, head_picture(doc, base))

    def head_state(name, r, **changes):
        state = dict(base, **changes)
        picture(name, r, rig.head(doc, state, True))
        sheet.state(name, "ampHead", head_picture(doc, base), head_picture(doc, state))

    head_state("ampPilotLit", PILOT_RECT, pilot=True)
    head_state("ampPowerDown", toggle_rect(rig.POWER_X), power=False)
    head_state("ampToggleDown", toggle_rect(rig.DRIVE_X), drive=False)
    head_state("ampDriveLit", DRIVE_LAMP_RECT, driveLamp=True, pilot=False)
    places["ampToggle"] = toggle_rect(rig.DRIVE_X)
    places["ampPower"] = toggle_rect(rig.POWER_X)

    for name, cx, _ in rig.KNOBS:
        places[name] = (cx - rig.KNOB_SIZE / 2, rig.KNOB_Y - rig.KNOB_SIZE / 2, rig.KNOB_SIZE, rig.KNOB_SIZE)
    s = rig.KNOB_SIZE
    pics["ampKnob"] = ((0, 0, s, s), rig.chicken_head(doc, s / 2, s / 2, s))
    pics["ampKnobBand"] = ((0, 0, BAND_KNOB, BAND_KNOB), band_knob(doc, BAND_KNOB))
    for plate_rect, name, knob, label in ((INPUT_PLATE, "ampInputPlate", "knobInput", "INPUT"),
                                          (OUTPUT_PLATE, "ampOutputPlate", "knobOutput", "OUTPUT")):
        picture(name, plate_rect, plate(doc, plate_rect, label))
        cx, cy = plate_rect[0] + plate_rect[2] / 2, plate_rect[1] + 74
        places[knob] = (cx - BAND_KNOB / 2, cy - BAND_KNOB / 2, BAND_KNOB, BAND_KNOB)

    stack = ["ampGround"]
    for cab, c in rig.CABS.items():
        picture("ampCab" + cab, cab_rect(cab), cab_picture(doc, cab, False))
        stack.append("ampCab" + cab)
        places["ampSlide" + cab] = (0, c["floor"] - VIEW_FLOOR, 0, 0)
        if c["cones"] and cab != "Torn":
            picture("ampCab" + cab + "Bare", cab_rect(cab), cab_picture(doc, cab, True))
            stack.append("ampCab" + cab + "Bare")
            for i, (cx, cy) in enumerate(c["cones"]):
                places["ampCone%s_%d" % (cab, i + 1)] = (cx - rig.CONE_R, cy - rig.CONE_R, 2 * rig.CONE_R, 2 * rig.CONE_R)
        if c["cones"]:
            cx, cy = c["cones"][0]
            cap = rig.mic_rect_at("Dynamic", cx, cy)
            places["ampMicCap" + cab] = cap
            places["ampMicEdge" + cab] = (cap[0] + rig.MIC_EDGE, cap[1], cap[2], cap[3])
            places["ampMicCondenser" + cab] = rig.mic_rect_at("Condenser", cx, cy)
            places["ampMicRibbon" + cab] = rig.mic_rect_at("Ribbon", cx, cy)
    r = rig.CONE_R
    for kind in ("Green", "Cream", "Black"):
        pics["ampCone" + kind] = ((0, 0, 2 * r, 2 * r), rig.cone(doc, r, r, kind))
    stack += ["ampConeGreen", "ampConeCream", "ampConeBlack", "ampHead", "ampPilotLit", "ampPowerDown",
              "ampToggleDown", "ampDriveLit", "knobClean", "knobGain", "knobDriveLevel", "knobBass", "knobMid",
              "knobTreble", "knobPresence", "knobMaster"]
    for kind in ("Dynamic", "Condenser", "Ribbon"):
        m = rig.MIC[kind]
        pics["ampMic" + kind] = ((0, 0, m["w"], m["h"]), rig.mic_drawing(doc, kind, 0, 0))
        stack.append("ampMic" + kind)

    picture("ampCabPlate", CAB_PLATE, cab_plate(doc))
    for prefix, _, gx, labels in GROUPS:
        for i in range(len(labels)):
            kr = (gx + i * (KEY_W + KEY_GAP), KEY_Y, KEY_W, KEY_H)
            picture("%s%dDown" % (prefix, i), kr, cab_plate(doc, (prefix, i)))
    picture("ampTapeSpeakers", TAPE_SPEAKERS, tape(doc, TAPE_SPEAKERS, "SPEAKERS", False))
    picture("ampTapeHead", TAPE_HEAD, tape(doc, TAPE_HEAD, "HEAD", True))
    stack += ["ampInputPlate", "knobInput", "ampOutputPlate", "knobOutput", "ampCabPlate", "ampTapeHead", "ampTapeSpeakers"]

    return sheet, {"ampStack": stack}


def main():
    sheet, extra = build()
    sheet.write(st.output_root(sys.argv), "amp", extra)


if __name__ == "__main__":
    main()
