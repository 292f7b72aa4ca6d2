#!/usr/bin/env python3
"""State pictures line up with their base pixel for pixel: each committed state picture, laid
over its base picture, gives the drawing of the base with only that change, at 1x and 2x, in
the picture's area and a margin of 3 design pixels around it (so a change that leaks past the
picture's edge shows too).

    check_state_pictures.py ART_DIR STATE_PICTURE_DIFF
"""

import concurrent.futures
import math
import os
import subprocess
import sys
import tempfile

MARGIN = 3
TOLERANCE = 8          # of 255, per premultiplied channel


# Each render on one processor: rsvg-convert would start threads on every processor for its
# filters, beside the renders this check runs at once.
ONE_THREAD = dict(os.environ, RAYON_NUM_THREADS="1")


def render(svg_text, zoom, path):
    subprocess.run(["rsvg-convert", "--zoom", str(zoom), "--format", "png", "--output", path],
                   input=svg_text.encode(), env=ONE_THREAD, check=True)


def cgroup_cpu_quota(own_cgroup="/proc/self/cgroup", mounts="/proc/self/mounts"):
    """The processors' worth of time that cgroup v2 gives this process (the smallest cpu.max
    quota of its cgroup and those above it, as a container's CPU limit sets), or None where
    none is set."""
    with open(own_cgroup) as f:
        paths = [line.rstrip("\n")[3:] for line in f if line.startswith("0::")]
    with open(mounts) as f:
        roots = [fields[1] for fields in (line.split() for line in f) if len(fields) > 2 and fields[2] == "cgroup2"]
    if not paths or not roots:
        return None
    # A process whose group lies outside its cgroup namespace reads "/../.." there
    # (cgroup_namespaces(7)): neither its group nor those above it are under this mount.
    own = os.path.normpath(paths[0].lstrip("/") or ".")
    if own == ".." or own.startswith("../"):
        return None
    root = os.path.normpath(roots[0])
    group = os.path.normpath(os.path.join(root, own))
    quotas = []
    while True:
        try:
            with open(os.path.join(group, "cpu.max")) as f:
                limit, period = f.read().split()[:2]
            if limit != "max":
                quotas.append(int(limit) / int(period))
        except (OSError, ValueError):
            pass  # no cpu.max: the root, or the cpu controller is not enabled here
        if group == root or group == os.path.dirname(group):
            return min(quotas, default=None)
        group = os.path.dirname(group)


def processors():
    """How many renders run at once: one on each processor this process may run on (as
    `taskset` or a container's processor set gives it), no more than its cgroup's quota keeps
    busy."""
    count = len(os.sched_getaffinity(0))
    quota = cgroup_cpu_quota()
    return count if quota is None else max(1, min(count, math.ceil(quota)))


def check(sheet, art, name, zoom, tool, tmp):
    """Pixels of the state picture over its base that differ from the drawing with that change
    (straight-alpha source-over, compared premultiplied; the tool does the pixels), and a line
    that tells where when SHOW_WHERE is set."""
    base, base_body, truth_body = sheet.checks[name]
    x, y, w, h = sheet.pictures[name][0]
    area = (x - MARGIN, y - MARGIN, w + 2 * MARGIN, h + 2 * MARGIN)
    files = [os.path.join(tmp, "%s-%dx-%s.png" % (name, zoom, part)) for part in ("base", "truth", "over")]
    render(sheet.doc.picture(area, base_body), zoom, files[0])
    render(sheet.doc.picture(area, truth_body), zoom, files[1])
    with open(os.path.join(art, "svg", name + ".svg")) as f:
        render(f.read(), zoom, files[2])
    out = subprocess.run([tool] + files + [str(MARGIN * zoom), str(TOLERANCE)], stdout=subprocess.PIPE,
                         check=True, text=True).stdout.split()
    bad = int(out[0])
    where = None
    if bad and os.environ.get("SHOW_WHERE"):
        where = "%s %d area %s bad box %s" % (name, zoom, area, " ".join(out[1:]))
    return bad, where


def main():
    art = os.path.abspath(sys.argv[1])
    tool = sys.argv[2]
    sys.path.insert(0, os.path.join(art, "gen"))
    import amp
    import stage
    jobs = [(sheet, name, zoom) for sheet in (amp.build()[0], stage.build())
            for name in sorted(sheet.checks) for zoom in (1, 2)]
    # Each picture takes three rsvg-convert runs: one on each processor this process may use.
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(processors()) as pool:
        results = list(pool.map(lambda job: check(job[0], art, job[1], job[2], tool, tmp), jobs))
    problems = []
    for (sheet, name, zoom), (bad, where) in zip(jobs, results):
        if where:
            print(where)
        if bad:
            problems.append("%s over %s at %dx: %d pixels differ from the drawing with that change"
                            % (name, sheet.checks[name][0], zoom, bad))
    print("%d state pictures checked" % len(jobs))
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
