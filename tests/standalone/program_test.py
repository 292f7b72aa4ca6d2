#!/usr/bin/env python3
"""The standalone program as a black box.

Each test runs marlock-standalone with HOME in a temporary folder, on a private X
display, with ALSA's default device on the paced null device built beside this test
(paced_pcm.c: real-time pace from a timer; ALSA's own null device would spin a core).
That device is the program's whole ALSA configuration: nothing of the machine's is read,
so no plug-in reaches a sound server (PulseAudio's writes into HOME and may start a server
that outlives the test). It reads the settings file the program writes, drives the window
with real X events and writes screenshots into the build folder.

usage: program_test.py PROGRAM SCREENSHOT_DIR PACED_PCM_MODULE [unittest args]
"""

import contextlib
import os
import glob
import random
import select
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

PROGRAM = ""
SHOTS = ""
PACED_PCM = ""
SCREEN_W, SCREEN_H = 1920, 1080
SETTINGS = os.path.join(".config", "Marlock Amplifier.settings")
ALSA_CONF = """pcm_type.paced { lib "%s" }
pcm.!default { type plug; slave.pcm { type paced } }
ctl.!default { type hw; card 0 }
"""

# The framework's size-prefixed Base64 ("<bytes>.<chars>", 6 bits a character, least
# significant bits first).
B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def from_base64(text):
    size, chars = text.split(".", 1)
    value = 0
    for i, c in enumerate(chars):
        value |= B64.index(c) << (6 * i)
    return value.to_bytes(int(size), "little")


def to_base64(data):
    value = int.from_bytes(data, "little")
    n = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(B64[(value >> (6 * i)) & 63] for i in range(n)))


def state_xml(blob):
    magic, length = struct.unpack("<II", blob[:8])
    assert magic == 0x21324356, "not a state blob"
    return blob[8:8 + length].rstrip(b"\0").decode("utf-8")


def state_blob(text):
    data = text.encode("utf-8") + b"\0"
    return struct.pack("<II", 0x21324356, len(data)) + data


def param(state_text, pid):
    root = ET.fromstring(state_text.split("?>", 1)[-1])
    for p in root.iter("PARAM"):
        if p.get("id") == pid:
            return float(p.get("value"))
    raise KeyError(pid)


def with_param(state_text, pid, value):
    head, body = state_text.split("?>", 1) if "?>" in state_text else ("", state_text)
    root = ET.fromstring(body)
    for p in root.iter("PARAM"):
        if p.get("id") == pid:
            p.set("value", repr(float(value)))
    return (head + "?> " if head else "") + ET.tostring(root, encoding="unicode")


# The bound on one run of a tool (xdotool, xwininfo, import, convert, mount, gdb): only a
# tool that hangs reaches it. With every core busy beside other builds a screenshot took 16 s.
TOOL_SECONDS = 120


def run(*args, env=None):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=TOOL_SECONDS)


def backtrace(*gdb_args):
    """Every thread's stack through gdb, for a report; or why there is none."""
    if shutil.which("gdb") is None:
        return ""
    try:
        return run("gdb", "-batch", "-ex", "thread apply all bt 30", *gdb_args).stdout[-12000:]
    except subprocess.TimeoutExpired:
        return "gdb did not finish within %d s" % TOOL_SECONDS


def as_user(user):
    """In a child before it runs its program: drops to the user of that id, when given."""
    if user is not None:
        os.setgroups([])
        os.setgid(user)
        os.setuid(user)


def wait_until(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = cond()
        if result:
            return result
        time.sleep(0.05)
    return cond()


def folder_alsa_can_name(prefix):
    """A new temporary folder for ALSA's configuration: ALSA splits ALSA_CONFIG_PATH at
    spaces and colons, so where the temporary folder's path holds one, the folder is made in
    /tmp. Readable by all, as the program may run as another user."""
    root = tempfile.gettempdir()
    folder = tempfile.mkdtemp(prefix=prefix, dir="/tmp" if any(c.isspace() or c == ":" for c in root) else None)
    os.chmod(folder, 0o755)
    return folder


class ProgramCase(unittest.TestCase):
    """Runs the program: its own X display, HOME and paced device, and what the tests read."""

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool", "xwininfo", "import", "convert"):
            if shutil.which(tool) is None:
                raise RuntimeError("missing tool: " + tool + " (tools/deps.sh installs it)")
        cls.work = tempfile.mkdtemp(prefix="standalone-")
        cls.alsa_confs = folder_alsa_can_name("standalone-alsa-")
        # JACK_NO_START_SERVER: the framework's device scan may probe a "jack" device.
        cls.base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "JACK_NO_START_SERVER": "1"}
        cls.xvfb = None
        for _ in range(10):
            n = random.randint(500, 899)
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                                     "-noreset", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_until(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n) or xvfb.poll() is not None, TOOL_SECONDS) \
                    and xvfb.poll() is None:
                cls.xvfb, cls.display = xvfb, ":%d" % n
                break
            xvfb.kill()
            xvfb.wait()
        if cls.xvfb is None:
            raise RuntimeError("could not start Xvfb")
        # Without DISPLAY the framework would try display :0, which may well be someone
        # else's: "no display" is a display name that nothing serves.
        cls.no_display = next(":%d" % n for n in range(999, 900, -1)
                              if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                              and not os.path.exists("/tmp/.X%d-lock" % n))
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        if cls.xvfb is not None and cls.xvfb.poll() is None:
            cls.xvfb.terminate()
            try:
                cls.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                cls.xvfb.kill()
        shutil.rmtree(cls.work, ignore_errors=True)
        shutil.rmtree(cls.alsa_confs, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=self.work)
        self.alsa_conf = os.path.join(self.alsa_confs, os.path.basename(self.home) + ".conf")
        with open(self.alsa_conf, "w") as f:
            f.write(ALSA_CONF % PACED_PCM)
        self.pcm_log = os.path.join(self.home, "pcm.log")
        self.app = None
        self.started = []  # the programs started and not yet ended by end_programs()
        self.program_env = {}  # what the program's own environment has in place of the usual

    def tearDown(self):
        self.end_programs()

    @contextlib.contextmanager
    def subTest(self, *args, **params):
        """A subtest whose programs all end with it, whether it passed or failed: one left
        running, with its windows, would fail the subtests after it."""
        with super().subTest(*args, **params):
            try:
                yield
            finally:
                self.end_programs()

    def end_programs(self):
        """Kills what still runs of the programs started, and waits until their windows are gone."""
        while self.started:
            app = self.started.pop()
            if app.poll() is None:
                app.kill()
                app.wait()
                wait_until(lambda: not self.x("xdotool", "search", "--pid", str(app.pid)).stdout.split(), 20)

    # --- running the program ---------------------------------------------------------

    def env(self, display=True):
        return dict(self.base_env, HOME=self.home, PACED_PCM_LOG=self.pcm_log, ALSA_CONFIG_PATH=self.alsa_conf,
                    DISPLAY=self.display if display else self.no_display)

    def start(self, display=True, user=None):
        """Starts the program; as the user of that id when given (the test running as root)."""
        # Output and, should it crash, a core file stay in the test's HOME for the report.
        if os.path.exists(self.pcm_log):
            os.remove(self.pcm_log)
        log = open(os.path.join(self.home, "program.log"), "ab")

        def prepare():
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
            as_user(user)
        self.app = subprocess.Popen([PROGRAM], env=dict(self.env(display), **self.program_env), stdout=log,
                                    stderr=subprocess.STDOUT, cwd=self.home, preexec_fn=prepare)
        self.started.append(self.app)
        log.close()
        return self.app

    def crash_report(self):
        report = ""
        with open(os.path.join(self.home, "program.log"), errors="replace") as f:
            report += "".join(line for line in f if not line.startswith("ALSA lib"))[-3000:]
        if os.path.exists(self.pcm_log):
            with open(self.pcm_log) as f:
                report += "\npaced device:\n" + f.read()[-2000:]
        for core in glob.glob(os.path.join(self.home, "core*")):
            report += "\n" + backtrace(PROGRAM, core)
        return report

    def expect_exit(self, rc):
        self.assertEqual(rc, 0, "exit status\n" + (self.crash_report() + getattr(self, "slow_exit", "") if rc < 0 else ""))

    def stop(self, sig=signal.SIGTERM, seconds=15):
        self.app.send_signal(sig)
        self.slow_exit = ""
        try:
            rc = self.app.wait(3)
        except subprocess.TimeoutExpired:
            # Slow to end: keep a picture of where it is for the report.
            self.slow_exit = backtrace("-p", str(self.app.pid))
            try:
                rc = self.app.wait(seconds)
            except subprocess.TimeoutExpired:
                self.fail("the program did not stop within %d s of signal %d\n%s" % (seconds, sig, self.slow_exit))
        self.expect_exit(rc)
        return rc

    def x(self, *args):
        # In a UTF-8 locale: xdotool reads the text it types in the locale's character set, and
        # in the C locale stops at the first letter beyond ASCII.
        return run(*args, env=dict(self.env(), LC_ALL="C.UTF-8"))

    def windows(self, name):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", name).stdout.split()
        return [int(w) for w in out]

    def wait_window(self, name="^Marlock Amplifier$", seconds=20):
        found = wait_until(lambda: self.windows(name) or self.app.poll() is not None, seconds)
        if self.app.poll() is not None:
            self.fail("the program ended early (status %d)\n%s" % (self.app.returncode, self.crash_report()))
        self.assertTrue(found, "no window " + name)
        window = self.windows(name)[0]
        # Settled once two looks a moment apart agree.
        previous = None
        for _ in range(25):
            g = self.geometry(window)
            if g == previous:
                break
            previous = g
            time.sleep(0.2)
        return window

    def geometry(self, window):
        out = self.x("xwininfo", "-id", str(window)).stdout
        get = lambda key: int(out.split(key)[1].split()[0])
        return get("Absolute upper-left X:"), get("Absolute upper-left Y:"), get("Width:"), get("Height:")

    def screenshot(self, name):
        path = os.path.join(SHOTS, name)
        self.x("import", "-window", "root", path)
        return path

    def column(self, path, x, y, n):
        """The colours of n pixels downwards from (x, y) in a screenshot."""
        out = run("convert", path, "-crop", "1x%d+%d+%d" % (n, x, y), "-depth", "8", "txt:-").stdout
        colours = []
        for line in out.splitlines()[1:]:
            rgb = line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
            colours.append(tuple(int(float(v)) for v in rgb))
        return colours

    def click(self, x, y):
        # Moving onto the spot first gives the window its enter and motion events.
        self.x("xdotool", "mousemove", str(x + 5), str(y + 3))
        time.sleep(0.05)
        self.x("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.05)
        self.x("xdotool", "mousedown", "1")
        time.sleep(0.1)
        self.x("xdotool", "mouseup", "1")

    def keys(self, *keys):
        for k in keys:
            self.x("xdotool", "key", k)
            time.sleep(0.15)

    def audio_running(self, seconds=15):
        """The program has started both streams of the paced device."""
        def started():
            if not os.path.exists(self.pcm_log):
                return False
            with open(self.pcm_log) as f:
                lines = f.read().splitlines()
            return any(l.startswith("start playback") for l in lines) and any(l.startswith("start capture") for l in lines)
        return wait_until(started, seconds)

    # --- the settings file -----------------------------------------------------------

    def settings_path(self):
        return os.path.join(self.home, SETTINGS)

    def read_settings(self):
        root = ET.parse(self.settings_path()).getroot()
        self.assertEqual(root.tag, "PROPERTIES")
        values = {}
        for v in root.findall("VALUE"):
            children = list(v)
            values[v.get("name")] = children[0] if children else v.get("val")
        return values

    def write_settings(self, values):
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        root = ET.Element("PROPERTIES")
        for k, v in values.items():
            e = ET.SubElement(root, "VALUE", name=k)
            if isinstance(v, ET.Element):
                e.append(v)
            else:
                e.set("val", str(v))
        ET.ElementTree(root).write(self.settings_path(), encoding="UTF-8", xml_declaration=True)

    def saved_state(self, values):
        return state_xml(from_base64(values["filterState"]))


class ProgramTest(ProgramCase):
    def test_first_start_quit_and_restore(self):
        self.start()
        win = self.wait_window()
        x, y, w, h = self.geometry(win)
        self.assertEqual((x, y), (SCREEN_W // 2 - w // 2, SCREEN_H // 2 - h // 2), "centred on the screen")
        self.assertTrue(self.audio_running(), "the audio device plays")
        time.sleep(0.5)
        self.screenshot("standalone-first-start.png")

        # The Options button at the left of the title bar opens the menu.
        self.menu(win)
        self.screenshot("standalone-options-menu.png")
        self.keys("Escape")

        self.stop(signal.SIGTERM)
        values = self.read_settings()
        self.assertEqual(int(values["windowX"]), x)
        self.assertEqual(int(values["windowY"]), y)
        self.assertEqual(values["audioSetup"].tag, "DEVICESETUP")
        self.assertEqual(values["shouldMuteInput"], "0")
        state = self.saved_state(values)
        self.assertEqual(param(state, "treble"), 5.0)

        # Next start: a changed state, the input muted and a place off the screen.
        values["filterState"] = to_base64(state_blob(with_param(state, "treble", 7.5)))
        values["shouldMuteInput"] = "1"
        values["windowX"], values["windowY"] = "5000", "-3000"
        self.write_settings(values)

        self.start()
        win = self.wait_window()
        x2, y2, w2, h2 = self.geometry(win)
        self.assertEqual((x2 + w2, y2), (SCREEN_W, 0), "kept on the screen, at its right edge")
        self.assertEqual((w2, h2), (w, h + 30), "the mute strip adds 30 pixels")
        self.assertTrue(self.audio_running(), "muted input, still playing")
        strip = lambda: self.column(self.screenshot("standalone-muted.png"), x2 + 7, y2 + 20, 50)
        self.assertTrue(wait_until(lambda: (250, 250, 210) in strip(), 20), "the light yellow mute strip is shown")

        # The close button at the right end of the title bar stores the state and quits.
        self.click(x2 + w2 - 20, y2 + 14)
        try:
            rc = self.app.wait(15)
        except subprocess.TimeoutExpired:
            self.fail("the close button did not quit")
        self.expect_exit(rc)
        values = self.read_settings()
        self.assertEqual(param(self.saved_state(values), "treble"), 7.5, "the restored state was stored again")
        self.assertEqual((int(values["windowX"]), int(values["windowY"])), (x2, y2))
        self.assertEqual(values["shouldMuteInput"], "1")

    def test_reset_from_the_menu_then_quit_while_the_settings_dialog_is_open(self):
        blob_text = state_xml(from_base64(self._default_state()))
        self.write_settings({"filterState": to_base64(state_blob(with_param(blob_text, "treble", 8.0)))})
        self.start()
        win = self.wait_window()
        self.assertTrue(self.audio_running())

        self.menu(win, "Up", "Return")     # the last item: "Reset to default state"
        time.sleep(0.5)
        self.menu(win, "Down", "Return")   # the first: "Audio/MIDI Settings..."
        self.wait_window("^Audio/MIDI Settings$")
        time.sleep(0.5)
        self.screenshot("standalone-audio-settings.png")

        self.stop(signal.SIGINT)  # the dialog is cancelled and the quit tried again
        values = self.read_settings()
        self.assertEqual(param(self.saved_state(values), "treble"), 5.0, "reset to the defaults")
        self.assertEqual(values["audioSetup"].tag, "DEVICESETUP")

    def visible_windows(self):
        return set(self.x("xdotool", "search", "--onlyvisible", "--name", ".*").stdout.split())

    def menu(self, window, *keys):
        """Opens the Options menu from its button in the title bar and types the keys."""
        x, y, _, _ = self.geometry(window)
        before = self.visible_windows()
        # A click that lands while the window is still settling is lost: try again.
        for _ in range(3):
            self.click(x + 30, y + 12)
            if wait_until(lambda: self.visible_windows() - before, 10):
                break
        self.assertTrue(self.visible_windows() - before, "the options menu opened")
        time.sleep(0.2)
        self.keys(*keys)

    def choose_file(self, title, path):
        """Types a full path into the framework's own file chooser and confirms it."""
        chooser = self.wait_window("^%s$" % title)
        x, y, w, h = self.geometry(chooser)
        self.click(x + w // 2, y + h - 63)  # the file name box
        self.keys("ctrl+a")
        self.x("xdotool", "type", "--delay", "20", path)
        self.keys("Return", "Return")      # into its folder, then choose it

    def test_state_files_through_the_options_menu(self):
        # The framework's own chooser, whatever dialog programs the machine has, in the C locale
        # (none set): the path typed holds a letter beyond ASCII.
        self.program_env = {"PATH": "/nonexistent-folder-of-programs"}
        default = state_xml(from_base64(self._default_state()))
        self.write_settings({"filterState": to_base64(state_blob(with_param(default, "treble", 6.0)))})
        folder = os.path.join(self.home, "\u00e9tats")
        os.makedirs(folder)
        saved, loaded = os.path.join(folder, "tone.state"), os.path.join(folder, "other.state")
        with open(loaded, "wb") as f:
            f.write(state_blob(with_param(default, "treble", 2.5)))

        self.start()
        win = self.wait_window()
        self.menu(win, "Down", "Down", "Return")  # "Save current state..."
        self.choose_file("Save current state", saved)
        self.assertTrue(wait_until(lambda: os.path.exists(saved), 20), "the state file was written")

        self.menu(win, "Down", "Down", "Return")
        self.choose_file("Save current state", os.path.join(saved, "inside.state"))
        self.wait_window("^Error whilst saving$")
        time.sleep(0.3)
        self.screenshot("standalone-save-error.png")
        self.keys("Return")
        self.assertTrue(wait_until(lambda: not self.windows("^Error whilst saving$"), 20), "OK closes the box")

        self.menu(win, "Down", "Down", "Down", "Return")  # "Load a saved state..."
        self.choose_file("Load a saved state", loaded)
        self.assertTrue(wait_until(lambda: not self.windows("^Load a saved state$"), 20))
        time.sleep(0.5)
        self.stop(signal.SIGTERM)

        with open(saved, "rb") as f:
            blob = f.read()
        self.assertEqual(param(state_xml(blob), "treble"), 6.0, "the file holds the state blob as it was")
        values = self.read_settings()
        self.assertEqual(param(self.saved_state(values), "treble"), 2.5, "the loaded state is the one stored")
        self.assertEqual(values["lastStateFile"], loaded)

    def _default_state(self):
        """A state blob as the program stores it, from a short headless run."""
        self.start(display=False)
        self.assertTrue(self.audio_running())
        self.stop()
        state = self.read_settings()["filterState"]
        os.remove(self.settings_path())
        return state

    def test_headless_plays_and_quits_on_sigterm(self):
        self.start(display=False)
        self.assertTrue(self.audio_running(), "the audio runs without a window")
        self.assertIsNone(self.app.poll())
        self.stop(signal.SIGTERM)
        values = self.read_settings()
        self.assertEqual(values["audioSetup"].tag, "DEVICESETUP")
        self.assertEqual(values["shouldMuteInput"], "0")
        self.assertIn("filterState", values)
        self.assertNotIn("windowX", values)
        self.assertNotIn("windowY", values)

    def test_bad_settings_files(self):
        good_setup = ET.Element("DEVICESETUP", deviceType="ALSA", audioOutputDeviceName="hw:CARD=Nope,DEV=7",
                                audioInputDeviceName="hw:CARD=Nope,DEV=7", audioDeviceRate="-5",
                                audioDeviceBufferSize="999999999", defaultMidiOutput="Ghost Out",
                                defaultMidiOutputDevice="ghost-out")
        ET.SubElement(good_setup, "MIDIINPUT", name="Ghost Keys", identifier="ghost-keys")
        self.write_settings({"audioSetup": good_setup, "windowX": "abc", "windowY": "12x",
                             "filterState": "!!not a state", "shouldMuteInput": "maybe",
                             "lastStateFile": "relative/path"})
        with open(self.settings_path(), "rb") as f:
            valid = f.read()
        rng = random.Random(17)
        cases = {
            "devices that are not there": valid,
            "truncated": valid[: len(valid) * 2 // 3],
            "binary garbage": bytes(rng.randrange(256) for _ in range(4000)),
            "empty": b"",
        }
        for label, data in cases.items():
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
                os.makedirs(os.path.dirname(self.settings_path()))
                with open(self.settings_path(), "wb") as f:
                    f.write(data)
                self.start()
                self.wait_window()
                self.assertTrue(self.audio_running(), "the default device opens instead")
                self.stop(signal.SIGTERM)
                values = self.read_settings()
                self.assertEqual(values["audioSetup"].tag, "DEVICESETUP")
                int(values["windowX"]), int(values["windowY"])
                aside = self.settings_path() + ".unreadable"
                if data is valid:
                    self.assertFalse(os.path.exists(aside))
                    inputs = [(e.get("name"), e.get("identifier")) for e in values["audioSetup"].iter("MIDIINPUT")]
                    self.assertIn(("Ghost Keys", "ghost-keys"), inputs, "a missing MIDI input stays saved")
                    self.assertEqual(values["audioSetup"].get("defaultMidiOutputDevice"), "ghost-out")
                    self.assertEqual(values["shouldMuteInput"], "0")
                else:
                    with open(aside, "rb") as f:
                        self.assertEqual(f.read(), data, "the unreadable file is kept as it was")

        # Another start on another unreadable file sets that one aside too, keeping the first,
        # and the log names the file kept.
        with self.subTest("two in turn"):
            shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
            os.makedirs(os.path.dirname(self.settings_path()))
            log = os.path.join(self.home, "program.log")
            turns = ((cases["truncated"], ".unreadable"), (cases["binary garbage"], ".unreadable-2"))
            for data, suffix in turns:
                with open(self.settings_path(), "wb") as f:
                    f.write(data)
                logged = os.path.getsize(log) if os.path.exists(log) else 0
                self.start()
                self.wait_window()
                self.stop(signal.SIGTERM)
                with open(log, "rb") as f:
                    f.seek(logged)
                    self.assertIn((self.settings_path() + suffix).encode(), f.read())
            for data, suffix in turns:
                with open(self.settings_path() + suffix, "rb") as f:
                    self.assertEqual(f.read(), data, "each unreadable file is kept as it was")
            self.assertEqual(self.read_settings()["audioSetup"].tag, "DEVICESETUP")

        # Something else in the settings file's place is neither read (a pipe would block the
        # start for ever) nor written; the program says why and plays on the defaults.
        for label, make in (("pipe", os.mkfifo), ("folder", os.mkdir)):
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
                os.makedirs(os.path.dirname(self.settings_path()))
                make(self.settings_path())
                log = os.path.join(self.home, "program.log")
                logged = os.path.getsize(log) if os.path.exists(log) else 0
                self.start()
                self.wait_window()
                self.assertTrue(self.audio_running(), "the default device opens")
                self.stop(signal.SIGTERM)
                mode = os.stat(self.settings_path()).st_mode
                self.assertTrue(stat.S_ISFIFO(mode) if label == "pipe" else stat.S_ISDIR(mode))
                self.assertFalse(os.path.exists(self.settings_path() + ".unreadable"))
                with open(log, "rb") as f:
                    f.seek(logged)
                    self.assertIn(b"not a regular file", f.read())


    def test_states_and_channel_choices_no_session_has(self):
        # A saved state whose size the framework's own decoder would allocate without bound ended
        # the program at every start; channel choices of a million digits, which the device
        # manager reads a digit at a time, froze it. It starts on the default state and channels,
        # keeps the other settings and sets nothing aside.
        huge = "1" * 1000000
        setup = ET.Element("DEVICESETUP", deviceType="ALSA", audioOutputDeviceName="hw:CARD=Nope,DEV=7",
                           audioInputDeviceName="hw:CARD=Nope,DEV=7", audioDeviceInChans=huge,
                           audioDeviceOutChans=huge)
        for text in ("-1.AAAA", "4294967295.AAAA", "2147483648.AAAA", "-2147483648.", "99999999999999999999.AAAA"):
            with self.subTest(text):
                shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
                self.write_settings({"filterState": text, "audioSetup": setup, "lastStateFile": "/music/tone.state"})
                self.start()
                self.wait_window()
                self.assertTrue(self.audio_running(), "the default device opens")
                self.stop(signal.SIGTERM)
                self.assertFalse(os.path.exists(self.settings_path() + ".unreadable"))
                values = self.read_settings()
                self.assertEqual(param(self.saved_state(values), "treble"), 5.0, "the default state")
                self.assertEqual(values["lastStateFile"], "/music/tone.state")
                saved = values["audioSetup"]
                self.assertEqual(saved.tag, "DEVICESETUP")
                self.assertLessEqual(len(saved.get("audioDeviceInChans", "")), 256)
                self.assertLessEqual(len(saved.get("audioDeviceOutChans", "")), 256)

    # --- saving on a full disk -----------------------------------------------------------

    def small_disk(self, path, size="256k"):
        """A tmpfs of `size` on `path` for the rest of the test; skips where mounting is not allowed."""
        os.makedirs(path, exist_ok=True)
        if run("mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "tmpfs", path).returncode != 0:
            self.skipTest("no small disk can be mounted here (needs root)")
        self.addCleanup(lambda: run("umount", "-l", path))

    def leave_free(self, folder, free):
        """Fills the disk of `folder` with a file of its own until `free` bytes are left."""
        filler = os.path.join(folder, ".filler")
        if os.path.exists(filler):
            os.remove(filler)
        st = os.statvfs(folder)
        left = max(0, st.f_bavail * st.f_frsize - free)
        with open(filler, "wb") as f:
            try:
                while left > 0:
                    left -= f.write(b"f" * min(left, 65536))
                    f.flush()
            except OSError:
                pass

    def run_headless(self):
        """One start and quit without a display; the exit status."""
        self.start(display=False)
        self.assertTrue(self.audio_running())
        self.app.send_signal(signal.SIGTERM)
        try:
            return self.app.wait(15)
        except subprocess.TimeoutExpired:
            self.fail("the program did not stop")

    def test_settings_on_a_full_disk_and_through_links(self):
        # A 256 KB disk as ~/.config, filled to levels from full to room enough, under settings
        # as large as those that hold an impulse response: each quit saves them whole or keeps
        # the earlier file byte for byte and ends with status 1, and the next start says so.
        config = os.path.join(self.home, ".config")
        self.small_disk(config)
        note = lambda seed: "".join(random.Random(seed).choice("abcdefghij") for _ in range(30000))
        mark = self.settings_path() + ".unsaved"
        statuses = {}
        for free in (0, 8192, 20480, 24576, 28672, 65536):
            with self.subTest(free=free):
                self.leave_free(config, 10 ** 6)
                self.write_settings({"note": note(free)})
                with open(self.settings_path(), "rb") as f:
                    before = f.read()
                self.leave_free(config, free)
                rc = statuses[free] = self.run_headless()
                values = self.read_settings()  # never cut short
                self.assertEqual(values["note"], note(free))
                left = sorted(set(os.listdir(config)) - {".filler"})
                if rc == 0:
                    self.assertIn("filterState", values)
                    self.assertEqual(left, ["Marlock Amplifier.settings"])
                else:
                    self.assertEqual(rc, 1)
                    with open(self.settings_path(), "rb") as f:
                        self.assertEqual(f.read(), before, "the earlier file as it was")
                    self.assertEqual(left, ["Marlock Amplifier.settings", "Marlock Amplifier.settings.unsaved"])
        self.assertEqual((statuses[0], statuses[65536]), (1, 0), statuses)

        # Unsaved at the end: the next start with a window says so, once.
        self.leave_free(config, 10 ** 6)
        self.write_settings({"note": note(1)})
        self.leave_free(config, 0)
        self.assertEqual(self.run_headless(), 1)
        self.leave_free(config, 10 ** 6)
        self.start()
        self.wait_window("^Settings not saved$")
        time.sleep(0.3)
        self.screenshot("standalone-settings-not-saved.png")
        self.keys("Return")
        self.assertFalse(os.path.exists(mark))
        self.stop(signal.SIGTERM)

        # The settings file a link into a synced folder on another disk: with ~/.config full the
        # file the link leads to takes the settings, and the link stays.
        synced = os.path.join(self.home, "synced", "marlock.settings")
        os.makedirs(os.path.dirname(synced))
        shutil.move(self.settings_path(), synced)
        os.symlink(synced, self.settings_path())
        self.leave_free(config, 0)
        self.assertEqual(self.run_headless(), 0)
        self.assertEqual(os.readlink(self.settings_path()), synced)
        self.assertIn("filterState", self.read_settings())
        self.assertEqual(os.listdir(os.path.dirname(synced)), ["marlock.settings"])

        # A link to a file on the full disk itself: kept, with the file it leads to as it was.
        self.leave_free(config, 10 ** 6)
        inside = os.path.join(config, "kept", "marlock.settings")
        os.makedirs(os.path.dirname(inside))
        os.remove(self.settings_path())
        self.write_settings({"note": note(2)})
        shutil.move(self.settings_path(), inside)
        os.symlink("kept/marlock.settings", self.settings_path())
        with open(inside, "rb") as f:
            before = f.read()
        self.leave_free(config, 0)
        self.assertEqual(self.run_headless(), 1)
        self.assertEqual(os.readlink(self.settings_path()), "kept/marlock.settings")
        with open(inside, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(os.path.dirname(inside)), ["marlock.settings"])

    # --- settings that cannot be saved --------------------------------------------------

    def folder_state(self):
        """Every entry in HOME with its kind, size and times, but the logs and the caches that
        libraries the program uses make there (fonts)."""
        seen = {}
        for top, folders, files in os.walk(self.home):
            if top == self.home and ".cache" in folders:
                folders.remove(".cache")
            for name in folders + files + (["."] if top != self.home else []):
                path = os.path.normpath(os.path.join(top, name))
                if os.path.basename(path) in ("program.log", "pcm.log") or path.startswith(os.path.join(self.home, "core")):
                    continue
                st = os.lstat(path)
                seen[path] = (stat.S_IFMT(st.st_mode), st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns)
        return seen

    def test_settings_that_cannot_be_saved_are_told_at_start(self):
        # Where the settings cannot be saved, the start says so at once, with the reason and
        # with what is kept, without writing anything; the quit keeps whatever was there.
        # Permissions hold for the program only when it is not root (root writes in any folder):
        # run as root, this test runs the program as "nobody".
        nobody = 65534 if os.geteuid() == 0 else None
        if nobody is not None:
            os.chmod(self.work, 0o711)
            reach = subprocess.run(["/bin/sh", "-c", 'test -x "$1" && test -r "$2"', "sh", PROGRAM, PACED_PCM],
                                   preexec_fn=lambda: as_user(nobody))
            if reach.returncode != 0:
                nobody = False  # the program lies where that user cannot run it
        config = os.path.join(self.home, ".config")
        no_permission = "no permission to write there"

        def settings_if(with_file):
            if with_file:
                self.write_settings({"note": "x" * 20000})

        def read_only_folder(with_file):
            settings_if(with_file)
            os.chmod(config, 0o555)
            return config, no_permission

        def link_into_read_only_folder(with_file):
            folder = os.path.join(self.home, "synced")
            os.makedirs(folder)
            os.symlink(os.path.join(folder, "marlock.settings"), self.settings_path())
            settings_if(with_file)
            os.chmod(folder, 0o555)
            return folder, no_permission

        def read_only_file(with_file):
            settings_if(with_file)
            os.chmod(self.settings_path(), 0o444)
            return self.settings_path(), no_permission

        def dangling_link(with_file):
            gone = os.path.join(self.home, "gone")
            os.symlink(os.path.join(gone, "marlock.settings"), self.settings_path())
            return gone, "no such folder"

        def full_disk(with_file):
            self.small_disk(config)
            settings_if(with_file)
            self.leave_free(config, 0)
            return config, "no space left on the disk"

        def read_only_disk(with_file):
            if run("mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", config).returncode != 0:
                self.skipTest("no disk can be mounted here (needs root)")
            self.addCleanup(lambda: run("umount", "-l", config))
            return config, "the disk is read-only"

        cases = [
            ("read-only ~/.config", read_only_folder, (True, False), nobody),
            ("a link into a read-only folder", link_into_read_only_folder, (True, False), nobody),
            ("the settings file read-only", read_only_file, (True,), nobody),
            ("a dangling link whose folder is missing", dangling_link, (False,), None),
            ("a full disk", full_disk, (True, False), None),
            ("a read-only disk", read_only_disk, (False,), None),
        ]
        log = os.path.join(self.home, "program.log")
        shot = False
        for label, make, with_file_or_not, user in cases:
            for with_file in with_file_or_not:
                with self.subTest(label, with_file=with_file):
                    if user is False:
                        self.skipTest("the user 'nobody' cannot run the program where it lies")
                    self.doCleanups()
                    for entry in os.listdir(self.home):
                        path = os.path.join(self.home, entry)
                        if entry != "program.log":
                            if os.path.isdir(path) and not os.path.islink(path):
                                run("chmod", "-R", "u+w", path)
                                shutil.rmtree(path)
                            else:
                                os.remove(path)
                    os.makedirs(config)
                    where, reason = make(with_file)
                    settings = os.path.realpath(self.settings_path())
                    kept = None
                    if with_file:
                        with open(settings, "rb") as f:
                            kept = f.read()
                    if user is not None:
                        for top, folders, files in os.walk(self.home):
                            for name in folders + files + ["."]:
                                os.lchown(os.path.join(top, name), user, user)
                    before = self.folder_state()
                    logged = os.path.getsize(log) if os.path.exists(log) else 0

                    self.start(user=user)
                    self.wait_window("^Settings cannot be saved$")
                    time.sleep(0.3)
                    if not shot:
                        self.screenshot("standalone-settings-cannot-be-saved.png")
                        shot = True
                    self.assertEqual(self.folder_state(), before, "the check writes nothing")
                    with open(log, "rb") as f:
                        f.seek(logged)
                        said = f.read().decode("utf-8", "replace")
                    self.assertIn("The settings cannot be saved", said)
                    self.assertIn(self.settings_path(), said)
                    self.assertIn("%s (%s)" % (reason, where), said)
                    if with_file:
                        self.assertIn("The settings file keeps those saved before.", said)
                        self.assertNotIn("default settings", said)
                    else:
                        self.assertIn("There is no settings file, so the default settings are used.", said)
                        self.assertNotIn("saved before", said)

                    self.keys("Return")
                    self.assertTrue(wait_until(lambda: not self.windows("^Settings cannot be saved$"), 20))
                    self.app.send_signal(signal.SIGTERM)
                    self.assertEqual(self.app.wait(15), 1, "unsaved settings end with status 1")
                    if with_file:
                        with open(settings, "rb") as f:
                            self.assertEqual(f.read(), kept, "the settings file as it was")
                    else:
                        self.assertFalse(os.path.exists(settings))

# The sound output through ALSA's file plug-in into a pipe that the test drains; the capture
# side stays on the paced device.
STALLING_ALSA_CONF = """pcm_type.paced { lib "%s" }
pcm.!default {
    type asym
    playback.pcm { type plug; slave.pcm { type file; slave.pcm { type paced }; file "%s"; format "raw" } }
    capture.pcm { type plug; slave.pcm { type paced } }
}
ctl.!default { type hw; card 0 }
"""


class OutputPipe:
    """A named pipe that the sound output writes into and the test drains, or stops draining:
    the pipe fills and the output's writes wait, as they do on a suspended sound server or an
    interface that stops taking sound."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        # Held open for reading and writing, the pipe always has a reader: the output's open
        # never waits for one, and its writes never find the pipe closed.
        self.fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self.flowing = threading.Event()
        self.flowing.set()
        self.received = 0
        self.closing = False
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def _drain(self):
        while not self.closing:
            if self.flowing.wait(0.05) and select.select([self.fd], [], [], 0.05)[0]:
                try:
                    self.received += len(os.read(self.fd, 1 << 16))
                except BlockingIOError:
                    pass

    def stall(self):
        self.flowing.clear()

    def resume(self):
        self.flowing.set()

    def close(self):
        self.closing = True
        self.thread.join()
        os.close(self.fd)


class StalledOutputTest(ProgramCase):
    """Quitting while the sound output has stopped taking sound."""

    def setUp(self):
        super().setUp()
        self.pipe = OutputPipe(os.path.join(self.home, "out.fifo"))
        self.addCleanup(self.pipe.close)
        with open(self.alsa_conf, "w") as f:
            f.write(STALLING_ALSA_CONF % (PACED_PCM, self.pipe.path))

    def writing_waits(self):
        """A thread of the program waits to write into the full pipe ("pipe_write", or
        "anon_pipe_write" as newer kernels name it)."""
        for wchan in glob.glob("/proc/%d/task/*/wchan" % self.app.pid):
            try:
                with open(wchan) as f:
                    if f.read().strip().endswith("pipe_write"):
                        return True
            except OSError:
                pass
        return False

    def test_a_quit_while_the_output_stalls_ends_in_time_with_the_settings_saved(self):
        # The audio thread waits inside a write when SIGTERM comes. The quit ends within a
        # bound, without a signal, with status 0 and the settings file written, whether the
        # output takes sound again soon (within the time the thread is given to leave the
        # device), about when that time runs out, or never while the program runs.
        cases = (
            # with a window, seconds from SIGTERM to the output taking sound again (None: after the end)
            (True, None),
            (False, 1.0),
            (True, 3.0),
        )
        for display, resume_after in cases:
            with self.subTest(display=display, resume_after=resume_after):
                if os.path.exists(self.settings_path()):
                    os.remove(self.settings_path())
                self.pipe.resume()
                self.start(display)
                if display:
                    self.wait_window()
                self.assertTrue(self.audio_running(), "the audio device plays")
                received = self.pipe.received
                self.assertTrue(wait_until(lambda: self.pipe.received > received, 15), "the sound reaches the pipe")

                self.pipe.stall()
                self.assertTrue(wait_until(self.writing_waits, 20), "the output's writes wait on the full pipe")
                self.app.send_signal(signal.SIGTERM)
                if resume_after is not None:
                    timer = threading.Timer(resume_after, self.pipe.resume)
                    timer.start()
                    self.addCleanup(timer.cancel)
                try:
                    rc = self.app.wait(20)
                except subprocess.TimeoutExpired:
                    self.fail("the program did not end within 20 s of SIGTERM")
                self.expect_exit(rc)
                self.pipe.resume()  # after the end: nothing is left to take it

                values = self.read_settings()
                self.assertIn("filterState", values)
                self.assertEqual(values["audioSetup"].tag, "DEVICESETUP")
                self.assertEqual(values["shouldMuteInput"], "0")
                self.assertEqual("windowX" in values, display)


# A name typed on a German keyboard with a Compose key (right Control): letters on their keys,
# the euro sign on AltGr+E, ó ê ã with dead keys, æ with Compose, a, e; an acute before q, which
# the Compose table has no letter for, ends its sequence with the q and types nothing.
TYPED_KEYS = ["C", "a", "f", "eacute", "space", "G", "r", "udiaeresis", "ssharp", "e", "space", "EuroSign", "space",
              "Cyrillic_zhe", "space", "U4E2D", "space", "C", "a", "n", "c", "i", "dead_acute", "o", "n", "space",
              "dead_circumflex", "e", "space", "dead_tilde", "a", "space", "Multi_key", "a", "e", "space",
              "dead_acute", "q", "x"]
TYPED_NAME = "Caf\u00e9 Gr\u00fc\u00dfe \u20ac \u0436 \u4e2d Canci\u00f3n \u00ea \u00e3 \u00e6 x"


class NameFieldTest(ProgramCase):
    """The preset browser's name field, typed into with real X key events in the locales a
    desktop may give the program. The name is read from the preset file saved."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for tool in ("setxkbmap", "localedef", "xclip"):
            if shutil.which(tool) is None:
                raise RuntimeError("missing tool: " + tool + " (tools/deps.sh installs it)")
        env = dict(cls.base_env, DISPLAY=cls.display)
        subprocess.run(["setxkbmap", "-layout", "de", "-option", "compose:rctrl"], env=env, check=True, timeout=TOOL_SECONDS)
        subprocess.run([os.environ["MARLOCK_KEEP_KEYSYMS"], "eacute", "Cyrillic_zhe", "U4E2D", "dead_tilde"],
                       env=env, check=True, timeout=TOOL_SECONDS)
        # Locales whose character set is not UTF-8: German's Latin-1 under a name no system has
        # (so no UTF-8 locale of its language exists), and Chinese in GB18030.
        cls.locales = os.path.join(cls.work, "locales")
        os.makedirs(cls.locales)
        for source, charmap, name in (("de_DE", "ISO-8859-1", "xx_XX.ISO-8859-1"), ("zh_CN", "GB18030", "zh_CN.GB18030")):
            subprocess.run(["localedef", "-i", source, "-f", charmap, os.path.join(cls.locales, name)],
                           env={"PATH": "/usr/bin:/bin"}, check=True, capture_output=True, timeout=TOOL_SECONDS)

    def presets(self):
        """The presets saved (not the temporary file of a save under way)."""
        folder = os.path.join(self.home, ".config", "Kestrow Audio", "Marlock Amplifier", "Presets", "MY TONES")
        return sorted(n for n in os.listdir(folder) if n.endswith(".marlock")) if os.path.isdir(folder) else []

    def save_step(self):
        """Starts the program and opens the browser's Save step: the name field takes the keys."""
        shutil.rmtree(os.path.join(self.home, ".config", "Kestrow Audio"), ignore_errors=True)
        self.start()
        x, y, w, h = self.geometry(self.wait_window())
        # The editor fills the window below its title and notice bars, inside a 4-pixel frame.
        scale = (w - 8) / 1152.0
        left, top = x + 4, y + h - 4 - round(768 * scale)
        for design_x, design_y in ((1137, 171), (967, 655)):  # the PRESETS tab, the Save key
            self.click(left + round(design_x * scale), top + round(design_y * scale))
            time.sleep(0.5)

    def saved_name(self):
        wait_until(self.presets, 20)
        names = self.presets()
        self.stop()
        self.assertEqual(len(names), 1, names)
        return names[0]

    def test_names_typed_in_every_locale(self):
        for locale in ({}, {"LANG": "xx_XX.ISO-8859-1", "LOCPATH": self.locales},
                       {"LANG": "zh_CN.GB18030", "LOCPATH": self.locales}, {"LANG": "C.UTF-8"}):
            with self.subTest(locale=locale.get("LANG", "none")):
                self.program_env = locale
                self.save_step()
                self.x("xdotool", "key", "--delay", "40", *TYPED_KEYS, "Return")
                self.assertEqual(self.saved_name(), TYPED_NAME + ".marlock")

    def test_a_name_of_any_script_pasted(self):
        # Text typed through an input method (Chinese, Japanese) comes in through the clipboard.
        text = "\u4e2d\u6587\u306e\u540d\u524d"
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=dict(self.env(), LC_ALL="C.UTF-8"))
        self.addCleanup(clipboard.wait)
        self.addCleanup(clipboard.kill)
        clipboard.stdin.write(text.encode("utf-8"))
        clipboard.stdin.close()
        self.save_step()
        self.keys("ctrl+a", "ctrl+v", "Return")
        self.assertEqual(self.saved_name(), text + ".marlock")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PROGRAM, SHOTS, PACED_PCM = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
