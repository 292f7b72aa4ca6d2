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
