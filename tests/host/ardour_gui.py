"""The built plug-in in Ardour's own window, as a user meets it: Ardour 7
(the GUI, "None (Dummy)" backend) on an X server of the test's own (Xvfb,
1920x1080) with the openbox window manager, a session with a stereo track
of noise and two instances of the plug-in, driven by real X input (xdotool)
and judged by what the X server shows (window titles, geometry, pixels).

    ardour_gui.py FORMAT PLUGIN ARDOUR_LUA SCRIPT [SCANNER] [--shots FOLDER]

FORMAT is vst2, vst3 or lv2; PLUGIN the built .so (VST2) or bundle (VST3,
LV2); SCRIPT ardour_session.lua, which saves the session; SCANNER Ardour's
ardour-vst-scanner or ardour-vst3-scanner, whose cache tells Ardour of a
VST. --shots keeps the pictures of the editor (settings floating, at 150 %
and back at 100 %) in FOLDER.

Checked, in this order: opening and closing the editor leaves the session
unmodified (no "*" in Ardour's title); a click into the target field, "-20"
and Return reach the plug-in (read back from the session saved with Ctrl+S)
and the keyboard goes back to Ardour; space rolls and stops the transport;
the settings float, the interface size goes to 150 % and back, and the
editor and Ardour's window come back to their size exactly; the floating
settings go with the editor and come back with it, where they were; the
second instance goes while its window is open and the first one's editor
keeps painting while the transport rolls; Ctrl+Q with the editor and the
floating settings open ends Ardour without an X error.

Every step waits for what it does to show, and repeats an input that got
lost (a click before a window was ready takes no effect) until it does. A
step that never shows fails the test with a picture of the screen and the
backtraces of all Ardour's threads, then Ardour is killed. Exit code 77
when Ardour or an X tool is missing."""
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from ardour_state import dorvik_processors, settings_of

SKIP = 77
SESSION = "gui-session"
RATE = 48000
SECONDS = 40
TOOLS = ("Xvfb", "openbox", "xdotool", "gdb", "ardour")


class StepFailed(Exception):
    pass


# ------------------------------------------------------------ the X server

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IS_VIEWABLE = 2


class Screen:
    """What the X server shows, read through Xlib (windows come and go under
    the test: a request for one that is gone answers nothing instead of
    ending the test)."""

    def __init__(self, name):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the display {name}")
        self.root = x.XDefaultRootWindow(self.display)
        self._ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self._ignore_errors)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def atom(self, name):
        return self.x.XInternAtom(self.display, name.encode(), False)

    def grab(self, x, y, width, height):
        """Pixels of the screen as rows of (r, g, b), or None off screen."""
        image = self.x.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        try:
            stride, bpp = image.contents.bytes_per_line, image.contents.bits_per_pixel
            if bpp != 32:
                raise RuntimeError(f"{bpp} bits per pixel")
            data = ctypes.string_at(image.contents.data, stride * height)
        finally:
            self.x.XDestroyImage(image)
        return [data[row * stride:row * stride + 4 * width] for row in range(height)]

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        found, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(found), ctypes.byref(count)):
            return []
        result = [found[i] for i in range(count.value)]
        if found:
            self.x.XFree(found)
        return result

    def parent(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        found, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(found), ctypes.byref(count)):
            return 0
        if found:
            self.x.XFree(found)
        return parent.value if parent.value != root.value else 0

    def describe(self, window):
        """A window and its parents up to the screen, for a failure's
        message: which window holds what."""
        chain = []
        while window and len(chain) < 20:
            chain.append(f"{hex(window)} {self.name(window)!r}" + (" pid" if self.has_property(window, "_NET_WM_PID") else ""))
            window = self.parent(window)
        return " < ".join(chain) or "none"

    def descendants(self, window):
        for child in self.children(window):
            yield child
            yield from self.descendants(child)

    def has_property(self, window, name):
        return self.property(window, name) is not None

    def property(self, window, name, kind=0):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self.x.XGetWindowProperty(self.display, window, self.atom(name), 0, 4096, False, kind,
                                           ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count),
                                           ctypes.byref(after), ctypes.byref(data))
        if status != 0 or actual.value == 0:
            return None
        size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}[fmt.value]
        value = ctypes.string_at(data, count.value * size)
        self.x.XFree(data)
        return value

    def name(self, window):
        value = self.property(window, "_NET_WM_NAME") or self.property(window, "WM_NAME") or b""
        return value.decode("utf-8", "replace")

    def geometry(self, window):
        """(x, y, width, height) on the screen, None when unmapped or gone."""
        attributes = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        if attributes.map_state != IS_VIEWABLE:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                            ctypes.byref(child)):
            return None
        return x.value, y.value, attributes.width, attributes.height

    def managed_windows(self):
        """The top-level windows the window manager shows, by name."""
        for window in self.descendants(self.root):
            if self.has_property(window, "WM_STATE") and self.geometry(window):
                yield window, self.name(window)

    def focus(self):
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def ask_to_close(self, window):
        """What the close button of the window's frame does."""
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.display, window, False, 0, ctypes.byref(event))
        self.x.XSync(self.display, False)

    def save_png(self, path, area=None):
        x, y, width, height = area or (0, 0, 1920, 1080)
        rows = self.grab(x, y, width, height)
        if rows is None:
            return
        raw = b"".join(b"\0" + bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i]))
                       for row in rows)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                       + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# -------------------------------------------------------- the session files

def saved_settings(session_folder, fmt):
    """The settings of every instance in the saved session, in the order of
    the track's processors."""
    return [settings_of(session_folder, processor, fmt) for processor in dorvik_processors(session_folder, SESSION)]


def write_noise(path, seconds, seed):
    """Raw float samples of a noise that keeps the meter moving."""
    state, samples = seed, []
    for _ in range(RATE * seconds):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        samples.append(0.2 * (state / 0x7FFFFFFF - 0.5))
    with open(path, "wb") as file:
        file.write(struct.pack(f"<{len(samples)}f", *samples))


# The Audio/MIDI setup Ardour starts without asking: the Dummy backend at
# 48 kHz with silent inputs (the region plays the signal).
ARDOUR_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="check-announcements" value="0"/>
    <Option name="only-copy-imported-files" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="None"
               lru="%d">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""


# ------------------------------------------------------------------ the run

class ArdourGui:
    """One Ardour on one X server, and the steps a user takes in it."""

    def __init__(self, fmt, plugin, ardour_lua, script, scanner, shots, scratch):
        self.fmt, self.plugin, self.ardour_lua, self.script, self.scanner = fmt, plugin, ardour_lua, script, scanner
        self.shots, self.scratch = shots, scratch
        self.processes = []
        self.ardour = None
        self.screen = None
        self.session_folder = os.path.join(scratch, "session")
        self.log_path = os.path.join(scratch, "ardour.log")
        self.failed_steps = []

    # ------------------------------------------------------------- set-up

    def environment(self):
        home = os.path.join(self.scratch, "home")
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "ARDOUR", "LV2_", "VST", "LXVST", "DISPLAY", "WAYLAND"))}
        env.update(HOME=home, LXVST_PATH=os.path.join(self.scratch, "plugins", "vst"),
                   VST3_PATH=os.path.join(self.scratch, "plugins", "vst3"),
                   LV2_PATH=os.path.join(self.scratch, "plugins", "lv2"))
        return env

    def prepare_session(self):
        env = self.environment()
        for folder in ("vst", "vst3", "lv2"):
            os.makedirs(os.path.join(self.scratch, "plugins", folder))
        config = os.path.join(env["HOME"], ".config", "ardour7")
        os.makedirs(config)
        with open(os.path.join(config, "config"), "w", encoding="utf-8") as file:
            file.write(ARDOUR_CONFIG % int(time.time()))
        # Ardour's first start asks the new user's questions unless it has
        # been here before.
        open(os.path.join(config, ".a7"), "w").close()

        # A private copy, dated a minute back: Ardour's scanner takes a
        # plug-in not older than its cache entry for a changed one.
        kind = {"vst2": "vst", "vst3": "vst3", "lv2": "lv2"}[self.fmt]
        installed = os.path.join(self.scratch, "plugins", kind, os.path.basename(self.plugin.rstrip("/")))
        if os.path.isdir(self.plugin):
            shutil.copytree(self.plugin, installed)
        else:
            shutil.copy(self.plugin, installed)
        dated = time.time() - 60
        for folder, _, files in os.walk(installed):
            for name in files:
                os.utime(os.path.join(folder, name), (dated, dated))
        os.utime(installed, (dated, dated))
        if self.fmt != "lv2":
            scan = subprocess.run([self.scanner, "-f", installed], env=dict(env, LD_LIBRARY_PATH=os.path.dirname(self.scanner)),
                                  capture_output=True, text=True, errors="replace", timeout=120)
            if scan.returncode != 0:
                raise StepFailed(f"{os.path.basename(self.scanner)} ended with {scan.returncode}:\n{scan.stdout}{scan.stderr}")

        raw = [os.path.join(self.scratch, f"signal-{channel}.f32") for channel in (0, 1)]
        for seed, path in enumerate(raw):
            write_noise(path, SECONDS, 12345 + seed)
        made = subprocess.run([self.ardour_lua, self.script, "--", "gui", self.session_folder, SESSION, self.fmt, *raw],
                              env=env, capture_output=True, stdin=subprocess.DEVNULL, text=True, errors="replace",
                              timeout=180)
        if made.returncode != 0 or "\nDONE" not in "\n" + made.stdout:
            raise StepFailed(f"ardour7-lua could not save the session ({made.returncode}):\n{made.stdout}{made.stderr}")

    def start_display(self):
        # From :100 on, as tests/support/run-on-own-display.sh does: a server
        # on :0, where the framework goes when DISPLAY is unset, would be
        # found by the headless tests that run beside this one, and their X
        # connection would break when it ends. A number another server holds
        # ends this one at once, and the next is tried.
        for candidate in range(100, 400):
            read, write = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", f":{candidate}", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp"],
                                    pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            number = b""
            with os.fdopen(read, "rb") as pipe:
                while not number.endswith(b"\n"):
                    byte = pipe.read(1)
                    if not byte:
                        break
                    number += byte
            if number.endswith(b"\n"):
                self.processes.append(xvfb)
                break
            xvfb.wait()
        else:
            raise StepFailed("Xvfb did not start on any display from :100 to :399")
        self.display = ":" + number.decode().strip()
        print(f"display {self.display}", flush=True)
        self.screen = Screen(self.display)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(self.environment(), DISPLAY=self.display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(wm)
        self.wait("the window manager runs", lambda: self.screen.has_property(self.screen.root, "_NET_SUPPORTING_WM_CHECK"), 30)

    def start_ardour(self):
        env = dict(self.environment(), DISPLAY=self.display)
        self.log = open(self.log_path, "w")
        self.ardour = subprocess.Popen(["ardour", "-n", "-a", os.path.join(self.session_folder, SESSION + ".ardour")],
                                       env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        self.main = self.wait("Ardour's window shows the session", lambda: self.window(SESSION), 180)
        print(f"Ardour's window: {self.screen.name(self.main)!r} at {self.screen.geometry(self.main)}", flush=True)

    def stop(self):
        if self.ardour and self.ardour.poll() is None:
            os.killpg(self.ardour.pid, signal.SIGKILL)
            self.ardour.wait()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.screen:
            self.screen = None

    # --------------------------------------------------------- waiting

    def wait(self, what, condition, timeout=30, retry=None, every=2.0):
        """condition's first true value. retry, the input that should bring
        it, is given at once and again every `every` seconds until it comes
        (a click before a window was ready, a key before it took the focus,
        are lost). A condition that never comes fails the run."""
        deadline = time.monotonic() + timeout
        next_retry = time.monotonic() + every
        if retry:
            retry()
        while True:
            if self.ardour and self.ardour.poll() is not None and not what.startswith("Ardour ends"):
                raise StepFailed(f"{what}: Ardour ended ({self.ardour.returncode})")
            value = condition()
            if value:
                return value
            now = time.monotonic()
            if now > deadline:
                raise StepFailed(f"{what}: not within {timeout} s")
            if retry and now > next_retry:
                print(f"  ({what}: again)", flush=True)
                retry()
                next_retry = now + every
            time.sleep(0.05)

    def evidence(self, name):
        """A picture of the screen and the backtraces of Ardour's threads."""
        picture = os.path.join(self.scratch, f"{name}.png")
        try:
            self.screen.save_png(picture)
            print(f"  screen: {picture}", flush=True)
        except Exception as error:  # the picture helps, its absence must not hide the failure
            print(f"  no picture of the screen: {error}", flush=True)
        if self.ardour and self.ardour.poll() is None:
            backtrace = subprocess.run(["gdb", "-p", str(self.ardour.pid), "-batch", "-ex", "thread apply all bt"],
                                       capture_output=True, text=True, errors="replace", timeout=120)
            path = os.path.join(self.scratch, f"{name}-backtrace.txt")
            with open(path, "w") as file:
                file.write(backtrace.stdout + backtrace.stderr)
            print(f"  Ardour's threads: {path}", flush=True)
            # The threads and where each waits; the whole of it is in the file.
            frames = 0
            for line in backtrace.stdout.splitlines():
                if line.startswith("Thread "):
                    print("    " + line[:160])
                    frames = 0
                elif line.startswith("#") and frames < 4:
                    print("      " + line[:160])
                    frames += 1

    # -------------------------------------------------------- X input

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=dict(os.environ, DISPLAY=self.display), check=True,
                       timeout=30)

    def click(self, x, y, count=1):
        self.xdotool("mousemove", "--sync", x, y, "click", "--repeat", count, "--delay", 80, 1)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type(self, text):
        """Typed key by key ("xdotool type" takes "-20" for an option)."""
        self.key(*({"-": "minus", ".": "period"}.get(character, character) for character in text))

    def window(self, name_part, exclude=()):
        for window, name in self.screen.managed_windows():
            if name_part in name and window not in exclude:
                return window
        return None

    def windows(self, name_part):
        return [window for window, name in self.screen.managed_windows() if name_part in name]

    def fail_step(self, message):
        """A check that failed while the rest can still run."""
        self.failed_steps.append(message)
        print(f"FAIL  {message}", flush=True)
        self.evidence(f"check{len(self.failed_steps)}")

    def title(self):
        return self.screen.name(self.main)

    def snapshot(self, area):
        return self.screen.grab(*area)

    def focus_ardour(self):
        """The keyboard to Ardour's main window, as a click on its title would."""
        self.xdotool("windowactivate", "--sync", self.main)


# Where things are, measured on Ardour 7.3 and the editor's default window
# at 100 % from a fresh home: in Ardour's main window (the mixer strip's
# processors are found by their colour in a column), in the editor, and in
# the floating settings scrolled to their end.
MAIN_SPOTS = {"strip column": 362, "play": (157, 43), "stop": (182, 43)}
EDITOR_SPOTS = {"target": (814, 43), "settings": (11, 64), "detach": (18, 64), "panel header": (218, 64)}
FLOATING_SPOTS = {"scroll": (19, 610), "interface size": (233, 643)}
# Where the test puts the windows: the mixer strip stays uncovered, the
# editor fits the screen at 150 %, the floating settings beside it at 100 %.
MAIN_AT, EDITOR_AT, SECOND_AT, FLOATING_AT = (0, 0), (440, 40), (900, 560), (1530, 300)
# How far a window's size may be from the one it should have, in pixels.
SIZE_SLACK = 12


def differs(first, second):
    return first is not None and second is not None and first != second


class Checks:
    """The user's steps, each waiting for what it does to show."""

    def __init__(self, run):
        self.run = run
        self.screen = run.screen

    # ------------------------------------------------------ the windows

    def editor_of(self, plugin_window):
        """The plug-in's own X window inside Ardour's: the framework marks
        its windows with the process id, which GTK gives top-level windows
        only."""
        best = None
        for window in self.screen.descendants(plugin_window):
            geometry = self.screen.geometry(window)
            if geometry and self.screen.has_property(window, "_NET_WM_PID"):
                if best is None or geometry[2] * geometry[3] > best[1][2] * best[1][3]:
                    best = (window, geometry)
        return best

    def painted(self, area):
        """The area shows more than one colour (the editor drew itself)."""
        rows = self.screen.grab(*area)
        return rows is not None and len(set(rows[len(rows) // 2][i:i + 4] for i in range(0, len(rows[0]), 4))) > 3

    def plugin_windows(self):
        return set(self.run.windows("Dorvik 2")) - set(self.run.windows("Settings and Presets"))

    def open_editor(self, spot, what):
        before = self.plugin_windows()

        def opened():
            new = self.plugin_windows() - before
            if len(new) != 1:
                return None
            window = new.pop()
            editor = self.editor_of(window)
            return (window, editor[0]) if editor and self.painted(editor[1]) else None

        window, editor = self.run.wait(f"{what}: the editor opens on a double-click", opened, 60,
                                       retry=lambda: self.run.click(*spot, count=2), every=5)
        return window, editor

    def close_editor(self, window, what):
        self.run.wait(f"{what}: Ardour's window closes", lambda: self.screen.geometry(window) is None, 30,
                      retry=lambda: self.screen.ask_to_close(window), every=5)

    def title_is_clean(self, when):
        title = self.run.title()
        if "*" in title:
            self.run.fail_step(f"{when}: Ardour's title reads {title!r}: the session counts as modified")
            return False
        return True

    # ------------------------------------------------------ the mixer

    def show_mixer(self):
        """Ardour's mixer, and where the two instances sit in its strip."""
        self.run.xdotool("windowmove", "--sync", self.run.main, *MAIN_AT)
        self.run.focus_ardour()
        self.processors = self.run.wait("the mixer shows the two instances",
                                        lambda: len(self.find_processors() or ()) == 2 and self.find_processors(), 60,
                                        retry=lambda: (self.run.focus_ardour(), self.run.key("alt+m")), every=5)

    def find_processors(self):
        """The plug-in entries in the strip's processor box: runs of their
        dark red in a column of the main window."""
        x, y, _, height = self.screen.geometry(self.run.main)
        column = x + MAIN_SPOTS["strip column"]
        rows = self.screen.grab(column, y, 1, min(height, 450))
        if rows is None:
            return None
        found, start = [], None
        for i, row in enumerate(rows + [b"\0\0\0\0"]):
            blue, green, red = row[0], row[1], row[2]
            inside = 80 < red < 170 and red > green + 35 and red > blue + 35
            if inside and start is None:
                start = i
            elif not inside and start is not None:
                if 10 <= i - start <= 30:
                    found.append((column, y + (start + i) // 2))
                start = None
        return found

    def place(self, window, at):
        """The window's frame to `at` (openbox's frame puts the window 1
        pixel right and 20 down), repeated until the window manager did it:
        a window just mapped may not be managed yet. Without xdotool's
        --sync: it waits for the window to leave where it stood, for good
        when the move is lost on its way to a window being managed."""
        def there():
            where = self.screen.geometry(window)
            return where and abs(where[0] - at[0] - 1) <= 2 and abs(where[1] - at[1] - 20) <= 2

        self.run.wait(f"the window moves to {at}", there, 20,
                      retry=lambda: self.run.xdotool("windowmove", window, *at), every=2)

    def settled_size(self, window, what):
        """The window's size once it stopped changing (a host and the editor
        may pass sizes back and forth before they agree)."""
        seen = []

        def steady():
            seen.append(self.screen.geometry(window))
            return len(seen) >= 5 and seen[-1] and len(set(seen[-5:])) == 1 and seen[-1][2:]

        return self.run.wait(f"{what} keeps its size", steady, 20)

    # ---------------------------------------------------- the transport

    def green_in(self, spot):
        x, y, _, _ = self.screen.geometry(self.run.main)
        rows = self.screen.grab(x + spot[0] - 11, y + spot[1] - 11, 22, 22) or []
        return sum(1 for row in rows for i in range(0, len(row), 4)
                   if row[i + 1] > row[i + 2] + 40 and row[i + 1] > row[i] + 40)

    def rolling(self):
        """Ardour lights its play button green while the transport rolls, its
        stop button while it stands; None while neither shows."""
        play, stop = self.green_in(MAIN_SPOTS["play"]), self.green_in(MAIN_SPOTS["stop"])
        if play > 50 and stop < 10:
            return True
        if stop > 50 and play < 10:
            return False
        return None

    def roll_and_stop(self, when, keys_to=None):
        if keys_to:
            self.run.xdotool("windowactivate", "--sync", keys_to)
        self.run.wait(f"{when}: space rolls the transport", lambda: self.rolling() is True, 20,
                      retry=lambda: self.run.key("space"), every=5)
        self.run.wait(f"{when}: space stops the transport", lambda: self.rolling() is False, 20,
                      retry=lambda: self.run.key("space"), every=5)

    # ------------------------------------------------------ the checks

    def open_and_close(self, times):
        for time_ in range(times):
            window, _ = self.open_editor(self.processors[0], f"opening {time_ + 1} of {times}")
            self.close_editor(window, f"closing {time_ + 1} of {times}")
            if not self.title_is_clean(f"after opening and closing the editor {time_ + 1} times"):
                return
        print(f"ok    opened and closed the editor {times} times, the session unmodified", flush=True)

    def spot(self, editor, name):
        x, y, _, _ = self.screen.geometry(editor)
        return x + EDITOR_SPOTS[name][0], y + EDITOR_SPOTS[name][1]

    def type_target(self, window, editor):
        """A click into the target field takes the keyboard for the editor;
        Return gives it back to Ardour."""
        field = self.spot(editor, "target")
        inside = set(self.screen.descendants(editor)) | {editor}
        ardour = (set(self.screen.descendants(window)) | {window} | set(self.screen.descendants(self.run.main))
                  | {self.run.main}) - inside
        self.run.wait("a click into the target field takes the keyboard", lambda: self.screen.focus() in inside, 20,
                      retry=lambda: self.run.click(*field), every=3)
        typed_into = self.screen.describe(self.screen.focus())
        self.run.type("-20")
        self.run.key("Return")
        try:
            self.run.wait("Return gives the keyboard back to Ardour", lambda: self.screen.focus() in ardour, 20)
        except StepFailed as failure:
            raise StepFailed(f"{failure}; typed into {typed_into}; the X focus now: {self.screen.describe(self.screen.focus())}; "
                             f"the editor: {self.screen.describe(editor)}")
        targets = []

        def saved():
            settings = saved_settings(self.run.session_folder, self.run.fmt)
            targets[:] = [entry.get("integratedTarget") for entry in settings]
            return "*" not in self.run.title() and targets and float(targets[0]) == -20.0

        try:
            self.run.wait("the typed target is saved with Ctrl+S", saved, 30, retry=lambda: self.run.key("ctrl+s"),
                          every=5)
        except StepFailed:
            raise StepFailed(f"the saved session holds the targets {targets}, not -20 in the first instance; "
                             f"Ardour's title {self.run.title()!r}")
        print("ok    -20 typed into the target reached the plug-in, the keyboard went back to Ardour", flush=True)

    def meter_area(self, editor):
        """The editor's meters and graph, at 100 % clear of the floating
        settings."""
        return self.screen.geometry(editor)

    def bright(self, editor, spot):
        x, y, _, _ = self.screen.geometry(editor)
        rows = self.screen.grab(x + spot[0], y + spot[1], 1, 1)
        return rows is not None and sum(rows[0][:3]) > 450

    def shoot(self, name, *windows):
        """A picture of the windows for a person to look at."""
        if not self.run.shots:
            return
        self.run.xdotool("mousemove", 1910, 1075)
        areas = [self.screen.geometry(window) for window in windows]
        areas = [area for area in areas if area]
        left, top = max(0, min(a[0] for a in areas) - 2), max(0, min(a[1] for a in areas) - 22)
        right = min(1920, max(a[0] + a[2] for a in areas) + 2)
        bottom = min(1080, max(a[1] + a[3] for a in areas) + 2)
        area = (left, top, right - left, bottom - top)
        # The windows have drawn themselves when the picture stops changing.
        seen = []

        def settled():
            seen.append(self.screen.grab(*area))
            return len(seen) >= 4 and seen[-1] == seen[-2] == seen[-3] == seen[-4]

        try:
            self.run.wait(f"the windows settle for the picture {name}", settled, 15)
        except StepFailed:
            print(f"      (the picture {name} taken while the windows still change)", flush=True)
        path = os.path.join(self.run.shots, f"{self.run.fmt}-{name}.png")
        self.screen.save_png(path, area)
        print(f"      picture: {path}", flush=True)

    def floating_geometry(self, floating):
        """Where the floating settings window stands; a failed step when it
        is gone (its title may now be another window's)."""
        where = self.screen.geometry(floating)
        if where is None:
            others = [(hex(window), self.screen.geometry(window)) for window in self.run.windows("Settings and Presets")]
            raise StepFailed(f"the floating settings window {hex(floating)} is gone; windows of that title now: {others}")
        return where

    def set_interface_size(self, floating, percent, reached):
        x, y, _, _ = self.floating_geometry(floating)
        field = (x + FLOATING_SPOTS["interface size"][0], y + FLOATING_SPOTS["interface size"][1])

        def enter():
            self.run.click(*field)
            self.run.type(str(percent))
            self.run.key("Return")

        return self.run.wait(f"the interface size {percent} % reaches the editor and Ardour's window", reached, 30,
                             retry=enter, every=6)

    def float_and_resize(self, window, editor):
        """The settings float; the interface size goes to 150 % and back, and
        the editor and Ardour's window come back to their sizes."""
        self.run.wait("the settings panel opens", lambda: self.bright(editor, EDITOR_SPOTS["panel header"]), 20,
                      retry=lambda: self.run.click(*self.spot(editor, "settings")), every=4)
        floating = self.run.wait("the settings float in a window of their own",
                                 lambda: self.run.window("Settings and Presets"), 20,
                                 retry=lambda: self.run.click(*self.spot(editor, "detach")), every=4)
        # Moved off the editor, the floating window must leave no trace of
        # itself there: the editor draws what it had covered.
        self.run.xdotool("mousemove", 1910, 1075)
        covered = self.screen.geometry(floating)
        before = self.screen.grab(*covered)
        self.place(floating, FLOATING_AT)
        self.floating_place = self.screen.geometry(floating)
        try:
            self.run.wait("the editor draws where the floating settings were",
                          lambda: differs(self.screen.grab(*covered), before), 10)
        except StepFailed as failure:
            self.run.fail_step(str(failure))
        self.shoot("floating", window, floating)
        x, y, _, _ = self.floating_geometry(floating)
        self.run.xdotool("mousemove", "--sync", x + FLOATING_SPOTS["scroll"][0], y + FLOATING_SPOTS["scroll"][1],
                         "click", "--repeat", 30, "--delay", 30, 5)

        plugin_size = self.settled_size(window, "Ardour's window")
        editor_size = self.settled_size(editor, "the editor")
        larger = (round(editor_size[0] * 1.5), round(editor_size[1] * 1.5))

        # Under load Ardour's VST2 window now and then lays its toolbar out
        # a few pixels taller and gives the editor a few pixels more than it
        # asked for (862 x 421 for 862 x 415), which the editor shows. A
        # window that does not follow the interface size is off by hundreds.
        def near(size, expected):
            return size is not None and all(abs(a - b) <= SIZE_SLACK for a, b in zip(size, expected))

        def grown():
            now = self.screen.geometry(editor)
            return now and near(now[2:], larger) and self.screen.geometry(window)[2] >= now[2]

        try:
            self.set_interface_size(floating, 150, grown)
        except StepFailed:
            raise StepFailed(f"at 150 % the editor is {self.screen.geometry(editor)[2:]} (expected {larger}), "
                             f"Ardour's window {self.screen.geometry(window)[2:]}")
        self.shoot("150-percent", window, floating)

        def shrunk():
            return near(self.screen.geometry(editor)[2:], editor_size) and near(self.screen.geometry(window)[2:], plugin_size)

        try:
            self.set_interface_size(floating, 100, shrunk)
        except StepFailed:
            raise StepFailed(f"back at 100 % the editor is {self.screen.geometry(editor)[2:]} (it was {editor_size}), "
                             f"Ardour's window {self.screen.geometry(window)[2:]} (it was {plugin_size})")
        self.shoot("back-to-100-percent", window, floating)
        print(f"ok    the settings float; at 150 % the editor was {larger}, back at 100 % it and Ardour's window "
              f"have their sizes again ({editor_size}, {plugin_size}; now {self.screen.geometry(editor)[2:]}, "
              f"{self.screen.geometry(window)[2:]})", flush=True)
        return floating

    def floating_follows_editor(self, window, floating):
        """Closed with the editor, the floating settings go; they come back,
        where they were, when it opens again."""
        where = self.screen.geometry(floating)
        # Where the user put them: nothing since (the interface size, the
        # scrolling) may move them.
        if where is None or where[:2] != self.floating_place[:2]:
            self.run.fail_step(f"the floating settings stand at {where}, not where they were put, "
                               f"{self.floating_place}")
        self.close_editor(window, "with the settings floating")
        self.run.wait("the floating settings go with the editor", lambda: not self.run.window("Settings and Presets"),
                      20)
        window, editor = self.open_editor(self.processors[0], "again, with the settings floating before")
        back = self.run.wait("the floating settings come back with the editor",
                             lambda: self.run.window("Settings and Presets"), 20)
        try:
            self.run.wait("the floating settings come back where they were",
                          lambda: self.screen.geometry(back) == where, 10)
        except StepFailed:
            self.run.fail_step(f"the floating settings came back at {self.screen.geometry(back)}, not at {where}")
            return window, editor
        print(f"ok    the floating settings went with the editor and came back at {where[:2]}", flush=True)
        return window, editor

    def remove_second(self, window, editor):
        """The second instance deleted in the mixer strip while its window is
        open; the first one's editor must go on painting its meter while the
        transport rolls."""
        second, _ = self.open_editor(self.processors[1], "the second instance")
        self.place(second, SECOND_AT)
        spot = self.processors[1]

        def delete():
            if self.screen.geometry(second) is not None:
                self.run.click(*spot)
                self.run.key("Delete")

        self.run.wait("the second instance goes with its window open", lambda: self.screen.geometry(second) is None
                      and len(self.find_processors() or ()) == 1, 30, retry=delete, every=5)
        print("ok    the second instance removed with its window open", flush=True)

        # The keys go to Ardour through its plug-in window, which stays above
        # the main window so that the editor can be seen.
        self.run.xdotool("windowactivate", "--sync", window)
        self.run.wait("space rolls the transport after the removal", lambda: self.rolling() is True, 20,
                      retry=lambda: self.run.key("space"), every=5)
        area = self.meter_area(editor)
        seen = [self.screen.grab(*area)]

        def repainted():
            rows = self.screen.grab(*area)
            if differs(rows, seen[-1]):
                seen.append(rows)
            return len(seen) >= 4

        try:
            self.run.wait("the first instance's editor repaints while the transport rolls", repainted, 20)
            print(f"ok    the first instance's editor went on painting after the second instance went", flush=True)
        except StepFailed as failure:
            self.run.fail_step(f"{failure} (its meter changed {len(seen) - 1} times)")
        self.run.wait("space stops the transport", lambda: self.rolling() is False, 20,
                      retry=lambda: self.run.key("space"), every=5)

    def quit(self, window):
        """Ctrl+Q with the editor and the floating settings open ends Ardour,
        and no X error reached it."""
        self.run.xdotool("windowactivate", "--sync", window)
        self.run.wait("Ctrl+S saves before quitting", lambda: "*" not in self.run.title(), 30,
                      retry=lambda: self.run.key("ctrl+s"), every=5)
        self.run.wait("Ardour ends on Ctrl+Q", lambda: self.run.ardour.poll() is not None, 90,
                      retry=lambda: self.run.key("ctrl+q"), every=15)
        self.run.log.flush()
        with open(self.run.log_path, errors="replace") as file:
            output = file.read()
        errors = [line for line in output.splitlines()
                  if re.search(r"BadWindow|BadDrawable|BadMatch|BadAccess|X Window System error|X_[A-Za-z]+", line)]
        if errors:
            self.run.fail_step("X errors in Ardour's output: " + " | ".join(errors[:5]))
        elif self.run.ardour.returncode != 0:
            self.run.fail_step(f"Ardour ended with status {self.run.ardour.returncode} on Ctrl+Q")
        else:
            print("ok    Ctrl+Q with the editor and the floating settings open ended Ardour, no X error", flush=True)

def run_checks(run):
    checks = Checks(run)
    checks.show_mixer()
    checks.open_and_close(15 if run.fmt == "vst3" else 5)
    window, editor = checks.open_editor(checks.processors[0], "the first instance")
    checks.place(window, EDITOR_AT)
    checks.title_is_clean("with the editor open")
    checks.type_target(window, editor)
    checks.roll_and_stop("after typing into the editor")
    print("ok    space rolled and stopped the transport after typing into the editor", flush=True)
    floating = checks.float_and_resize(window, editor)
    window, editor = checks.floating_follows_editor(window, floating)
    checks.remove_second(window, editor)
    checks.quit(window)


def explore_screens(run):
    """Pictures of each stage for whoever adapts the test to another Ardour."""
    run.screen.save_png(os.path.join(run.scratch, "explore-start.png"))
    run.focus_ardour()
    run.key("alt+m")
    time.sleep(3)
    run.screen.save_png(os.path.join(run.scratch, "explore-mixer.png"))
    for window, name in run.screen.managed_windows():
        print(hex(window), repr(name), run.screen.geometry(window))
    input_file = os.environ.get("EXPLORE_STEPS")
    while input_file and os.path.exists(input_file):
        time.sleep(1)


def main():
    arguments = sys.argv[1:]
    shots = None
    if "--shots" in arguments:
        at = arguments.index("--shots")
        shots = os.path.abspath(arguments[at + 1])
        del arguments[at:at + 2]
    explore = "--explore" in arguments
    arguments = [a for a in arguments if a != "--explore"]
    fmt, plugin, ardour_lua, script = arguments[:4]
    scanner = arguments[4] if len(arguments) > 4 else None
    assert fmt in ("vst2", "vst3", "lv2"), fmt
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not os.path.isfile(ardour_lua):
        missing.append("ardour7-lua")
    if fmt != "lv2" and not (scanner and os.path.isfile(scanner)):
        missing.append("Ardour's plug-in scanner")
    if missing:
        print(f"SKIP: no {', '.join(missing)}")
        return SKIP
    if shots:
        os.makedirs(shots, exist_ok=True)

    scratch = tempfile.mkdtemp(prefix=f"dorvik-ardourgui-{fmt}-")
    run = ArdourGui(fmt, plugin, ardour_lua, script, scanner, shots, scratch)
    failed = None
    try:
        run.prepare_session()
        run.start_display()
        run.start_ardour()
        if explore:
            explore_screens(run)
        else:
            run_checks(run)
    except Exception as failure:  # a fault of the script too fails with the evidence
        failed = str(failure) if isinstance(failure, StepFailed) else f"{type(failure).__name__}: {failure}"
        print(f"FAIL  {failed}", flush=True)
        if run.screen:
            run.evidence("failure")
    finally:
        run.stop()
        if failed or run.failed_steps:
            kept = scratch + ".failed"
            shutil.rmtree(kept, ignore_errors=True)
            shutil.move(scratch, kept)
            print(f"kept for a look: {kept} (Ardour's output in ardour.log)")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    everything = run.failed_steps + ([failed] if failed else [])
    print(f"Ardour's window, {fmt}: " + (f"{len(everything)} checks failed" if everything else "all checks passed"))
    return 1 if everything else 0


if __name__ == "__main__":
    sys.exit(main())
