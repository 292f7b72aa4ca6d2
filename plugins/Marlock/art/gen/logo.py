#!/usr/bin/env python3
"""The maker's mark, Kestrow Audio: a kestrel hovering in a round enamel badge. Its place on
the product's face is the bottom-right corner.

    python3 gen/logo.py [OUT]
"""

import sys

import _gear as G

S = G.S

PLACE = (1102, 718, 44, 44)


def badge(defs):
    c, r = 22, 21
    defs.append(G.rad("rim", [(0, "#fff7e8"), (0.5, "#d2b57a"), (0.85, "#8a6a33"), (1, "#5c4420")], 15, 12, 34))
    defs.append(G.rad("enamel", [(0, "#3a2b22"), (0.7, "#1f1713"), (1, "#120d0a")], 18, 16, 22))
    defs.append(G.lin("bird", [(0, "#ffb27a"), (0.5, "#ff7a3d"), (1, "#c9521f")]))
    out = [G.circle(c, c, r, 'fill="url(#rim)"'),
           G.circle(c, c, r - 2.6, 'fill="url(#enamel)" stroke="#3b2a14" stroke-width="0.6"')]
    # the hovering kestrel: wings up in a shallow V, fanned tail, head to the right
    bird = ("M22 17.6C20.6 17.8 19.6 18.2 18.8 18.8C16.6 16.4 14.8 15 13 14.3Q8.6 15.8 5 19.8"
            "C8.6 19.4 11.6 19.8 13.8 20.8C16 21.6 17.6 22.2 19.2 22.8L18 30.4C20 31.9 24 31.9 26 30.4"
            "L24.8 22.8C26.4 22.2 28 21.6 30.2 20.8C32.4 19.8 35.4 19.4 39 19.8Q35.4 15.8 31 14.3"
            "C29.2 15 27.4 16.4 25.2 18.8C24.4 18.2 23.4 17.8 22 17.6Z")
    out.append(G.path(bird, 'fill="url(#bird)" stroke="#2a1409" stroke-width="0.5" stroke-linejoin="round"'))
    # head, eye and hooked beak
    out.append(G.circle(22, 15.7, 2.7, 'fill="#ffb27a" stroke="#2a1409" stroke-width="0.5"'))
    out.append(G.path("M24.4 15.1L26.3 15.9L24.3 16.9Z", 'fill="%s" stroke="#2a1409" stroke-width="0.3"' % S.INK))
    out.append(G.circle(22.9, 15.1, 0.6, 'fill="#1a0d06"'))
    # wing bars and tail bands
    out.append(G.path("M9 17.6C12 17.4 15 18.2 18.6 20.2M35 17.6C32 17.4 29 18.2 25.4 20.2",
                      'fill="none" stroke="#2a1409" stroke-opacity="0.5" stroke-width="0.7"'))
    out.append(G.path("M18.6 28.4H25.4", 'stroke="#2a1409" stroke-opacity="0.55" stroke-width="0.9"'))
    # gloss
    out.append(G.path("M8.4 16.6A14.6 14.6 0 0 1 27.4 7.8A17 17 0 0 0 8.4 16.6Z", 'fill="#fff" fill-opacity="0.16"'))
    return "".join(out)


def main(argv):
    out = G.Out(argv)
    defs = []
    out.picture("logo", (0, 0, 44, 44), defs, badge(defs), common=True)
    out.place("logo", PLACE)
    out.write_layout("logo", ["The maker's logo badge, bottom right. Written by gen/logo.py."])


if __name__ == "__main__":
    main(sys.argv)
