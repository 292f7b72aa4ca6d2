"""Shared drawing helpers for the product's art: palette, light, shadows and SVG documents.

Every picture is front elevation, lit by one warm key light from the upper left with a faint
cool rim from the right; shadows fall down-right.
"""

import os

# Palette (RGB hex, no alpha).
BACKGROUND = "#1f1d1b"
PANEL = "#2a2724"
OUTLINE = "#4a453f"
INK = "#f2e6c8"
TEXT = "#f2e9dc"
TEXT_DIM = "#9a918a"
ACCENT = "#ff7a3d"
ACCENT_SOFT = "#8a4a2a"
GOOD = "#7ed07e"
WARN = "#ffc857"
IR_PLATE = "#e6b340"
IR_WINDOW = "#15100c"
IR_TEXT = "#f2c14e"
IR_LOAD = "#6e2a1c"

# Materials in the same warm key.
CREAM_TOLEX = "#e6d8b8"
BLACK_TOLEX = "#1c1a18"
OXBLOOD = "#5a1a17"
WHEAT = "#c9b488"
ALUMINIUM = "#c8c6c0"
CHROME = "#e4e6e8"
BRASS = "#b8913f"
FLOOR_WOOD = "#6b4a2e"

# Light: unit vector from the light toward the scene (down-right), used for shadow offsets.
LIGHT_DX = 0.6
LIGHT_DY = 0.8

# Shadow scales in design pixels: (offset, blur).
SHADOW_KNOB = (2.0, 3.0)
SHADOW_GEAR = (5.0, 7.0)

FONT = "DejaVu Sans Condensed"


def fmt(v):
    """Numbers written compactly and the same on every machine."""
    if isinstance(v, float):
        s = "%.3f" % v
        s = s.rstrip("0").rstrip(".")
        return "0" if s in ("-0", "") else s
    return str(v)


def shadow_filter(fid, offset, blur, opacity=0.55):
    """A drop shadow falling down-right from the key light."""
    dx = fmt(offset * LIGHT_DX)
    dy = fmt(offset * LIGHT_DY)
    return ('<filter id="%s" x="-30%%" y="-30%%" width="160%%" height="160%%">'
            '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/>'
            '<feOffset dx="%s" dy="%s" result="s"/>'
            '<feComponentTransfer><feFuncA type="linear" slope="%s"/></feComponentTransfer>'
            '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
            % (fid, fmt(blur / 2.0), dx, dy, fmt(opacity)))


def grain_filter(fid, frequency=0.9, amount=0.12, seed=3):
    """Fine grain (tolex, cloth, brushed metal) laid over the source's own colours."""
    return ('<filter id="%s" x="0" y="0" width="100%%" height="100%%">'
            '<feTurbulence type="fractalNoise" baseFrequency="%s" numOctaves="2" seed="%d" result="n"/>'
            '<feColorMatrix in="n" type="matrix" values="0 0 0 0 0.5  0 0 0 0 0.5  0 0 0 0 0.5  0 0 0 %s 0"/>'
            '<feComposite in2="SourceGraphic" operator="in" result="g"/>'
            '<feBlend in="g" in2="SourceGraphic" mode="multiply"/></filter>'
            % (fid, fmt(frequency), seed, fmt(amount)))


def svg_document(width, height, defs, body):
    """A complete SVG picture of width x height design pixels (its 1x size)."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%s" height="%s" '
            'viewBox="0 0 %s %s">\n<defs>%s</defs>\n%s\n</svg>\n'
            % (fmt(width), fmt(height), fmt(width), fmt(height), "".join(defs), body))


def write_if_changed(path, text):
    """Writes a generated file; leaves it untouched when the text is the same."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


# Where generators write: `python3 gen/<x>.py [OUT]` writes OUT/svg, OUT/layout and
# OUT/common/svg; without OUT, the committed art folders themselves.
ART_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMMON_ART_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(ART_DIR))),
                              "common", "art")


def output_root(argv):
    """The folder the generator writes into: the command's argument, else the art folder."""
    return os.path.abspath(argv[1]) if len(argv) > 1 else ART_DIR


def write_svg(root, name, text):
    """Writes the picture `name` (its catalogue base name, or base@Nx for an override)."""
    write_if_changed(os.path.join(root, "svg", name + ".svg"), text)


def write_common_svg(root, name, text):
    """Writes a picture of the maker's folder (common/art/svg)."""
    folder = os.path.join(root, "common", "svg") if root != ART_DIR else os.path.join(COMMON_ART_DIR, "svg")
    write_if_changed(os.path.join(folder, name + ".svg"), text)


def rect4(r):
    """A layout entry: four numbers, integers where whole, else at most four decimals."""
    out = []
    for v in r:
        v = round(float(v), 4)
        out.append(int(v) if v == int(v) else v)
    return out


def write_layout(root, part, places, extra=None):
    """Writes the layout fragment layout/<part>.json: {"layout": {name: [x, y, w, h]}} plus
    any other top-level members in `extra`, in a fixed format."""
    import json
    lines = ["{"]
    for key, value in (extra or {}).items():
        lines.append("  %s: %s," % (json.dumps(key), json.dumps(value)))
    lines.append('  "layout": {')
    names = list(places)
    for i, name in enumerate(names):
        lines.append("    %s: %s%s" % (json.dumps(name), json.dumps(rect4(places[name])),
                                       "," if i + 1 < len(names) else ""))
    lines.append("  }")
    lines.append("}")
    write_if_changed(os.path.join(root, "layout", part + ".json"), "\n".join(lines) + "\n")
