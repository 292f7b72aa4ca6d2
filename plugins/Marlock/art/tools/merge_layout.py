#!/usr/bin/env python3
"""Merges the layout fragments into the "art" manifest.

    merge_layout.py OUT.json FRAGMENT.json...

Each fragment is a JSON object: {"layout": {name: [x, y, w, h], ...}} plus other top-level
members ("_comment" lines are joined, "design", "ampStack", ...). A place or member defined by
two fragments stops the build. The output is written in a fixed order and format, so the same
fragments always give the same bytes.
"""

import json
import os
import sys


def number(v, where):
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        raise SystemExit("%s: layout numbers must be numbers" % where)
    if isinstance(v, float):
        v = round(v, 4)
        if v == int(v):
            return int(v)
    return v


def main(argv):
    if len(argv) < 1:
        raise SystemExit("usage: merge_layout.py OUT.json FRAGMENT.json...")
    out_path, fragments = argv[0], sorted(argv[1:], key=lambda p: os.path.basename(p).encode())
    comments, members, layout, owner = [], {}, {}, {}
    for path in fragments:
        name = os.path.basename(path)
        try:
            with open(path, "r", encoding="utf-8") as f:
                doc = json.load(f)
        except (OSError, ValueError) as e:
            raise SystemExit("%s: %s" % (name, e))
        if not isinstance(doc, dict):
            raise SystemExit("%s: a fragment is a JSON object" % name)
        for key, value in doc.items():
            if key == "_comment":
                comments.extend(value if isinstance(value, list) else [value])
            elif key == "layout":
                if not isinstance(value, dict):
                    raise SystemExit("%s: \"layout\" is an object" % name)
                for place, rect in value.items():
                    if place in layout:
                        raise SystemExit("layout place \"%s\" defined twice: %s and %s"
                                         % (place, owner[place], name))
                    if not isinstance(rect, list) or len(rect) != 4:
                        raise SystemExit("%s: \"%s\" is not four numbers" % (name, place))
                    layout[place] = [number(v, "%s: %s" % (name, place)) for v in rect]
                    owner[place] = name
            else:
                if key in members:
                    raise SystemExit("member \"%s\" defined twice: %s and %s"
                                     % (key, owner["/" + key], name))
                members[key] = value
                owner["/" + key] = name

    doc = {"_comment": comments}
    if "design" in members:
        doc["design"] = members.pop("design")
    for key in sorted(members):
        doc[key] = members[key]
    doc["layout"] = layout
    lines = ["{"]
    items = list(doc.items())
    for i, (key, value) in enumerate(items):
        tail = "," if i + 1 < len(items) else ""
        if key == "layout":
            lines.append('  "layout": {')
            names = list(value)
            for j, place in enumerate(names):
                lines.append('    %s: %s%s' % (json.dumps(place), json.dumps(value[place]),
                                                "," if j + 1 < len(names) else ""))
            lines.append("  }" + tail)
        else:
            lines.append("  %s: %s%s" % (json.dumps(key), json.dumps(value), tail))
    lines.append("}")
    text = "\n".join(lines) + "\n"
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main(sys.argv[1:])
