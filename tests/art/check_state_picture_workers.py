#!/usr/bin/env python3
"""The state picture check runs no more renders at once than the processors it is given: one
where it may run on one processor alone (as `taskset -c N` gives it), and it reads a cgroup v2
CPU quota (a container's CPU limit) from its cgroup and those above it.

    check_state_picture_workers.py CHECK_STATE_PICTURES_PY ART_DIR
"""

import importlib.util
import os
import shlex
import signal
import subprocess
import sys
import tempfile

# Stands in for rsvg-convert: notes how many renders run at once. The first waits (two seconds
# at most) for another to start, so that a check running several at once is always caught.
RENDERER = """#!/bin/sh
d=%(dir)s
: > "$d/run.$$"
if mkdir "$d/first" 2>/dev/null; then
    i=0
    while set -- "$d"/run.*; [ $# -lt 2 ] && [ $i -lt 100 ]; do sleep 0.02; i=$((i + 1)); done
fi
set -- "$d"/run.*
echo $# >> "$d/at-once"
rm "$d/run.$$"
"""


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def renders_at_once_on_one_processor(script, art, d):
    """The most renders the check ran at once while it could run on one processor only."""
    bin_dir = os.path.join(d, "bin")
    write(os.path.join(bin_dir, "rsvg-convert"), RENDERER % {"dir": shlex.quote(d)}, 0o755)
    tool = os.path.join(bin_dir, "compare")
    write(tool, "#!/bin/sh\necho 0\n", 0o755)  # no pixel differs
    one = min(os.sched_getaffinity(0))
    r = subprocess.run([sys.executable, script, art, tool], env=dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"]),
                       preexec_fn=lambda: os.sched_setaffinity(0, {one}),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    if r.returncode != 0:
        return "the check failed: " + r.stdout
    with open(os.path.join(d, "at-once")) as f:
        return max(int(line) for line in f)


def quota(check, d, own, groups):
    """The quota the check reads for a process in cgroup `own` of a cgroup2 hierarchy mounted
    at d/cg, whose groups hold the cpu.max files given."""
    for group, cpu_max in groups.items():
        write(os.path.join(d, "cg", group, "cpu.max"), cpu_max)
    write(os.path.join(d, "cgroup"), "1:cpu:/\n0::%s\n" % own)
    write(os.path.join(d, "mounts"), "cgroup /sys/fs/cgroup/cpu cgroup rw 0 0\ncgroup2 %s/cg cgroup2 rw 0 0\n" % d)
    def took_too_long(signum, frame):
        raise TimeoutError("no answer in 10 s")
    signal.signal(signal.SIGALRM, took_too_long)
    signal.alarm(10)
    try:
        return check.cgroup_cpu_quota(os.path.join(d, "cgroup"), os.path.join(d, "mounts"))
    except TimeoutError as e:
        return str(e)
    finally:
        signal.alarm(0)


def spaceless_temporary_directory():
    """A temporary folder whose path holds no white space. The cgroup cases' stand-in for
    /proc/self/mounts names a mount point inside it, and the check splits that file's lines at
    white space (the kernel writes a space there as \\040)."""
    root = tempfile.gettempdir()
    return tempfile.TemporaryDirectory(dir=None if root.split() == [root] else "/tmp")


def main():
    script, art = sys.argv[1], sys.argv[2]
    spec = importlib.util.spec_from_file_location("check_state_pictures", script)
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    failures = []

    with tempfile.TemporaryDirectory() as d:
        at_once = renders_at_once_on_one_processor(script, art, d)
        if at_once != 1:
            failures.append("on one processor the check ran %s renders at once" % at_once)

    cases = [
        ("a quota of 1.5 processors", "/box/job", {"box/job": "150000 100000\n"}, 1.5),
        ("the tighter of the group's and its parent's", "/box/job",
         {"box": "50000 100000\n", "box/job": "400000 100000\n"}, 0.5),
        ("a parent's quota over a group with none", "/box/job",
         {"box": "200000 50000\n", "box/job": "max 100000\n"}, 4.0),
        ("no quota anywhere", "/box/job", {"box": "max 100000\n", "box/job": "max 100000\n"}, None),
        ("the namespace's own root group (a container's)", "/", {"": "200000 100000\n"}, 2.0),
        ("no cpu.max files (the controller off)", "/box/job", {}, None),
        ("a group outside the cgroup namespace", "/../../job",
         {"": "200000 100000\n", "job": "100000 100000\n"}, None),
        ("a group named from above the mount", "/box/../../job", {"job": "100000 100000\n"}, None),
    ]
    if not hasattr(check, "cgroup_cpu_quota"):
        failures.append("the check reads no cgroup quota")
        cases = []
    for what, own, groups, expected in cases:
        with spaceless_temporary_directory() as d:
            got = quota(check, d, own, groups)
            if got != expected:
                failures.append("%s: read %s, expected %s" % (what, got, expected))

    print("\n".join(failures) if failures else "the check keeps to the processors it is given")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
