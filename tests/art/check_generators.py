#!/usr/bin/env python3
"""Re-runs every art generator into a temporary folder and compares what it writes with the
committed files: a generated SVG or layout fragment that differs, or is missing, fails.

    check_generators.py ART_DIR

A generator is every art/gen/*.py except artstyle.py and modules whose name begins with "_";
it is run as `python3 gen/x.py OUT` and writes OUT/svg, OUT/layout and OUT/common/svg (the
maker's folder, common/art/svg).
"""

import filecmp
import os
import subprocess
import sys
import tempfile


def main():
    art = os.path.abspath(sys.argv[1])
    common = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(art))), "common", "art")
    gen = os.path.join(art, "gen")
    generators = sorted(f for f in os.listdir(gen)
                        if f.endswith(".py") and f != "artstyle.py" and not f.startswith("_"))
    problems = []
    checked = 0
    for g in generators:
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sys.executable, os.path.join(gen, g), out],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if run.returncode != 0:
                problems.append("%s failed:\n%s" % (g, run.stdout))
                continue
            for sub, committed in (("svg", os.path.join(art, "svg")),
                                   ("layout", os.path.join(art, "layout")),
                                   (os.path.join("common", "svg"), os.path.join(common, "svg"))):
                folder = os.path.join(out, sub)
                if not os.path.isdir(folder):
                    continue
                for name in sorted(os.listdir(folder)):
                    checked += 1
                    mine = os.path.join(committed, name)
                    if not os.path.exists(mine):
                        problems.append("%s writes %s/%s, which is not committed" % (g, sub, name))
                    elif not filecmp.cmp(os.path.join(folder, name), mine, shallow=False):
                        problems.append("%s writes %s/%s differently from the committed file"
                                        % (g, sub, name))
    print("%d generators, %d files compared" % (len(generators), checked))
    if problems:
        print("\n".join(problems))
        print("Run the generators (python3 plugins/Marlock/art/gen/<name>.py) and commit what they write.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
