"""Drawing helpers shared by the close-up gear pages (pedals, rack, tabs, tuner, IR strip,
preset browser, logo): output folders, documents placed in page coordinates, and the small
parts that recur (screws, jewel lamps, knobs, lettering).

Every picture is written in page coordinates: its viewBox is its own place on the 1152 x 768
canvas, so a state picture drawn by the same code with a flag lands pixel for pixel on its base.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import artstyle as S  # noqa: E402

fmt = S.fmt


class Out:
    """Where a generator writes: `python3 gen/x.py [OUT]` writes OUT/svg, OUT/layout and
    OUT/common/svg; without OUT, the committed folders."""

    def __init__(self, argv):
        root = S.output_root(argv)
        self.root = root
        self.svg = os.path.join(root, "svg")
        self.layout = os.path.join(root, "layout")
        self.common = (os.path.join(S.COMMON_ART_DIR, "svg") if root == S.ART_DIR
                       else os.path.join(root, "common", "svg"))
        self.places = {}

    def picture(self, name, rect, defs, body, common=False, variant=None, size=None):
        """Writes art/svg/<name>.svg showing the page area rect = (x, y, w, h)."""
        x, y, w, h = rect
        sw, sh = size if size else (w, h)
        doc = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<svg xmlns="http://www.w3.org/2000/svg" '
               'xmlns:xlink="http://www.w3.org/1999/xlink" version="1.1" '
               'width="%s" height="%s" viewBox="%s %s %s %s">\n<defs>%s</defs>\n%s\n</svg>\n'
               % (fmt(sw), fmt(sh), fmt(x), fmt(y), fmt(w), fmt(h), "".join(defs), body))
        folder = self.common if common else self.svg
        file = name + ("@%dx" % variant if variant else "") + ".svg"
        S.write_if_changed(os.path.join(folder, file), doc)

    def place(self, name, rect):
        if name in self.places:
            raise SystemExit("place %s given twice" % name)
        self.places[name] = [num(v) for v in rect]

    def write_layout(self, part, comment):
        S.write_layout(self.root, part, dict(sorted(self.places.items())), {"_comment": comment})


def num(v):
    v = round(float(v), 4)
    return int(v) if v == int(v) else v


# --- colours ---------------------------------------------------------------------------------

def rgb(hexstr):
    h = hexstr.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def hexc(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in c)


def shade(hexstr, k):
    """k > 0 lightens toward white, k < 0 darkens toward black."""
    c = rgb(hexstr)
    if k >= 0:
        return hexc([v + (255 - v) * k for v in c])
    return hexc([v * (1 + k) for v in c])


def mix(a, b, t):
    ca, cb = rgb(a), rgb(b)
    return hexc([ca[i] + (cb[i] - ca[i]) * t for i in range(3)])


# --- definitions -----------------------------------------------------------------------------

def lin(gid, stops, x1=0, y1=0, x2=0, y2=1, user=None):
    """Linear gradient; stops are (offset, colour[, opacity]). user = (x1, y1, x2, y2) in
    page coordinates instead of the bounding box."""
    if user:
        head = ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">'
                % ((gid,) + tuple(fmt(v) for v in user)))
    else:
        head = ('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">'
                % (gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2)))
    return head + _stops(stops) + "</linearGradient>"


def rad(gid, stops, cx, cy, r, fx=None, fy=None):
    """Radial gradient in page coordinates."""
    f = ""
    if fx is not None:
        f = ' fx="%s" fy="%s"' % (fmt(fx), fmt(fy))
    return ('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s"%s>'
            % (gid, fmt(cx), fmt(cy), fmt(r), f) + _stops(stops) + "</radialGradient>")


def _stops(stops):
    out = []
    for s in stops:
        op = ' stop-opacity="%s"' % fmt(s[2]) if len(s) > 2 else ""
        out.append('<stop offset="%s" stop-color="%s"%s/>' % (fmt(s[0]), s[1], op))
    return "".join(out)


def blur(fid, sd, region=None):
    r = ""
    if region:
        r = (' filterUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s"'
             % tuple(fmt(v) for v in region))
    else:
        r = ' x="-50%" y="-50%" width="200%" height="200%"'
    return '<filter id="%s"%s><feGaussianBlur stdDeviation="%s"/></filter>' % (fid, r, fmt(sd))


def pebble(pid, opacity=1.0):
    """Pebbled tolex as a small repeating tile: cheap to store, the same wherever it is drawn."""
    o = opacity
    return ('<pattern id="%s" patternUnits="userSpaceOnUse" x="0" y="0" width="6" height="6">'
            '<rect width="6" height="6" fill="#000" fill-opacity="%s"/>'
            '<circle cx="1.5" cy="1.5" r="1.3" fill="#fff" fill-opacity="%s"/>'
            '<circle cx="4.5" cy="4.5" r="1.3" fill="#fff" fill-opacity="%s"/>'
            '<circle cx="2" cy="2" r="0.6" fill="#fff" fill-opacity="%s"/>'
            '<circle cx="5" cy="5" r="0.6" fill="#fff" fill-opacity="%s"/></pattern>'
            % (pid, fmt(0.18 * o), fmt(0.07 * o), fmt(0.07 * o), fmt(0.06 * o), fmt(0.06 * o)))


# --- shapes ----------------------------------------------------------------------------------

def rrect(x, y, w, h, r, attrs=""):
    return ('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" %s/>'
            % (fmt(x), fmt(y), fmt(w), fmt(h), fmt(r), attrs))


def circle(cx, cy, r, attrs=""):
    return '<circle cx="%s" cy="%s" r="%s" %s/>' % (fmt(cx), fmt(cy), fmt(r), attrs)


def path(d, attrs=""):
    return '<path d="%s" %s/>' % (d, attrs)


def pts(points):
    return " ".join("%s,%s" % (fmt(a), fmt(b)) for a, b in points)


def text(x, y, s, size, fill, anchor="middle", weight="bold", spacing=0, family=None, extra=""):
    ls = ' letter-spacing="%s"' % fmt(spacing) if spacing else ""
    return ('<text x="%s" y="%s" font-family="%s" font-size="%s" font-weight="%s" '
            'text-anchor="%s" fill="%s"%s %s>%s</text>'
            % (fmt(x), fmt(y), family or S.FONT, fmt(size), weight, anchor, fill, ls, extra, s))


def drop_shadow(fid, offset, blur_px, opacity=0.55):
    return S.shadow_filter(fid, offset, blur_px, opacity)


def screw(gid, cx, cy, r, angle=30, flat=False):
    """A slotted (or Phillips when flat is False... cross) screw head lit from the upper left."""
    defs = [rad(gid, [(0, "#f4f2ec"), (0.55, "#b9b5ab"), (1, "#6d6961")],
                cx - r * 0.35, cy - r * 0.4, r * 1.3)]
    a = math.radians(angle)
    dx, dy = math.cos(a) * r * 0.72, math.sin(a) * r * 0.72
    body = [circle(cx + 0.5, cy + 0.7, r, 'fill="#000" fill-opacity="0.45"'),
            circle(cx, cy, r, 'fill="url(#%s)" stroke="#4b4842" stroke-width="%s"' % (gid, fmt(r * 0.12))),
            path("M%s %sL%s %s" % (fmt(cx - dx), fmt(cy - dy), fmt(cx + dx), fmt(cy + dy)),
                 'stroke="#3a3732" stroke-width="%s" stroke-linecap="round"' % fmt(r * 0.28))]
    if not flat:
        body.append(path("M%s %sL%s %s" % (fmt(cx + dy), fmt(cy - dx), fmt(cx - dy), fmt(cy + dx)),
                         'stroke="#3a3732" stroke-width="%s" stroke-linecap="round"' % fmt(r * 0.28)))
    return defs, "".join(body)


def jewel(gid, cx, cy, r, colour, lit, bezel=True):
    """A jewel pilot lamp: chrome bezel, faceted glass; lit glass glows."""
    defs, body = [], []
    if bezel:
        defs.append(rad(gid + "b", [(0, "#fbfbf8"), (0.6, "#a9a7a0"), (1, "#55524c")],
                        cx - r * 0.5, cy - r * 0.6, r * 1.9))
        body.append(circle(cx + 0.8, cy + 1.1, r * 1.42, 'fill="#000" fill-opacity="0.4"'))
        body.append(circle(cx, cy, r * 1.38, 'fill="url(#%sb)" stroke="#3c3934" stroke-width="0.8"' % gid))
        body.append(circle(cx, cy, r * 1.08, 'fill="#1b1815"'))
    if lit:
        defs.append(rad(gid + "g", [(0, "#ffffff"), (0.28, shade(colour, 0.55)), (0.75, colour),
                                    (1, shade(colour, -0.3))], cx - r * 0.2, cy - r * 0.25, r * 1.05))
    else:
        defs.append(rad(gid + "g", [(0, shade(colour, -0.35)), (0.7, shade(colour, -0.62)),
                                    (1, shade(colour, -0.8))], cx - r * 0.25, cy - r * 0.3, r * 1.1))
    body.append(circle(cx, cy, r, 'fill="url(#%sg)"' % gid))
    # facets
    for k in range(6):
        a = math.radians(k * 60 + 15)
        body.append(path("M%s %sL%s %s" % (fmt(cx), fmt(cy), fmt(cx + math.cos(a) * r), fmt(cy + math.sin(a) * r)),
                         'stroke="#fff" stroke-opacity="%s" stroke-width="0.5"' % ("0.35" if lit else "0.12")))
    body.append(circle(cx - r * 0.38, cy - r * 0.42, r * 0.28,
                       'fill="#fff" fill-opacity="%s"' % ("0.9" if lit else "0.45")))
    return defs, "".join(body)


def halo(gid, cx, cy, r, colour, strength=0.55):
    """The soft glow of a lit lamp, laid over whatever is around it."""
    defs = [rad(gid, [(0, colour, strength), (0.35, colour, strength * 0.45), (1, colour, 0)], cx, cy, r)]
    return defs, circle(cx, cy, r, 'fill="url(#%s)"' % gid)


def spokes(cx, cy, r0, r1, count, start=0.0, span=360.0, closed=True):
    """Radial strokes from radius r0 to r1: knurls and ridges (closed, all round) or a knob's
    scale (span degrees clockwise from start, both ends marked)."""
    d = []
    for k in range(count):
        a = math.radians(start + span * k / (count if closed else count - 1))
        s, c = math.sin(a), -math.cos(a)
        d.append("M%s %sL%s %s" % (fmt(cx + s * r0), fmt(cy + c * r0), fmt(cx + s * r1), fmt(cy + c * r1)))
    return "".join(d)


def knob_scale(cx, cy, r0, r1, colour, count=11, width=1.2):
    """The printed scale round a knob: count marks over its 300-degree sweep."""
    return path(spokes(cx, cy, r0, r1, count, -150, 300, closed=False),
                'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (colour, fmt(width)))


def skirted_knob(gid, cx, cy, r, body="#16130f", pointer="#f2e6c8"):
    """A black skirted knob seen from above, pointer at 12 o'clock. Its shading is round so
    that it still looks lit from the same side when the still is turned."""
    defs = [rad(gid + "s", [(0, "#2e2a25"), (0.8, "#1a1714"), (0.93, "#0c0a08"), (1, "#27231f")], cx, cy, r),
            rad(gid + "c", [(0, "#3b3630"), (0.55, "#221e1a"), (0.9, "#15120f"), (1, "#2d2924")], cx, cy, r * 0.66),
            rad(gid + "h", [(0, "#fff", 0.16), (1, "#fff", 0)], cx, cy, r * 0.5)]
    out = [circle(cx, cy, r, 'fill="url(#%ss)"' % gid),
           circle(cx, cy, r - 0.6, 'fill="none" stroke="#000" stroke-opacity="0.5" stroke-width="1.2"')]
    # skirt: fine radial ridges
    rr = r * 0.66
    out.append(path(spokes(cx, cy, rr * 1.02, r * 0.93, 36), 'stroke="#3e3933" stroke-opacity="0.55" stroke-width="0.7"'))
    # knurled cap
    out.append(circle(cx, cy, rr, 'fill="url(#%sc)"' % gid))
    out.append(path(spokes(cx, cy, rr * 0.82, rr, 40), 'stroke="#0b0907" stroke-width="0.9"'))
    out.append(circle(cx, cy, rr * 0.8, 'fill="url(#%sh)"' % gid))
    # pointer line on the skirt and across the cap
    w = max(1.6, r * 0.085)
    out.append(path("M%s %sL%s %s" % (fmt(cx), fmt(cy - r * 0.3), fmt(cx), fmt(cy - r * 0.95)),
                    'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (pointer, fmt(w))))
    return defs, "".join(out)


def alu_knob(gid, cx, cy, r, line="#1a1816"):
    """A small aluminium knob with a black line, seen from above, line at 12 o'clock."""
    defs = [rad(gid + "e", [(0, "#3a3733"), (0.86, "#24211e"), (1, "#121110")], cx, cy, r),
            rad(gid + "t", [(0, "#e9e8e4"), (0.5, "#c9c7c1"), (0.8, "#a9a69f"), (1, "#8e8b84")], cx, cy, r * 0.78)]
    out = [circle(cx, cy, r, 'fill="url(#%se)"' % gid)]
    out.append(path(spokes(cx, cy, r * 0.8, r * 0.97, 48), 'stroke="#4a4641" stroke-width="0.8"'))
    out.append(circle(cx, cy, r * 0.78, 'fill="url(#%st)" stroke="#6d6a64" stroke-width="0.6"' % gid))
    for k, op in ((0.62, 0.22), (0.45, 0.18), (0.28, 0.16)):
        out.append(circle(cx, cy, r * k, 'fill="none" stroke="#fff" stroke-opacity="%s" stroke-width="0.6"' % fmt(op)))
    out.append(path("M%s %sL%s %s" % (fmt(cx), fmt(cy - r * 0.18), fmt(cx), fmt(cy - r * 0.74)),
                    'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (line, fmt(max(1.5, r * 0.1)))))
    return defs, "".join(out)
