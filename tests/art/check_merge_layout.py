#!/usr/bin/env python3
"""The layout merger: fragments join into one "art" manifest, and a place or member that two
fragments define stops the build with both fragments named.

    check_merge_layout.py MERGE_LAYOUT_PY
"""

import json
import os
import subprocess
import sys
import tempfile


def run(merger, folder, fragments):
    paths = []
    for name, doc in fragments.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(doc if isinstance(doc, str) else json.dumps(doc))
        paths.append(path)
    out = os.path.join(folder, "art.json")
    if os.path.exists(out):
        os.remove(out)
    r = subprocess.run([sys.executable, merger, out] + paths, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return r.returncode, r.stdout, (open(out).read() if r.returncode == 0 else None)


def main():
    merger = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as d:
        code, _, text = run(merger, d, {
            "b.json": {"_comment": ["b"], "layout": {"rackSlot1": [116, 118.07499999, 400, 168]}},
            "a.json": {"_comment": ["a"], "design": {"width": 1152, "height": 768}, "ampStack": ["x"],
                       "layout": {"ampHead": [186, 100, 792, 300], "stageRackMeterPivot": [1015.8, 353.8, 23.3, 0]}},
        })
        doc = json.loads(text) if code == 0 else {}
        if code != 0:
            failures.append("two distinct fragments did not merge")
        else:
            if list(doc) != ["_comment", "design", "ampStack", "layout"]:
                failures.append("members out of order: %s" % list(doc))
            if doc["_comment"] != ["a", "b"]:
                failures.append("comments not joined in fragment order: %s" % doc["_comment"])
            if list(doc["layout"]) != ["ampHead", "stageRackMeterPivot", "rackSlot1"]:
                failures.append("places not in fragment order: %s" % list(doc["layout"]))
            if doc["layout"]["rackSlot1"] != [116, 118.075, 400, 168]:
                failures.append("numbers not kept to four decimals: %s" % doc["layout"]["rackSlot1"])
        for dup, what in (({"x.json": {"layout": {"tabAmp": [1, 2, 3, 4]}}, "y.json": {"layout": {"tabAmp": [1, 2, 3, 4]}}}, "tabAmp"),
                          ({"x.json": {"design": {}, "layout": {}}, "y.json": {"design": {}, "layout": {}}}, "design")):
            code, message, _ = run(merger, d, dup)
            if code == 0 or what not in message or "x.json" not in message or "y.json" not in message:
                failures.append("%s defined twice was not refused with both fragments named: %s" % (what, message))
        for bad in ('{"layout": {"ampHead": [1, 2, 3]}}', '[1, 2]', '{"layout": '):
            code, _, _ = run(merger, d, {"bad.json": bad})
            if code == 0:
                failures.append("a broken fragment was merged: %s" % bad)
    print("\n".join(failures) if failures else "merger checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
