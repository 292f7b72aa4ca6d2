#!/usr/bin/env python3
"""The tuner: its panel (a dark floor-tuner face with an arched dial, windows for the note,
the cents, SHARP and the reference pitch, the two sound keys and the pitch keys), the lit caps
of the sound keys and the round icon that opens it.

    python3 gen/tuner.py [OUT]
"""

import math
import sys

import _gear as G
from _gear import fmt

S = G.S

PANEL = (176, 119, 800, 450)
THROUGH, SILENCED = (698.5, 136.6, 72.2, 67.0), (823.4, 137.1, 73.2, 66.0)
THROUGH_LIT, SILENCED_LIT = (696, 135, 77, 71), (821, 135, 78, 71)
PITCH_DOWN, PITCH_UP = (695.6, 480.6, 40.2, 40.7), (823.4, 480.6, 40.7, 40.7)
NOTE, SHARP, CENTS, PITCH = ((479.8, 412.7, 193.3, 119.1), (690.8, 419.4, 168.9, 38.3),
                             (269.3, 441.4, 186.6, 55.0), (746.3, 484.0, 65.1, 24.9))
PIVOT = (576.2, 382.3)
SCALE = (160.8, 156.0, 58.0, 0)
ICON = (0, 718, 44, 44)           # where the editor puts the icon (no place of its own)


def window(gid, rect, defs, r=6):
    x, y, w, h = rect
    defs.append(G.lin(gid, [(0, "#050403"), (0.5, "#120e0b"), (1, "#1b1510")]))
    defs.append(G.lin(gid + "b", [(0, "#000", 0.7), (1, "#fff", 0.25)]))
    return (G.rrect(x - 3, y - 3, w + 6, h + 6, r + 2, 'fill="url(#%sb)"' % gid) +
            G.rrect(x, y, w, h, r, 'fill="url(#%s)" stroke="#000" stroke-width="1"' % gid) +
            G.rrect(x + 2, y + 1.5, w - 4, min(10, h * 0.25), r - 1, 'fill="#fff" fill-opacity="0.05"'))


def speaker_icon(cx, cy, colour, silenced, k=1.0):
    body = ("M%s %sh%sl%s %sv%sl%s %sh%sz"
            % tuple(fmt(v) for v in (cx - 13 * k, cy - 5 * k, 6 * k, 8 * k, -7 * k, 24 * k, -8 * k, -7 * k, -6 * k)))
    out = [G.path(body, 'fill="%s"' % colour)]
    if silenced:
        out.append(G.path("M%s %sl%s %sM%s %sl%s %s" % tuple(fmt(v) for v in (cx + 5 * k, cy - 6 * k, 12 * k, 12 * k,
                                                                               cx + 17 * k, cy - 6 * k, -12 * k, 12 * k)),
                          'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (colour, fmt(2.6 * k))))
    else:
        for r in (7, 12.5):
            a = math.radians(45)
            out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % tuple(fmt(v) for v in (
                cx + 2 * k + math.cos(a) * r * k, cy - math.sin(a) * r * k, r * k, r * k,
                cx + 2 * k + math.cos(a) * r * k, cy + math.sin(a) * r * k)),
                'fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round"' % (colour, fmt(2.4 * k))))
    return "".join(out)


def sound_key(gid, rect, silenced, lit, defs):
    """A square push key with its icon; lit, the cap glows from inside."""
    x, y, w, h = rect
    glow = S.WARN if silenced else S.GOOD
    if lit:
        defs.append(G.rad(gid, [(0, G.shade(glow, 0.5)), (0.6, glow), (1, G.shade(glow, -0.35))],
                          x + w * 0.45, y + h * 0.4, w * 0.75))
        ink = "#1d1a14"
    else:
        defs.append(G.lin(gid, [(0, "#4a4640"), (1, "#24211e")]))
        ink = G.mix(glow, "#3a3630", 0.45)
    defs.append(G.blur(gid + "s", 2))
    out = []
    if lit:
        hd, hb = G.halo(gid + "h", x + w / 2, y + h / 2, min(w, h) / 2 + 2, glow, 0.5)
        defs += hd
        out.append(hb)
    out += [G.rrect(x + 2, y + 3, w - 6, h - 6, 7, 'fill="#000" fill-opacity="0.6" filter="url(#%ss)"' % gid),
            G.rrect(x + 3, y + 3, w - 6, h - 6, 7, 'fill="url(#%s)" stroke="#0b0a09" stroke-width="1"' % gid),
            G.rrect(x + 4, y + 4, w - 8, 6, 3, 'fill="#fff" fill-opacity="%s"' % ("0.35" if lit else "0.12"))]
    out.append(speaker_icon(x + w / 2 - 2, y + h / 2, ink, silenced, 1.0))
    return "".join(out)


def panel(defs):
    x, y, w, h = PANEL
    defs.append(G.lin("pl", [(0, "#3a3530"), (0.5, "#26221e"), (1, "#191613")], user=(x, y, x + w, y + h)))
    defs.append(G.lin("pe", [(0, "#fff", 0.35), (0.5, "#fff", 0.04), (1, "#000", 0.5)], user=(x, y, x + w, y + h)))
    defs.append(G.blur("psh", 6))
    out = [G.rrect(x + 6, y + 8, w - 6, h - 6, 18, 'fill="#000" fill-opacity="0.6" filter="url(#psh)"'),
           G.rrect(x, y, w, h, 18, 'fill="url(#pl)"'),
           G.rrect(x + 1.2, y + 1.2, w - 2.4, h - 2.4, 17, 'fill="none" stroke="url(#pe)" stroke-width="2.4"'),
           G.rrect(x, y, w, h, 18, 'fill="none" stroke="#0b0908" stroke-width="1"')]
    lines = "".join("M%s %sH%s" % (fmt(x + 18), fmt(y + 4 + 3 * i), fmt(x + w - 18)) for i in range(148))
    out.append(G.path(lines, 'stroke="#fff" stroke-opacity="0.02" stroke-width="1"'))
    for sx, sy in ((x + 20, y + 20), (x + w - 20, y + 20), (x + 20, y + h - 20), (x + w - 20, y + h - 20)):
        d, b = G.screw("ps%d%d" % (sx, sy), sx, sy, 5.5, angle=35)
        defs += d
        out.append(b)
    # lettering
    out.append(G.text(x + 44, y + 56, "CHROMATIC TUNER", 22, S.INK, anchor="start", spacing=3))
    out.append(G.path("M%s %sH%s" % (fmt(x + 44), fmt(y + 68), fmt(x + 304)), 'stroke="%s" stroke-opacity="0.5" stroke-width="1.2"' % S.INK))
    out.append(G.text(x + 44, y + 88, "KESTROW AUDIO", 10, S.TEXT_DIM, anchor="start", spacing=2.5))
    # dial: an arched dark glass about the pivot
    px, py = PIVOT
    R = 182
    a = math.radians(78)
    x0, y0 = px - math.sin(a) * R, py - math.cos(a) * R
    x1 = px + math.sin(a) * R
    bottom = py + 20
    d = ("M%s %sA%s %s 0 0 1 %s %sL%s %sQ%s %s %s %sH%sQ%s %s %s %sZ"
         % tuple(fmt(v) for v in (x0, y0, R, R, x1, y0, x1, bottom - 8, x1, bottom, x1 - 8, bottom,
                                  x0 + 8, x0, bottom, x0, bottom - 8)))
    defs.append(G.rad("dial", [(0, "#2a2019"), (0.7, "#140f0c"), (1, "#0a0807")], px, py - 60, 220))
    defs.append(G.lin("dialb", [(0, "#000", 0.75), (1, "#fff", 0.3)]))
    out.append(G.path(d, 'fill="none" stroke="url(#dialb)" stroke-width="6"'))
    out.append(G.path(d, 'fill="url(#dial)" stroke="#000" stroke-width="1"'))
    # in-tune zone and the track the ticks stand on
    Rs = SCALE[0]
    z = math.radians(SCALE[2] * 3 / 50)
    out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % tuple(fmt(v) for v in (
        px - math.sin(z) * (Rs + 5), py - math.cos(z) * (Rs + 5), Rs + 5, Rs + 5,
        px + math.sin(z) * (Rs + 5), py - math.cos(z) * (Rs + 5))),
        'fill="none" stroke="%s" stroke-opacity="0.55" stroke-width="4"' % S.GOOD))
    s = math.radians(SCALE[2])
    out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % tuple(fmt(v) for v in (
        px - math.sin(s) * (Rs + 2), py - math.cos(s) * (Rs + 2), Rs + 2, Rs + 2,
        px + math.sin(s) * (Rs + 2), py - math.cos(s) * (Rs + 2))),
        'fill="none" stroke="#f2e2be" stroke-opacity="0.35" stroke-width="1.2"'))
    minor = []
    for k in range(51):
        if k % 5 == 0:
            continue
        aa = math.radians(-SCALE[2] + 2 * SCALE[2] * k / 50)
        minor.append("M%s %sL%s %s" % (fmt(px + math.sin(aa) * (Rs - 6)), fmt(py - math.cos(aa) * (Rs - 6)),
                                       fmt(px + math.sin(aa) * Rs), fmt(py - math.cos(aa) * Rs)))
    out.append(G.path("".join(minor), 'stroke="#f2e2be" stroke-opacity="0.45" stroke-width="1"'))
    # hub
    defs.append(G.rad("hub", [(0, "#f4f2ec"), (0.5, "#a9a69f"), (1, "#3e3b36")], px - 4, py - 5, 16))
    out.append(G.circle(px + 1.5, py + 2, 13, 'fill="#000" fill-opacity="0.5"'))
    out.append(G.circle(px, py, 13, 'fill="url(#hub)" stroke="#1d1b18" stroke-width="1"'))
    out.append(G.circle(px, py, 4, 'fill="#2a2724"'))
    # windows and their captions
    out.append(window("wn", NOTE, defs, 8))
    out.append(window("wc", CENTS, defs))
    out.append(G.text(CENTS[0] + CENTS[2] - 6, CENTS[1] + CENTS[3] + 22, "CENTS", 11, S.INK, anchor="end", spacing=2))
    out.append(window("ws", SHARP, defs))
    out.append(window("wp", PITCH, defs, 4))
    out.append(G.text(PITCH[0] + PITCH[2] / 2, PITCH[1] + PITCH[3] + 32, "A4  REFERENCE  HZ", 10, S.INK, spacing=1.4))
    out.append(G.text(NOTE[0] + NOTE[2] / 2, NOTE[1] + NOTE[3] + 22, "NOTE", 11, S.INK, spacing=2))
    # pitch keys: ivory caps, the code letters their signs
    for i, r in enumerate((PITCH_DOWN, PITCH_UP)):
        kx, ky, kw, kh = r
        gid = "pk%d" % i
        defs.append(G.lin(gid, [(0, "#fbf5e6"), (1, "#d2c4a3")]))
        out.append(G.rrect(kx + 2.5, ky + 3.5, kw - 2, kh - 2, 5, 'fill="#000" fill-opacity="0.55"'))
        out.append(G.rrect(kx + 1, ky + 1, kw - 2, kh - 2, 5, 'fill="url(#%s)" stroke="#6d5f48" stroke-width="1"' % gid))
        out.append(G.rrect(kx + 3, ky + 2.5, kw - 6, 5, 2.5, 'fill="#fff" fill-opacity="0.6"'))
    # sound keys, unlit, with captions
    out.append(sound_key("sk0", THROUGH, False, False, defs))
    out.append(sound_key("sk1", SILENCED, True, False, defs))
    out.append(G.text(THROUGH[0] + THROUGH[2] / 2, THROUGH[1] + THROUGH[3] + 20, "THROUGH", 10, S.INK, spacing=1.4))
    out.append(G.text(SILENCED[0] + SILENCED[2] / 2, SILENCED[1] + SILENCED[3] + 20, "SILENT", 10, S.INK, spacing=1.4))
    return "".join(out)


def icon(defs, scale_ring=True):
    c, r = 22, 21
    defs.append(G.rad("rim", [(0, "#ffffff"), (0.5, "#bdbab3"), (1, "#4d4a44")], 15, 12, 34))
    defs.append(G.rad("face", [(0, "#2a211b"), (1, "#0f0b09")], 20, 18, 22))
    out = [G.circle(c, c, r, 'fill="url(#rim)"'),
           G.circle(c, c, r - 2.4, 'fill="url(#face)" stroke="#000" stroke-width="0.6"')]
    px, py, R = 22, 29.5, 14.5
    a = math.radians(52)
    out.append(G.path("M%s %sA%s %s 0 0 1 %s %s" % tuple(fmt(v) for v in (
        px - math.sin(a) * R, py - math.cos(a) * R, R, R, px + math.sin(a) * R, py - math.cos(a) * R)),
        'fill="none" stroke="%s" stroke-width="1.4" stroke-linecap="round"' % S.INK))
    t = []
    for k in range(-2, 3):
        aa = math.radians(k * 22)
        t.append("M%s %sL%s %s" % (fmt(px + math.sin(aa) * (R - 3)), fmt(py - math.cos(aa) * (R - 3)),
                                   fmt(px + math.sin(aa) * R), fmt(py - math.cos(aa) * R)))
    out.append(G.path("".join(t), 'stroke="%s" stroke-width="1" stroke-linecap="round"' % S.INK))
    out.append(G.path("M%s %sV%s" % (fmt(px), fmt(py - R - 1.5), fmt(py - R + 4)),
                      'stroke="%s" stroke-width="1.8" stroke-linecap="round"' % S.GOOD))
    n = math.radians(17)
    out.append(G.path("M%s %sL%s %s" % (fmt(px), fmt(py), fmt(px + math.sin(n) * (R - 1.5)), fmt(py - math.cos(n) * (R - 1.5))),
                      'stroke="%s" stroke-width="1.6" stroke-linecap="round"' % S.WARN))
    out.append(G.circle(px, py, 2.2, 'fill="%s"' % S.WARN))
    out.append(G.path("M8.6 16.4A14.6 14.6 0 0 1 27.4 7.8A17 17 0 0 0 8.6 16.4Z", 'fill="#fff" fill-opacity="0.14"'))
    return "".join(out)


def main(argv):
    out = G.Out(argv)
    defs = []
    out.picture("tunerPanel", PANEL, defs, panel(defs))
    out.place("tunerPanel", PANEL)
    for name, lit, key, silenced in (("tunerThroughLit", THROUGH_LIT, THROUGH, False),
                                     ("tunerSilencedLit", SILENCED_LIT, SILENCED, True)):
        defs = []
        out.picture(name, lit, defs, sound_key("lit", key, silenced, True, defs))
        out.place(name, lit)
    defs = []
    out.picture("tunerIcon", (0, 0, 44, 44), defs, icon(defs))
    for name, r in (("tunerThrough", THROUGH), ("tunerSilenced", SILENCED), ("tunerPitchDown", PITCH_DOWN),
                    ("tunerPitchUp", PITCH_UP), ("tunerNote", NOTE), ("tunerSharp", SHARP), ("tunerCents", CENTS),
                    ("tunerPitch", PITCH), ("tunerPivot", PIVOT + (0, 0)), ("tunerScale", SCALE)):
        out.place(name, r)
    out.write_layout("tuner", ["Tuner overlay: panel, keys, windows, dial pivot and scale. The icon has no place:",
                               "the editor puts it in the bottom-left corner. Written by gen/tuner.py."])


if __name__ == "__main__":
    main(sys.argv)
