"""The Marlock amp, its cabinets and microphones, drawn once at the Amp page's scale.

Every function returns SVG markup in the Amp page's stack coordinates (1152 x 1728 design
pixels); the Stage draws the same gear through a scaling transform, with `fine` off so that
details too small to read at that size are left out. State flags change only the parts they
name, so state pictures cut from the same drawing line up with their base pixel for pixel.
"""

import math

import artstyle as st
from artstyle import fmt

# The amp's frame: head and cabinets share these, so every cabinet carries the same head.
X0, W = 196, 760                 # left edge and width of head and cabinets
HEAD_Y, HEAD_H = 120, 270        # the head's box
CAB_Y = HEAD_Y + HEAD_H          # cabinets start under the head
CONE_R = 150                     # radius of a 12-inch speaker's frame
CONE_LIFT = 224                  # every cabinet's miked cone centre stands this high above its floor
MIC_EDGE = 140                   # from the cone's centre to its edge, where the microphone reads 0.5

# Knobs of the head, by place name: centre x; all share one row.
KNOB_Y, KNOB_SIZE = 318, 54
KNOBS = [("knobClean", 262, "CLEAN"), ("knobGain", 382, "GAIN"), ("knobDriveLevel", 448, "LEVEL"),
         ("knobBass", 514, "BASS"), ("knobMid", 580, "MIDDLE"), ("knobTreble", 646, "TREBLE"),
         ("knobPresence", 712, "PRESENCE"), ("knobMaster", 778, "MASTER")]
DRIVE_X, POWER_X, PILOT_X = 322, 842, 892
DRIVE_LAMP_Y = 270
TOGGLE_RECT = lambda cx: (cx - 16, 290, 32, 58)

# Cabinets: box bottom, floor under it, miked cone, cone centres (the first is the miked one).
CABS = {
    "Direct": dict(bottom=620, floor=640, cones=[]),
    "1x12": dict(bottom=780, floor=790, cones=[(576, 566)]),
    "2x12": dict(bottom=880, floor=890, cones=[(386, 666), (766, 666)]),
    "4x12": dict(bottom=1150, floor=1174, cones=[(386, 950), (766, 950), (386, 590), (766, 590)]),
    "Torn": dict(bottom=920, floor=930, cones=[(576, 706)]),
}
for _c in CABS.values():
    assert not _c["cones"] or _c["floor"] - _c["cones"][0][1] == CONE_LIFT


class Doc:
    """Definitions shared by the pictures of one generator, emitted once per picture."""

    def __init__(self):
        self.defs = {}

    def add(self, key, text):
        self.defs.setdefault(key, text)
        return key

    def linear(self, key, stops, x1=0, y1=0, x2=0, y2=1, user=False):
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        self.add(key, '<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s"%s>%s</linearGradient>'
                 % (key, fmt(x1), fmt(y1), fmt(x2), fmt(y2), units, stops_svg(stops)))
        return "url(#%s)" % key

    def radial(self, key, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, user=False):
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        f = ' fx="%s" fy="%s"' % (fmt(fx if fx is not None else cx), fmt(fy if fy is not None else cy))
        self.add(key, '<radialGradient id="%s" cx="%s" cy="%s" r="%s"%s%s>%s</radialGradient>'
                 % (key, fmt(cx), fmt(cy), fmt(r), f, units, stops_svg(stops)))
        return "url(#%s)" % key

    def blur(self, key, sd):
        self.add(key, '<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
                      '<feGaussianBlur stdDeviation="%s"/></filter>' % (key, fmt(sd)))
        return "url(#%s)" % key

    def pattern(self, key, w, h, body):
        self.add(key, '<pattern id="%s" width="%s" height="%s" patternUnits="userSpaceOnUse">%s</pattern>'
                 % (key, fmt(w), fmt(h), body))
        return "url(#%s)" % key

    def picture(self, rect, body):
        """An SVG whose canvas is the design rect (x, y, w, h) of the drawing's coordinates."""
        x, y, w, h = rect
        used = [d for k, d in sorted(self.defs.items()) if ('#%s)' % k) in body or ('#%s"' % k) in body]
        # Gradients may refer to other gradients; keep it simple: include what the body names.
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                'version="1.1" width="%s" height="%s" viewBox="%s %s %s %s">\n<defs>%s</defs>\n%s\n</svg>\n'
                % (fmt(w), fmt(h), fmt(x), fmt(y), fmt(w), fmt(h), "".join(used), body))


class Sheet:
    """What one generator writes: its pictures (cut from its drawing) and its places."""

    def __init__(self):
        self.doc = Doc()
        self.pictures = {}
        self.places = {}
        self.checks = {}

    def picture(self, name, r, body, place=True):
        """A picture of the drawing's area r; with `place`, also the place of that name."""
        self.pictures[name] = (r, body)
        if place:
            self.places[name] = r

    def state(self, name, base, base_body, truth_body):
        """Records that state picture `name`, drawn over picture `base`, must give the drawing
        `truth_body` (the base with only this change) pixel for pixel; checked by the tests."""
        self.checks[name] = (base, base_body, truth_body)

    def write(self, root, part, extra=None):
        for name, (r, body) in sorted(self.pictures.items()):
            st.write_svg(root, name, self.doc.picture(r, body))
        st.write_layout(root, part, self.places, extra)


def stops_svg(stops):
    out = []
    for s in stops:
        off, col = s[0], s[1]
        op = s[2] if len(s) > 2 else 1
        out.append('<stop offset="%s" stop-color="%s"%s/>'
                   % (fmt(off), col, "" if op == 1 else ' stop-opacity="%s"' % fmt(op)))
    return "".join(out)


def attrs(**kw):
    return "".join(' %s="%s"' % (k.rstrip("_").replace("_", "-"), fmt(v) if isinstance(v, (int, float)) else v)
                   for k, v in kw.items() if v is not None)


def rect(x, y, w, h, rx=0, **kw):
    return '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (
        fmt(x), fmt(y), fmt(w), fmt(h), ' rx="%s"' % fmt(rx) if rx else "", attrs(**kw))


def circle(cx, cy, r, **kw):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (fmt(cx), fmt(cy), fmt(r), attrs(**kw))


def ellipse(cx, cy, rx, ry, **kw):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (fmt(cx), fmt(cy), fmt(rx), fmt(ry), attrs(**kw))


def path(d, **kw):
    return '<path d="%s"%s/>' % (d, attrs(**kw))


def poly(points, close=True):
    d = "M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in points)
    return d + (" Z" if close else "")


def group(body, **kw):
    return "<g%s>%s</g>" % (attrs(**kw), body)


def text(x, y, s, size, fill, anchor="middle", weight="bold", spacing=None, family=st.FONT, **kw):
    sp = ' letter-spacing="%s"' % fmt(spacing) if spacing is not None else ""
    return ('<text x="%s" y="%s" font-family="%s" font-size="%s" font-weight="%s" text-anchor="%s" fill="%s"%s%s>%s</text>'
            % (fmt(x), fmt(y), family, fmt(size), weight, anchor, fill, sp, attrs(**kw), s))


def shadow(doc, body_shape, dx, dy, blur, opacity=0.5):
    """A soft shadow of a shape (given as markup without fill), falling down-right."""
    f = doc.blur("blur%s" % fmt(blur).replace(".", "_"), blur)
    return group(body_shape, fill="#000", opacity=opacity, filter=f,
                 transform="translate(%s %s)" % (fmt(dx), fmt(dy)))


# --- Materials ----------------------------------------------------------------------------------

def tolex(doc, x, y, w, h, rx, base, fine, key):
    """Tolex: the colour lit from the upper left, with a fine pebble grain where it can be seen."""
    light = doc.linear("tolexLight", [(0, "#fff", 0.16), (0.45, "#fff", 0.0), (1, "#000", 0.22)], 0, 0, 0.35, 1)
    out = rect(x, y, w, h, rx, fill=base)
    if fine:
        grain = doc.pattern("grain" + key, 7, 7,
                            circle(1.5, 1.5, 0.9, fill="#000", opacity=0.10) + circle(5, 4.5, 0.8, fill="#000", opacity=0.08)
                            + circle(3.5, 6, 0.6, fill="#fff", opacity=0.07) + circle(6, 1, 0.5, fill="#fff", opacity=0.06))
        out += rect(x, y, w, h, rx, fill=grain)
    out += rect(x, y, w, h, rx, fill=light)
    return out


def grille(doc, x, y, w, h, base, thread, fine, key, rx=4):
    """Grille cloth: a woven weave in two tones, a little brighter toward the light."""
    out = rect(x, y, w, h, rx, fill=base)
    if fine:
        weave = doc.pattern("weave" + key, 6, 6,
                            rect(0, 0, 6, 1.4, fill=thread, opacity=0.55) + rect(0, 3, 6, 1.4, fill=thread, opacity=0.35)
                            + rect(0, 0, 1.3, 6, fill="#000", opacity=0.22) + rect(3, 0, 1.3, 6, fill="#000", opacity=0.12))
        out += rect(x, y, w, h, rx, fill=weave)
    else:
        stripes = doc.pattern("stripes" + key, 10, 10, rect(0, 0, 10, 4, fill=thread, opacity=0.25))
        out += rect(x, y, w, h, rx, fill=stripes)
    out += rect(x, y, w, h, rx, fill=doc.linear("clothLight", [(0, "#fff", 0.12), (0.6, "#fff", 0), (1, "#000", 0.25)], 0, 0, 0.4, 1))
    return out


def brushed(doc, x, y, w, h, fine):
    """Brushed aluminium: a cool grey with horizontal brush lines (geometry, so patches match)."""
    out = rect(x, y, w, h, 3, fill=doc.linear("alu", [(0, "#e3e1dc"), (0.5, "#c9c6bf"), (1, "#a9a59d")], 0, 0, 0.2, 1))
    if fine:
        # Brush lines as geometry (not a pattern), so a patch cut from the panel matches it.
        row = 0
        yy = y + 1.5
        while yy < y + h - 1:
            a = (row * 97) % 240
            out += rect(x + 2 + (a % 60), yy, w - 4 - (a % 60) - (row * 37) % 90, 0.6, fill="#fff", opacity=0.32)
            out += rect(x + 2 + (row * 53) % 120, yy + 2.2, w * 0.45, 0.5, fill="#000", opacity=0.07)
            yy += 3.4
            row += 1
    out += rect(x + 0.5, y + 0.5, w - 1, h - 1, 3, fill="none", stroke="#6d6a64", stroke_width=1.2)
    out += rect(x + 1.5, y + 1.5, w - 3, h - 3, 2, fill="none", stroke="#fff", stroke_width=0.8, opacity=0.5)
    return out


def screw(cx, cy, r=4):
    return (circle(cx, cy, r, fill="#8d8a84") + circle(cx - r * 0.2, cy - r * 0.25, r * 0.75, fill="#d8d6d0")
            + path("M%s %s L%s %s" % (fmt(cx - r * 0.6), fmt(cy + r * 0.3), fmt(cx + r * 0.6), fmt(cy - r * 0.3)),
                   stroke="#4d4a45", stroke_width=max(0.6, r * 0.25)))


def jewel(doc, cx, cy, r, colour, lit, key, halo=3.2):
    """A jewel lamp in a chrome bezel; lit ones glow past the glass."""
    out = circle(cx + r * 0.15, cy + r * 0.2, r * 1.45, fill="#000", opacity=0.35)
    out += circle(cx, cy, r * 1.35, fill=doc.linear("bezel", [(0, "#f4f4f2"), (0.5, "#9a9893"), (1, "#54524e")], 0, 0, 1, 1))
    if lit:
        out += circle(cx, cy, r * halo, fill=doc.radial("halo" + key, [(0, colour, 0.55), (0.35, colour, 0.22), (1, colour, 0)]))
        glass = doc.radial("lit" + key, [(0, "#fff8e8"), (0.3, colour), (1, shade(colour, 0.55))], 0.4, 0.38, 0.65)
    else:
        glass = doc.radial("dark" + key, [(0, shade(colour, 0.55)), (0.7, shade(colour, 0.28)), (1, shade(colour, 0.15))], 0.4, 0.38, 0.7)
    out += circle(cx, cy, r, fill=glass)
    # Facets and a highlight from the upper left.
    out += path("M%s %s L%s %s L%s %s Z" % (fmt(cx - r * 0.6), fmt(cy - r * 0.1), fmt(cx), fmt(cy - r * 0.75), fmt(cx + r * 0.2), fmt(cy - r * 0.05)),
                fill="#fff", opacity=0.18 if not lit else 0.35)
    out += ellipse(cx - r * 0.35, cy - r * 0.4, r * 0.28, r * 0.18, fill="#fff", opacity=0.55 if lit else 0.3)
    return out


def shade(hex_colour, k):
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02x%02x%02x" % (int(r * k), int(g * k), int(b * k))


def mix(a, b, t):
    ra, ga, ba = (int(a[i:i + 2], 16) for i in (1, 3, 5))
    rb, gb, bb = (int(b[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02x%02x%02x" % (round(ra + (rb - ra) * t), round(ga + (gb - ga) * t), round(ba + (bb - ba) * t))


def floor_boards(top, bottom, width, first, grow, spacing, shift, seam=0.45, gleam=("#fff", 0.06)):
    """Stage floor boards in front elevation: rows that widen toward the viewer, staggered seams."""
    out = ""
    y, row = top, 0
    while y < bottom:
        h = first + row * grow
        out += rect(0, y, width, 1.3, fill="#000", opacity=seam)
        out += rect(0, y + 1.3, width, 0.9, fill=gleam[0], opacity=gleam[1])
        for x in range((row * shift) % spacing, width, spacing + row * 12):
            out += rect(x, y, 1.4, h, fill="#000", opacity=seam * 0.8)
        y += h
        row += 1
    return out


# --- The head -------------------------------------------------------------------------------------

def toggle(doc, cx, cy, up, fine):
    """A black bat-handle toggle in a chrome bushing; `up` is on."""
    out = circle(cx + 1.5, cy + 2, 11, fill="#000", opacity=0.3)
    out += circle(cx, cy, 10.5, fill=doc.linear("nut", [(0, "#f2f2ef"), (0.55, "#a3a19b"), (1, "#5b5955")], 0, 0, 1, 1))
    out += circle(cx, cy, 6.2, fill="#3a3835")
    sgn = -1 if up else 1
    tip = cy + sgn * 26
    bat = poly([(cx - 3, cy), (cx + 3, cy), (cx + 5.2, tip), (cx - 5.2, tip)])
    out += path(bat, fill="#000", opacity=0.35, transform="translate(2.5 %s)" % fmt(3 if up else 4))
    out += path(bat, fill=doc.linear("bat", [(0, "#4a4744"), (0.45, "#1d1c1a"), (1, "#0c0b0a")], 0, 0, 1, 0))
    out += ellipse(cx, tip, 5.6, 3.4, fill="#141312")
    out += ellipse(cx - 1.6, tip - 0.8, 2.2, 1.2, fill="#fff", opacity=0.35)
    return out


def chicken_head(doc, cx, cy, size):
    """The knob still: a black chicken-head with a white pointer line at 12 o'clock."""
    s = size / 54.0
    out = circle(cx, cy, 20 * s, fill=doc.radial("skirt", [(0, "#3b3835"), (0.75, "#1c1a18"), (0.92, "#46423e"), (1, "#161412")], 0.42, 0.38, 0.6))
    for i in range(24):
        a = 2 * math.pi * i / 24
        out += path("M%s %s L%s %s" % (fmt(cx + 17.5 * s * math.sin(a)), fmt(cy - 17.5 * s * math.cos(a)),
                                       fmt(cx + 20 * s * math.sin(a)), fmt(cy - 20 * s * math.cos(a))),
                    stroke="#000", stroke_width=0.9 * s, opacity=0.6)
    pts = (cx - 4.2 * s, cy - 25.5 * s,
           cx - 9 * s, cy - 6 * s, cx - 15.5 * s, cy + 8 * s, cx - 10.5 * s, cy + 16 * s,
           cx - 5 * s, cy + 21 * s, cx + 5 * s, cy + 21 * s, cx + 10.5 * s, cy + 16 * s,
           cx + 15.5 * s, cy + 8 * s, cx + 9 * s, cy - 6 * s, cx + 4.2 * s, cy - 25.5 * s)
    head = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % tuple(fmt(v) for v in pts)
    out += path(head, fill=doc.linear("chicken", [(0, "#4c4844"), (0.5, "#1f1d1b"), (1, "#0b0a09")], 0, 0, 1, 1))
    out += path(head, fill="none", stroke="#000", stroke_width=0.8 * s, opacity=0.7)
    out += path("M%s %s L%s %s" % (fmt(cx), fmt(cy - 23 * s), fmt(cx), fmt(cy - 2 * s)),
                stroke="#f4eee0", stroke_width=2.4 * s, stroke_linecap="round")
    out += ellipse(cx - 4 * s, cy + 4 * s, 5 * s, 7 * s, fill="#fff", opacity=0.08)
    return out


def scale_dots(cx, cy, r, n=11, colour="#2a2520"):
    out = ""
    for i in range(n):
        a = math.radians(-150 + 300.0 * i / (n - 1))
        out += circle(cx + r * math.sin(a), cy - r * math.cos(a), 1.6 if i in (0, n - 1) else 1.1, fill=colour)
    return out


def head(doc, state, fine=True, combo=False):
    """The Marlock head at its place on the stack. state: pilot, driveLamp (lit), power, drive (up)."""
    x, y, w, h = X0, HEAD_Y, W, HEAD_H
    out = ""
    # Leather handle on top.
    out += rect(496, y - 16, 160, 22, 9, fill=doc.linear("leather", [(0, "#6a4328"), (1, "#2e1a0f")]))
    out += rect(500, y - 14, 152, 4, 2, fill="#fff", opacity=0.12)
    for hx in (486, 646):
        out += rect(hx, y - 8, 20, 14, 3, fill=doc.linear("cap", [(0, "#d9d7d1"), (1, "#5b5955")]))
    # Box in cream tolex with dark brown piping.
    box_h = h if not combo else h + 20
    out += tolex(doc, x, y, w, box_h, 14 if not combo else 0, st.CREAM_TOLEX, fine, "cream")
    if combo:
        out += rect(x, y, w, 14, 0, fill="none")
    out += rect(x + 9, y + 9, w - 18, h - 18, 9, fill="none", stroke="#3b2416", stroke_width=3.2)
    out += rect(x + 9, y + 8, w - 18, h - 18, 9, fill="none", stroke="#fff", stroke_width=0.8, opacity=0.25)
    # Upper front: oxblood grille strip with gold piping and the chrome script badge.
    gx, gy, gw, gh = x + 28, y + 26, w - 56, 104
    out += grille(doc, gx, gy, gw, gh, st.OXBLOOD, "#8a3a30", fine, "ox")
    out += rect(gx, gy, gw, gh, 4, fill="none", stroke="#c9a450", stroke_width=2.4)
    out += badge(doc, 576, gy + gh / 2 + 2, 1.0, fine)
    # Control panel: brushed aluminium, lettered in dark ink.
    px, py, pw, ph = x + 30, y + 142, w - 60, 110
    out += rect(px - 3, py - 3, pw + 6, ph + 6, 5, fill="#2b1c12", opacity=0.85)
    out += brushed(doc, px, py, pw, ph, fine)
    for sx in (px + 9, px + pw - 9):
        for sy in (py + 9, py + ph - 9):
            out += screw(sx, sy, 3.6)
    for name, cx, label in KNOBS:
        out += shadow(doc, circle(cx, KNOB_Y, 21), 2.5, 3.2, 2.2, 0.45)
        out += scale_dots(cx, KNOB_Y, 29)
        if fine:
            out += text(cx, 364, label, 10.5, "#2a2520", spacing=0.6)
    if fine:
        out += text(DRIVE_X, 364, "DRIVE", 10.5, "#2a2520", spacing=0.6)
        out += text(POWER_X, 364, "POWER", 10.5, "#2a2520", spacing=0.6)
        out += text(DRIVE_X - 13, 300, "ON", 7, "#2a2520", anchor="end")
        out += text(POWER_X - 13, 300, "ON", 7, "#2a2520", anchor="end")
    else:
        for name, cx, label in KNOBS:
            out += chicken_head(doc, cx, KNOB_Y, KNOB_SIZE)
    out += jewel(doc, DRIVE_X, DRIVE_LAMP_Y, 5, "#ffb22e", state.get("driveLamp", False), "amber", halo=2.6)
    out += toggle(doc, DRIVE_X, KNOB_Y, state.get("drive", True), fine)
    out += toggle(doc, POWER_X, KNOB_Y, state.get("power", True), fine)
    out += jewel(doc, PILOT_X, KNOB_Y, 11, "#ff3b22", state.get("pilot", False), "red")
    # Brass corners.
    if not combo:
        for cx, cy, sx, sy in ((x, y, 1, 1), (x + w, y, -1, 1), (x, y + h, 1, -1), (x + w, y + h, -1, -1)):
            out += corner(doc, cx, cy, sx, sy, "brass")
    else:
        for cx, cy, sx, sy in ((x, y, 1, 1), (x + w, y, -1, 1)):
            out += corner(doc, cx, cy, sx, sy, "brass")
    return out


def badge(doc, cx, cy, k, fine):
    """The chrome "Marlock" script badge."""
    chrome = doc.linear("chrome", [(0, "#ffffff"), (0.45, "#b9bcc0"), (0.55, "#6d7075"), (1, "#e8eaec")], 0, 0, 0, 1)
    out = rect(cx - 92 * k, cy - 24 * k, 184 * k, 44 * k, 8 * k, fill="#000", opacity=0.35,
               transform="translate(%s %s)" % (fmt(2 * k), fmt(3 * k)))
    out += rect(cx - 92 * k, cy - 24 * k, 184 * k, 44 * k, 8 * k, fill=chrome)
    out += rect(cx - 86 * k, cy - 18 * k, 172 * k, 32 * k, 5 * k, fill="#1b1512")
    out += text(cx, cy + 8 * k, "Marlock", 27 * k, chrome, weight="bold",
                family="DejaVu Serif", font_style="italic")
    return out


def corner(doc, cx, cy, sx, sy, metal):
    fill = doc.linear("brassCorner" if metal == "brass" else "steelCorner",
                      [(0, "#f3d48a"), (0.5, "#b8913f"), (1, "#6b4f1c")] if metal == "brass"
                      else [(0, "#f2f2f0"), (0.5, "#a09e99"), (1, "#4e4c48")], 0, 0, 1, 1)
    s = 30 if metal == "brass" else 44
    pts = [(cx, cy), (cx + sx * s, cy), (cx + sx * s, cy + sy * 9), (cx + sx * 9, cy + sy * 9),
           (cx + sx * 9, cy + sy * s), (cx, cy + sy * s)]
    out = path(poly(pts), fill="#000", opacity=0.3, transform="translate(2 3)")
    out += path(poly(pts), fill=fill)
    out += circle(cx + sx * 5, cy + sy * 5, 2.2, fill="#fff", opacity=0.5)
    return out


# --- Cabinets ------------------------------------------------------------------------------------

def cone(doc, cx, cy, kind, r=CONE_R, fine=True):
    """A 12-inch speaker seen from the front: painted frame, surround, ribbed cone, dust cap."""
    paint = {"Green": "#3b5a3a", "Cream": "#6b6359", "Black": "#3a3a3c", "Torn": "#4a4038"}[kind]
    paper = {"Green": "#3a3936", "Cream": "#d9ccae", "Black": "#1a1918", "Torn": "#4a4540"}[kind]
    cap = {"Green": "#2c2b29", "Cream": "#e6dbc1", "Black": "#c7c9cc", "Torn": "#3c3833"}[kind]
    out = circle(cx + 3, cy + 4, r, fill="#000", opacity=0.45)
    out += circle(cx, cy, r, fill=doc.linear("frame" + kind, [(0, mix(paint, "#ffffff", 0.25)), (1, shade(paint, 0.5))], 0, 0, 1, 1))
    for i in range(8):
        a = math.radians(22.5 + 45 * i)
        out += screw(cx + (r - 9) * math.cos(a), cy + (r - 9) * math.sin(a), 4.2)
    out += circle(cx, cy, r - 19, fill=shade(paper, 0.7))
    out += circle(cx, cy, r - 21, fill=doc.radial("surround" + kind, [(0.85, shade(paper, 0.75)), (0.93, mix(paper, "#ffffff", 0.18)), (1, shade(paper, 0.55))]))
    out += circle(cx, cy, r - 33, fill=doc.radial("paper" + kind, [(0, shade(paper, 0.6)), (0.35, shade(paper, 0.85)), (1, mix(paper, "#ffffff", 0.08))], 0.47, 0.45, 0.55))
    if fine:
        for i in range(12):
            a = math.radians(30 * i + 8)
            out += path("M%s %s L%s %s" % (fmt(cx + 50 * math.cos(a)), fmt(cy + 50 * math.sin(a)),
                                           fmt(cx + (r - 36) * math.cos(a)), fmt(cy + (r - 36) * math.sin(a))),
                        stroke="#000", stroke_width=1.2, opacity=0.12)
    out += circle(cx + 2, cy + 3, 44, fill="#000", opacity=0.3)
    out += circle(cx, cy, 42, fill=doc.radial("cap" + kind, [(0, mix(cap, "#ffffff", 0.35)), (0.6, cap), (1, shade(cap, 0.6))], 0.38, 0.35, 0.7))
    if kind == "Green" and fine:
        out += circle(cx, cy, 24, fill="#3f8a4a")
        out += text(cx, cy + 3, "GREEN", 8, "#e8f0d8")
    return out


def cab_box(doc, cab, fine, bare=False):
    """The cabinet named `cab` under the head (the combo carries its own head)."""
    c = CABS[cab]
    x, w, top, bottom = X0, W, CAB_Y, c["bottom"]
    out = ""
    # Contact shadow on the floor.
    out += ellipse(576 + 18, c["floor"] + 2, w * 0.56, 16, fill="#000", opacity=0.55, filter=doc.blur("floorShadow", 8))
    if cab == "4x12":
        for wx in (262, 890):
            out += rect(wx - 16, bottom - 2, 32, 20, 4, fill="#2a2826")
            out += circle(wx, bottom + 14, 10, fill=doc.linear("wheel", [(0, "#4d4a46"), (1, "#0c0b0a")]))
            out += circle(wx - 2, bottom + 12, 3, fill="#8d8a84")
        out += tolex(doc, x, top, w, bottom - top, 10, st.BLACK_TOLEX, fine, "black")
        out += rect(x + 4, top + 4, w - 8, bottom - top - 8, 8, fill="none", stroke="#fff", stroke_width=1.0, opacity=0.10)
        inner = (x + 38, top + 36, w - 76, bottom - top - 72)
        out += rect(inner[0] - 5, inner[1] - 5, inner[2] + 10, inner[3] + 10, 6, fill="#0a0908")
        out += cloth_or_baffle(doc, cab, inner, "#c9b488", "#e6d6ac", fine, bare)
        out += rect(*inner, 4, fill="none", stroke="#e9dcb8", stroke_width=2.2, opacity=0.85)
        if not bare:
            out += badge(doc, inner[0] + 120, inner[1] + 40, 0.55, fine)
        for cx, cy, sx, sy in ((x, top, 1, 1), (x + w, top, -1, 1), (x, bottom, 1, -1), (x + w, bottom, -1, -1)):
            out += corner(doc, cx, cy, sx, sy, "steel")
    elif cab in ("2x12", "1x12"):
        for fx in (250, 902):
            out += rect(fx - 18, bottom - 4, 36, 14, 4, fill="#1b1917")
        out += tolex(doc, x, top if cab == "2x12" else top - 10, w, bottom - top + (0 if cab == "2x12" else 10),
                     14 if cab == "2x12" else 0, st.CREAM_TOLEX, fine, "cream")
        if cab == "1x12":
            out += rect(x, bottom - 14, w, 14, 0, fill=st.CREAM_TOLEX)
            out += rect(x, bottom - 14, w, 14, 0, fill="#000", opacity=0.18)
        inner = (x + 30, top + (30 if cab == "2x12" else 20), w - 60, bottom - top - (60 if cab == "2x12" else 50))
        out += rect(inner[0] - 6, inner[1] - 6, inner[2] + 12, inner[3] + 12, 8, fill="none", stroke="#3b2416", stroke_width=3.2)
        out += cloth_or_baffle(doc, cab, inner, st.OXBLOOD, "#8a3a30", fine, bare)
        out += rect(*inner, 4, fill="none", stroke="#c9a450", stroke_width=2.4)
        corners = [(x, bottom, 1, -1), (x + w, bottom, -1, -1)]
        if cab == "2x12":
            corners += [(x, top, 1, 1), (x + w, top, -1, 1)]
        for cx, cy, sx, sy in corners:
            out += corner(doc, cx, cy, sx, sy, "brass")
    elif cab == "Torn":
        out += rect(x + 20, bottom - 4, w - 40, 14, 3, fill="#2a1c12")
        out += worn_wood(doc, x, top, w, bottom - top, fine)
        inner = (x + 34, top + 34, w - 68, bottom - top - 68)
        out += rect(inner[0] - 4, inner[1] - 4, inner[2] + 8, inner[3] + 8, 4, fill="#1a120c")
        out += torn_cloth(doc, inner, c["cones"][0], fine)
    elif cab == "Direct":
        out += flight_case(doc, x + 30, top, w - 60, bottom - top, fine)
    return out


def cloth_or_baffle(doc, cab, inner, base, thread, fine, bare):
    """The grille cloth, or with the grille lifted the baffle board with its cut-outs."""
    x, y, w, h = inner
    if not bare:
        out = grille(doc, x, y, w, h, base, thread, fine, cab)
        # The speakers show faintly through the cloth.
        for cx, cy in CABS[cab]["cones"]:
            out += circle(cx, cy, CONE_R - 8, fill="#000", opacity=0.16, filter=doc.blur("through", 10))
        return out
    out = rect(x, y, w, h, 4, fill=doc.linear("baffle", [(0, "#3a3532"), (1, "#1b1917")], 0, 0, 0.3, 1))
    for cx, cy in CABS[cab]["cones"]:
        out += circle(cx, cy, CONE_R + 4, fill="#0d0c0b")
        out += circle(cx, cy, CONE_R - 18, fill="#050505")
        for i in range(8):
            a = math.radians(22.5 + 45 * i)
            out += circle(cx + (CONE_R - 9) * math.cos(a), cy + (CONE_R - 9) * math.sin(a), 4, fill="#6b6862")
    return out


def worn_wood(doc, x, y, w, h, fine):
    out = rect(x, y, w, h, 8, fill=doc.linear("wood", [(0, "#8a5a34"), (0.5, "#6e4526"), (1, "#4a2d18")], 0, 0, 0.4, 1))
    if fine:
        step = 26
        for i, yy in enumerate(range(int(y) + 10, int(y + h) - 4, step)):
            out += path("M%s %s C%s %s %s %s %s %s" % (fmt(x + 6), fmt(yy), fmt(x + w * 0.3), fmt(yy - 4 + (i % 3)),
                                                     fmt(x + w * 0.7), fmt(yy + 5 - (i % 2) * 3), fmt(x + w - 6), fmt(yy + 1)),
                        fill="none", stroke="#2a180c", stroke_width=1.3, opacity=0.35)
        for kx, ky in ((x + 120, y + 90), (x + w - 150, y + h - 120), (x + w - 90, y + 60)):
            out += ellipse(kx, ky, 14, 6, fill="none", stroke="#2a180c", stroke_width=1.5, opacity=0.4)
    out += rect(x + 2, y + 2, w - 4, h - 4, 7, fill="none", stroke="#c08a58", stroke_width=2, opacity=0.45)
    # Worn corners where the finish has rubbed through.
    for cx, cy in ((x + 10, y + 10), (x + w - 10, y + 10), (x + 10, y + h - 10), (x + w - 10, y + h - 10)):
        out += circle(cx, cy, 16, fill="#b98a5c", opacity=0.45, filter=doc.blur("rub", 4))
    return out


def torn_points(cx, cy, r, jag):
    """A ragged tear: a lopsided opening with small teeth of frayed cloth along its lip."""
    pts = []
    n = 46
    for i in range(n):
        a = 2 * math.pi * i / n
        wobble = 0.16 * math.sin(2 * a + 0.7) + 0.1 * math.sin(3 * a + 2.1) + 0.06 * math.sin(7 * a)
        tooth = jag * ((((i * 7919) % 17) / 17.0) - 0.5) * (0.5 if i % 2 else 1.0)
        k = 1 + wobble + tooth
        pts.append((cx + r * 1.12 * k * math.cos(a), cy + r * 0.92 * k * math.sin(a)))
    return pts


def torn_cloth(doc, inner, cone_at, fine):
    x, y, w, h = inner
    cx, cy = cone_at
    hole = poly(torn_points(cx + 6, cy - 4, 112, 0.22))
    key = "tornHole"
    doc.add(key, '<clipPath id="%s"><path d="%s" clip-rule="evenodd"/></clipPath>'
            % (key, "M%s %s h%s v%s h%s Z " % (fmt(x), fmt(y), fmt(w), fmt(h), fmt(-w)) + hole))
    out = cone(doc, cx, cy, "Torn", fine=fine)
    cloth = grille(doc, x, y, w, h, "#5b3a2c", "#7d5440", fine, "torn")
    cloth += rect(x, y, w, h, 4, fill=doc.linear("faded", [(0, "#d8b88a", 0.18), (1, "#000", 0.25)], 0, 0, 0.3, 1))
    for sx, sy, r in ((x + 90, y + 70, 40), (x + w - 120, y + h - 90, 55), (x + 160, y + h - 60, 30)):
        cloth += ellipse(sx, sy, r, r * 0.6, fill="#2a1a10", opacity=0.28, filter=doc.blur("stain", 9))
    out += group(cloth, clip_path="url(#%s)" % key)
    # Frayed threads around the tear and its shadowed lip.
    out += path(hole, fill="none", stroke="#000", stroke_width=6, opacity=0.35, transform="translate(2 3)")
    out += path(hole, fill="none", stroke="#a07a5c", stroke_width=2.2, opacity=0.8)
    if fine:
        for i, (px, py) in enumerate(torn_points(cx + 6, cy - 4, 112, 0.22)):
            if i % 2:
                a = math.atan2(py - cy, px - cx)
                out += path("M%s %s L%s %s" % (fmt(px), fmt(py), fmt(px - 12 * math.cos(a + 0.3 * (i % 3 - 1))), fmt(py - 12 * math.sin(a + 0.3 * (i % 3 - 1)))),
                            stroke="#c29a76", stroke_width=1.2, opacity=0.75)
    return out


def flight_case(doc, x, y, w, h, fine):
    out = rect(x, y, w, h, 6, fill=doc.linear("case", [(0, "#2f2c29"), (1, "#121110")]))
    if fine:
        out += rect(x, y, w, h, 6, fill=doc.pattern("caseGrain", 5, 5, circle(1, 1, 0.7, fill="#fff", opacity=0.05) + circle(3.5, 3, 0.6, fill="#000", opacity=0.2)))
    alu = doc.linear("extr", [(0, "#f0efeb"), (0.5, "#a8a59f"), (1, "#5c5a56")])
    for yy in (y, y + h - 12):
        out += rect(x, yy, w, 12, 2, fill=alu)
    for xx in (x, x + w - 12):
        out += rect(xx, y, 12, h, 2, fill=alu)
    for cx, cy in ((x + 6, y + 6), (x + w - 6, y + 6), (x + 6, y + h - 6), (x + w - 6, y + h - 6)):
        out += circle(cx + 1, cy + 2, 16, fill="#000", opacity=0.3)
        out += circle(cx, cy, 15, fill=doc.radial("ball", [(0, "#ffffff"), (0.4, "#c5c3be"), (1, "#55534f")], 0.35, 0.3, 0.7))
    for lx in (x + w * 0.3, x + w * 0.7):
        out += rect(lx - 34, y + h / 2 - 20, 68, 40, 5, fill=doc.linear("latch", [(0, "#e8e7e3"), (1, "#77746f")]))
        out += rect(lx - 22, y + h / 2 - 8, 44, 16, 3, fill="#3d3b38")
    out += rect(x + w / 2 - 70, y + 26, 140, 26, 3, fill="#e8dcc0")
    if fine:
        out += text(x + w / 2, y + 45, "MARLOCK  ROAD", 15, "#2a1a10", spacing=1)
    return out


# --- Microphones ---------------------------------------------------------------------------------

MIC = {
    # picture size, anchor fraction along the bottom (stand), grille centre within the picture
    "Dynamic": dict(w=110, h=264, a=0.4, head=(34, 40)),
    "Condenser": dict(w=152, h=286, a=0.625, head=(58, 62)),
    "Ribbon": dict(w=140, h=282, a=0.5, head=(70, 58)),
}


def mic_drawing(doc, kind, ox, oy, fine=True, stand_to=None):
    """A microphone on its stand; (ox, oy) is the picture's top-left. The stand runs to the
    picture's bottom (or to `stand_to`) and ends in a small tripod."""
    m = MIC[kind]
    w, h = m["w"], m["h"]
    sx = ox + m["a"] * w
    bottom = oy + h if stand_to is None else stand_to
    hx, hy = ox + m["head"][0], oy + m["head"][1]
    black = doc.linear("standBlack", [(0, "#55524e"), (0.5, "#1a1918"), (1, "#0a0a09")], 0, 0, 1, 0)
    out = ""
    # Tripod base on the floor, then the pole.
    out += ellipse(sx + 8, bottom - 2, 40, 4.5, fill="#000", opacity=0.45, filter=doc.blur("micFoot", 2.5))
    for dx in (-36, 36, -12):
        out += path("M%s %s L%s %s" % (fmt(sx), fmt(bottom - 26), fmt(sx + dx), fmt(bottom - 3)),
                    stroke="#141312", stroke_width=4.2, stroke_linecap="round")
    out += rect(sx - 4, bottom - 34, 8, 12, 2, fill="#2a2826")
    pole_top = hy + 40
    out += rect(sx - 3.2, pole_top, 6.4, bottom - 28 - pole_top, 0, fill=black)
    out += rect(sx - 5, pole_top + (bottom - pole_top) * 0.45, 10, 9, 2, fill="#2e2c29")
    if kind == "Dynamic":
        # Clip on the stand, slim dark-grey body angled up toward the speaker, flat black grille end.
        out += rect(sx - 7, pole_top - 8, 14, 18, 3, fill="#1c1b19")
        body = poly([(hx - 9, hy - 6), (hx + 9, hy - 8), (sx + 8, pole_top + 4), (sx - 6, pole_top + 6)])
        out += path(body, fill="#000", opacity=0.35, transform="translate(3 4)")
        out += path(body, fill=doc.linear("dynBody", [(0, "#8a8884"), (0.45, "#4a4845"), (1, "#232220")], 0, 0, 1, 0.3))
        out += path("M%s %s L%s %s" % (fmt(hx - 4), fmt(hy - 4), fmt(sx - 2), fmt(pole_top + 3)), stroke="#fff", stroke_width=1.4, opacity=0.3)
        out += ellipse(hx, hy - 4, 14, 11, fill="#0c0c0c", transform="rotate(-8 %s %s)" % (fmt(hx), fmt(hy)))
        out += ellipse(hx, hy - 4, 11, 8, fill=doc.pattern("mesh", 3, 3, rect(0, 0, 3, 1, fill="#333")), transform="rotate(-8 %s %s)" % (fmt(hx), fmt(hy)))
        out += ellipse(hx - 4, hy - 8, 4, 2, fill="#fff", opacity=0.25)
    elif kind == "Condenser":
        # Silver body, a big round grille head in a gold ring.
        out += rect(hx - 16, hy + 28, 32, pole_top - hy - 16, 6, fill=doc.linear("condBody", [(0, "#f2f2f0"), (0.4, "#b9b8b4"), (1, "#6b6a66")], 0, 0, 1, 0))
        out += path("M%s %s L%s %s" % (fmt(hx + 16), fmt(pole_top), fmt(sx), fmt(pole_top + 10)), stroke="#1a1918", stroke_width=6, stroke_linecap="round")
        out += circle(hx + 3, hy + 4, 44, fill="#000", opacity=0.35)
        out += circle(hx, hy, 44, fill=doc.linear("goldRing", [(0, "#fbe39a"), (0.5, "#c9a042"), (1, "#6e5218")], 0, 0, 1, 1))
        out += circle(hx, hy, 38, fill=doc.radial("condMesh", [(0, "#d8d8d6"), (0.75, "#8b8a86"), (1, "#4e4d4a")], 0.4, 0.35, 0.7))
        if fine:
            out += circle(hx, hy, 38, fill=doc.pattern("condGrid", 4, 4, rect(0, 0, 4, 0.9, fill="#3a3936", opacity=0.55) + rect(0, 0, 0.9, 4, fill="#3a3936", opacity=0.55)))
        out += ellipse(hx - 14, hy - 16, 12, 7, fill="#fff", opacity=0.45)
    else:
        # Chrome oblong body with a slotted grille, held in a yoke.
        out += path("M%s %s L%s %s L%s %s L%s %s" % (fmt(hx - 44), fmt(hy), fmt(hx - 44), fmt(hy + 58), fmt(hx + 44), fmt(hy + 58), fmt(hx + 44), fmt(hy)),
                    fill="none", stroke="#1b1a18", stroke_width=6)
        out += rect(sx - 4, hy + 58, 8, pole_top - hy - 40, 0, fill=black)
        out += rect(hx - 34 + 3, hy - 52 + 4, 68, 104, 30, fill="#000", opacity=0.35)
        out += rect(hx - 34, hy - 52, 68, 104, 30, fill=doc.linear("ribbonChrome", [(0, "#ffffff"), (0.35, "#c4c7cb"), (0.55, "#7c8085"), (1, "#e3e5e8")], 0, 0, 1, 0))
        for i in range(9):
            yy = hy - 34 + i * 8.5
            out += rect(hx - 22, yy, 44, 4, 2, fill="#1b1c1e")
        out += rect(hx - 34, hy - 52, 68, 104, 30, fill="none", stroke="#3a3c3f", stroke_width=1.5)
        for yy in (hy - 2,):
            out += circle(hx - 44, yy, 5, fill="#2a2826")
            out += circle(hx + 44, yy, 5, fill="#2a2826")
    return out


def mic_rect_at(kind, cone_x, cone_y):
    """The picture's rect when its grille sits on a cone centre."""
    m = MIC[kind]
    return (cone_x - m["head"][0], cone_y - m["head"][1], m["w"], m["h"])
