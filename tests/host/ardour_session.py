"""The built plug-in in Ardour, run headless by ardour7-lua with the Dummy
backend: a 48 kHz session with a stereo track and a test signal, the plug-in
inserted, gain, power and target set through Ardour's automation controls,
the track rendered through the plug-in; then the session saved, reloaded in a
fresh process and rendered again.

    ardour_session.py FORMAT PLUGIN ARDOUR_LUA SCRIPT [SCANNER]

FORMAT is vst2, vst3 or lv2; PLUGIN the built .so (VST2) or bundle (VST3,
LV2); SCANNER Ardour's ardour-vst-scanner or ardour-vst3-scanner, which
headless Ardour needs to find a VST at all.

Checked: unity gain and the power off give back the input bit for bit,
+6 dB is +6 dB within 0.01 dB on every sample, before and after the reload;
the parameters Ardour reads after inserting, setting and reloading; the
plug-in's settings after the reload are those it saved; the LV2's readings
(its output control ports) after the reload against libebur128's of the
rendered file."""
import ctypes
import ctypes.util
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from ardour_state import dorvik_processors, settings_of

fmt, plugin, ardour_lua, script = sys.argv[1:5]
scanner = sys.argv[5] if len(sys.argv) > 5 else None
assert fmt in ("vst2", "vst3", "lv2"), fmt

RATE = 48000
LENGTH = RATE * 3 // 2
SESSION = "dorvik"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL  " + message, flush=True)


# ------------------------------------------------------------------ the signal

def test_signal():
    """Two different channels (a swap shows), tones with a little noise from a
    fixed generator, a stretch of exact zeros, and peaks far from clipping at
    +6 dB."""
    state = 12345

    def noise():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return state / 0x7FFFFFFF - 0.5

    left, right = [], []
    for i in range(LENGTH):
        silent = RATE // 2 <= i < RATE // 2 + 4800
        left.append(0.0 if silent else 0.25 * math.sin(2 * math.pi * 997 * i / RATE) + 0.01 * noise())
        right.append(0.0 if silent else 0.2 * math.sin(2 * math.pi * 1499 * i / RATE + 1.0) + 0.01 * noise())
    # As the float WAV will hold them.
    return [list(struct.unpack(f"<{LENGTH}f", struct.pack(f"<{LENGTH}f", *channel))) for channel in (left, right)]


def read_float_wav(path):
    """The samples of a mono 32-bit float WAV file, found by its chunks."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    position, audio_format = 12, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            audio_format, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if audio_format == 0xFFFE:
                audio_format = struct.unpack_from("<H", body, 24)[0]
            if (audio_format, channels, bits) != (3, 1, 32):
                raise ValueError(f"{path}: format {audio_format}, {channels} channels, {bits} bits")
        elif chunk == b"data":
            if audio_format != 3:
                raise ValueError(f"{path}: data before a float format")
            return list(struct.unpack_from(f"<{size // 4}f", body))
        position += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def compare(case, paths, signal, gain_db):
    try:
        rendered = [read_float_wav(path) for path in paths]
    except (OSError, ValueError) as error:
        fail(f"{case}: {error}")
        return
    for channel, (got, wanted) in enumerate(zip(rendered, signal)):
        if len(got) != len(wanted):
            fail(f"{case}, channel {channel}: {len(got)} samples, expected {len(wanted)}")
            continue
        if gain_db == 0.0:
            wrong = [i for i, (a, b) in enumerate(zip(got, wanted)) if a != b]
            if wrong:
                i = wrong[0]
                fail(f"{case}, channel {channel}: {len(wrong)} samples differ from the input, "
                     f"the first at {i}: {got[i]!r} instead of {wanted[i]!r}")
            continue
        worst, worst_at = 0.0, None
        for i, (a, b) in enumerate(zip(got, wanted)):
            if b == 0.0:
                deviation = math.inf if a != 0.0 else 0.0
            elif a == 0.0 or (a > 0) != (b > 0):
                deviation = math.inf
            else:
                deviation = abs(20 * math.log10(a / b) - gain_db)
            if deviation > worst:
                worst, worst_at = deviation, i
        if worst > 0.01:
            fail(f"{case}, channel {channel}: {worst:.4f} dB off {gain_db:+.1f} dB at sample {worst_at} "
                 f"({got[worst_at]!r} for {wanted[worst_at]!r})")
    print(f"render {case}: checked {len(signal[0])} samples per channel at {gain_db:+.1f} dB", flush=True)


# ------------------------------------------------------------ the parameters

NAMES = ["Reset", "Pause", "Adjust", "Adjustment target", "Enable adjustment gain", "Adjustment gain",
         "Sync group"]
RANGES = {"Adjustment target": (-60.0, 0.0), "Adjustment gain": (-60.0, 60.0), "Enable adjustment gain": (0.0, 1.0),
          "Sync group": (0.0, 32.0)}
DEFAULTS = {"Adjustment target": -16.0, "Enable adjustment gain": 1.0, "Adjustment gain": 0.0}
SET = {"Adjustment target": -23.0, "Enable adjustment gain": 1.0, "Adjustment gain": 6.0, "Sync group": 3.0}
# What Ardour's controls are: switches, and the sync group's 33 steps ("off"
# and 32 groups). Ardour takes them from a VST2's parameter properties, a
# VST3's step counts and an LV2's port properties (the sync group an integer
# enumeration there).
SWITCHES = ["Reset", "Pause", "Adjust", "Enable adjustment gain"]
STEPS = {"Sync group": 33}
ENUMERATIONS = ["Sync group"]


def to_host(label, value):
    """Ardour hands VST2 and VST3 parameters over as 0..1, LV2 control ports
    in the plug-in's units."""
    if fmt == "lv2":
        return value
    low, high = RANGES[label]
    return (value - low) / (high - low)


def check_parameters(when, reported, expected_values):
    controls = reported.get(when, {})
    missing = [name for name in NAMES if name not in controls]
    if missing:
        fail(f"{when}: Ardour shows no {', '.join(missing)} (it shows {', '.join(controls) or 'nothing'})")
    for label, (name, value, normal, lower, upper, toggled, steps, enumeration, integer) in controls.items():
        if label in NAMES and name != label:
            fail(f"{when}: the control labelled {label!r} is named {name!r}")
        if label in RANGES and (lower, upper) != (to_host(label, RANGES[label][0]), to_host(label, RANGES[label][1])):
            fail(f"{when}: Ardour's range of {label} is {lower:g} to {upper:g}")
        if label in NAMES and (toggled == 1) != (label in SWITCHES):
            fail(f"{when}: Ardour shows {label} as {'a switch' if toggled else 'a continuous control'}")
        if fmt != "lv2" and label in STEPS and steps != STEPS[label]:
            fail(f"{when}: Ardour gives {label} {steps:g} steps, expected {STEPS[label]}")
        if fmt == "lv2" and label in NAMES and (enumeration == 1 and integer == 1) != (label in ENUMERATIONS):
            fail(f"{when}: Ardour shows {label} as {'a' if enumeration else 'no'} list of "
                 f"{'whole numbers' if integer else 'values'}")
    for label, default in DEFAULTS.items():
        if label in controls and abs(controls[label][2] - to_host(label, default)) > 1e-4:
            fail(f"{when}: Ardour's default of {label} is {controls[label][2]}, expected {to_host(label, default)}")
    for label, expected in expected_values.items():
        if label in controls and abs(controls[label][1] - to_host(label, expected)) > 1e-4:
            fail(f"{when}: Ardour reads {label} = {controls[label][1]}, expected {to_host(label, expected)} "
                 f"({expected:g} in the plug-in's units)")


# ------------------------------------------------------------- the readings

def reference_loudness(paths):
    """Integrated loudness and maximum true peak of the rendered channels, by
    libebur128 (None without it)."""
    name = ctypes.util.find_library("ebur128")
    if name is None:
        return None
    library = ctypes.CDLL(name)
    library.ebur128_init.restype = ctypes.c_void_p
    library.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    library.ebur128_add_frames_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_size_t]
    library.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    library.ebur128_true_peak.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_double)]
    library.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    mode_i, mode_true_peak = (1 << 2) | 1, (1 << 5) | (1 << 4) | 1
    channels = [read_float_wav(path) for path in paths]
    state = ctypes.c_void_p(library.ebur128_init(len(channels), RATE, mode_i | mode_true_peak))
    interleaved = [sample for frame in zip(*channels) for sample in frame]
    library.ebur128_add_frames_float(state, (ctypes.c_float * len(interleaved))(*interleaved), len(channels[0]))
    integrated, peak = ctypes.c_double(), ctypes.c_double()
    library.ebur128_loudness_global(state, ctypes.byref(integrated))
    peaks = []
    for channel in range(len(channels)):
        library.ebur128_true_peak(state, channel, ctypes.byref(peak))
        peaks.append(peak.value)
    library.ebur128_destroy(ctypes.byref(state))
    return integrated.value, 20 * math.log10(max(peaks))


def check_readings(readings, paths):
    """Ardour reads the LV2's readings from its output ports. The plug-in
    measured the reloaded session's render alone (the Lua script pauses and
    resets it around the render), but with the silence Ardour's bounce runs
    through it before and after the region: gating blocks half filled with
    silence lower a 1.5 s render's integrated loudness by up to 0.7 LU, and
    never raise it. The maximum true peak is not moved by silence."""
    expected = ["Momentary loudness", "Short-term loudness", "Integrated loudness", "Loudness range",
                "Maximum true peak"]
    missing = [name for name in expected if name not in readings]
    if missing:
        fail(f"Ardour reads no {', '.join(missing)} (it reads {', '.join(readings) or 'nothing'})")
        return
    reference = reference_loudness(paths)
    if reference is None:
        print("readings: libebur128 not found, not compared", flush=True)
        return
    integrated, peak = reference
    if not integrated - 0.7 <= readings["Integrated loudness"] <= integrated + 0.1:
        fail(f"Ardour reads Integrated loudness {readings['Integrated loudness']:.2f}, libebur128 "
             f"{integrated:.2f} of the rendered file")
    if abs(readings["Maximum true peak"] - peak) > 0.1:
        fail(f"Ardour reads Maximum true peak {readings['Maximum true peak']:.2f}, libebur128 {peak:.2f} "
             f"of the rendered file")
    print(f"readings: integrated {readings['Integrated loudness']:.2f} LUFS (libebur128 {integrated:.2f}), "
          f"true peak {readings['Maximum true peak']:.2f} dBTP (libebur128 {peak:.2f})", flush=True)


# ------------------------------------------------------- the plug-in's state

def saved_state(session_folder, snapshot):
    """The plug-in's settings XML in a saved snapshot, as a dict."""
    processors = dorvik_processors(session_folder, snapshot)
    if len(processors) != 1:
        raise ValueError(f"{snapshot}: {len(processors)} Dorvik processors")
    try:
        return settings_of(session_folder, processors[0], fmt)
    except ValueError as error:
        raise ValueError(f"{snapshot}: {error}") from None


# ------------------------------------------------------------------- running

def run_lua(env, *arguments):
    try:
        result = subprocess.run([ardour_lua, script, "--", *arguments], env=env, capture_output=True,
                                stdin=subprocess.DEVNULL, text=True, errors="replace", timeout=60)
    except subprocess.TimeoutExpired as timeout:
        for output in (timeout.stdout, timeout.stderr):
            sys.stdout.write(output.decode(errors="replace") if isinstance(output, bytes) else output or "")
        fail(f"ardour7-lua {arguments[0]} still ran after {timeout.timeout} s")
        return []
    sys.stdout.write(result.stdout)
    sys.stdout.write(result.stderr)
    if result.returncode != 0 or "\nDONE" not in "\n" + result.stdout:
        fail(f"ardour7-lua {arguments[0]} ended with status {result.returncode}")
    return [line.split("\t") for line in result.stdout.splitlines()]


def reports(lines):
    controls, renders, readings = {}, {}, {}
    for fields in lines:
        if fields[0] == "PARAM" and len(fields) == 12:
            controls.setdefault(fields[1], {})[fields[2]] = (fields[3], *map(float, fields[4:12]))
        elif fields[0] == "READING" and len(fields) == 4:
            readings.setdefault(fields[1], {})[fields[2]] = float(fields[3])
        elif fields[0] == "RENDER" and len(fields) == 5:
            renders[fields[1]] = fields[3:5]
    return controls, renders, readings


def main():
    scratch = tempfile.mkdtemp(prefix=f"dorvik-ardour-{fmt}-")
    try:
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        paths = {name: os.path.join(scratch, "plugins", name) for name in ("vst", "vst3", "lv2")}
        for folder in paths.values():
            os.makedirs(folder)

        # Private copies, dated a minute back: Ardour's scanner takes a
        # plug-in not older than its cache entry (to the second) for a changed
        # one and the entry for stale, as it would be for a binary built in
        # the second before the test.
        installed = os.path.join(paths[{"vst2": "vst", "vst3": "vst3", "lv2": "lv2"}[fmt]],
                                 os.path.basename(plugin.rstrip("/")))
        if os.path.isdir(plugin):
            shutil.copytree(plugin, installed)
        else:
            shutil.copy(plugin, installed)
        dated = time.time() - 60
        for folder, _, files in os.walk(installed):
            for name in files:
                os.utime(os.path.join(folder, name), (dated, dated))
        os.utime(installed, (dated, dated))

        env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "ARDOUR", "LV2_", "VST"))}
        env.update(HOME=home, LXVST_PATH=paths["vst"], VST3_PATH=paths["vst3"], LV2_PATH=paths["lv2"])

        if fmt in ("vst2", "vst3"):
            # Headless Ardour knows a VST only from its scanner's cache.
            scan_env = dict(env, LD_LIBRARY_PATH=os.path.dirname(scanner))
            result = subprocess.run([scanner, "-f", installed], env=scan_env, capture_output=True, text=True,
                                    errors="replace", timeout=60)
            print(result.stdout + result.stderr, flush=True)
            if result.returncode != 0:
                fail(f"{os.path.basename(scanner)} ended with status {result.returncode}")
                return

        signal = test_signal()
        raw = []
        for channel, samples in enumerate(signal):
            raw.append(os.path.join(scratch, f"signal-{channel}.f32"))
            with open(raw[-1], "wb") as file:
                file.write(struct.pack(f"<{LENGTH}f", *samples))

        session_folder = os.path.join(scratch, "session")
        controls, renders, _ = reports(run_lua(env, "create", session_folder, SESSION, fmt, *raw))
        for case, gain in (("unity", 0.0), ("off", 0.0), ("plus6", 6.0)):
            if case in renders:
                compare(case, renders[case], signal, gain)
            else:
                fail(f"no render {case}")

        check_parameters("inserted", controls, DEFAULTS)
        check_parameters("set", controls, SET)
        try:
            before = saved_state(session_folder, SESSION)
        except (OSError, ValueError, ElementTree.ParseError) as error:
            fail(f"the saved session: {error}")
            return
        for key, expected in (("adjustmentGain", 6.0), ("enableLoudnessAdjustment", 1.0), ("integratedTarget", -23.0),
                              ("syncGroup", 3.0)):
            if float(before.get(key, "nan")) != expected:
                fail(f"the saved state has {key}={before.get(key)!r}, expected {expected:g}")

        controls, renders, readings = reports(run_lua(env, "reload", session_folder, SESSION, fmt))
        if "reloaded" in renders:
            compare("reloaded", renders["reloaded"], signal, 6.0)
            if fmt == "lv2":
                check_readings(readings.get("reloaded", {}), renders["reloaded"])
        else:
            fail("no render after the reload")
        check_parameters("reloaded", controls, SET)
        try:
            after = saved_state(session_folder, "reloaded")
        except (OSError, ValueError, ElementTree.ParseError) as error:
            fail(f"the session saved after the reload: {error}")
            return
        for state in (before, after):
            state.pop("instanceAgeWhenStateWasSaved", None)
        for key in sorted(set(before) | set(after)):
            if before.get(key) != after.get(key):
                fail(f"after the reload the plug-in saves {key}={after.get(key)!r}, before it {before.get(key)!r}")
        print(f"state: {len(after)} settings compared", flush=True)
    finally:
        if failures:
            kept = scratch + ".failed"
            shutil.rmtree(kept, ignore_errors=True)
            shutil.move(scratch, kept)
            print(f"kept for a look: {kept}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


main()
print(f"Ardour, {fmt}: " + (f"{len(failures)} checks failed" if failures else "all checks passed"))
sys.exit(1 if failures else 0)
