"""dorvik-measure as a delivery-QC tool: the same numbers for everyone, the
settings recorded, a file's loudness range as other meters read it, verdicts
against the factory presets' standards, the summary table and the trace written
while the measurement runs."""
import array
import csv
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

measure, folder, reference = (os.path.abspath(argument) for argument in sys.argv[1:4])
scratch = os.path.join(folder, "qc-scratch")
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
failures = []


def run(arguments, env=None):
    return subprocess.run([measure, *arguments], capture_output=True, text=True, stdin=subprocess.DEVNULL, cwd=folder,
                          env=env if env is not None else os.environ)


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.startswith("{")]


def reports(result):
    return json_lines(result.stdout)


# --- The settings are recorded, and options change them ---
for arguments, oversampling, automatic, freeze in [
    ([], 4, True, False),
    (["--oversampling", "8"], 8, False, False),
    (["--oversampling", "1"], 1, False, False),
    (["--freeze-lra-on-silence"], 4, True, True),
]:
    result = run(["--json", *arguments, "3341-1.wav"])
    got = (reports(result) or [{}])[0].get("settings")
    expected = {"truePeakOversampling": oversampling, "automaticOversampling": automatic, "freezeLraOnSilence": freeze}
    if got != expected:
        failures.append(f"{arguments}: settings {got}, expected {expected}")

for value in ["3", "0", "auto", ""]:
    result = run(["--oversampling", value, "3341-1.wav"])
    if result.returncode != 2 or "not 1, 2, 4, 8 or 16" not in result.stderr:
        failures.append(f"--oversampling {value!r}: exit {result.returncode} {result.stderr.strip()}")

# --- A file's loudness range counts its silence as libebur128 does ---
expected = json.loads(subprocess.run([reference, os.path.join(folder, "music-then-silence.wav"), "L", "R"],
                                     capture_output=True, text=True).stdout)
got = reports(run(["--json", "music-then-silence.wav"]))[0]
if got.get("loudnessRange") is None or abs(got["loudnessRange"] - expected["loudnessRange"]) > 0.1:
    failures.append(f"music-then-silence.wav: LRA {got.get('loudnessRange')}, libebur128 {expected['loudnessRange']}")

# --- Sample peak and PLR ---
got = reports(run(["--json", "hot-peak.wav"]))[0]
if abs(got.get("maximumSamplePeak", 99) - 0.0) > 0.01 or abs(got.get("peakToLoudnessRatio", 99)
                                                              - (got["maximumTruePeak"] - got["integratedLoudness"])) > 0.011:
    failures.append(f"hot-peak.wav: sample peak {got.get('maximumSamplePeak')}, PLR {got.get('peakToLoudnessRatio')}")

# --- Verdicts against the factory presets ---
listed = run(["--list-checks"])
standards = {name: (target, tolerance, limit) for name, target, tolerance, limit in
         re.findall(r"^(.*): I (-?\d+(?:\.\d)?) LUFS (\S+), true peak at most (-?\d+\.\d) dBTP$", listed.stdout, re.M)}
if listed.returncode != 0 or len(standards) != 33:
    failures.append(f"--list-checks: exit {listed.returncode}, {len(standards)} standards: {listed.stdout[:300]}")

# A -23 LUFS standard with a true-peak limit below 0 dBTP.
ebu = next((name for name, (target, tolerance, limit) in standards.items()
            if target == "-23" and float(limit) < 0.0), None)
if ebu is None:
    failures.append(f"no -23 LUFS standard with a true-peak limit in {standards}")
else:
    target, tolerance, limit = standards[ebu]
    verdicts = [
        # (arguments, exit code, verdict, a pattern every reason list must match)
        (["3341-1.wav"], 0, "PASS", None),
        (["loud.wav"], 3, "FAIL", rf"^I -10\.0 LUFS above -23 {re.escape(tolerance)}$"),
        (["quiet.wav"], 3, "FAIL", rf"^I -66\.0 LUFS below -23 {re.escape(tolerance)}$"),
        (["hot-peak.wav"], 3, "FAIL", rf"^true peak [\d.]+ dBTP above {re.escape(limit)}$"),
        (["short.wav"], 3, "FAIL", r"^no integrated loudness"),
        (["nan-and-inf.wav"], 0, "PASS", None),
        (["--strict", "nan-and-inf.wav"], 3, "FAIL", r"^warning: 206 samples that are not audio"),
        (["still-recording.wav"], 0, "PASS", None),
        (["--strict", "still-recording.wav"], 3, "FAIL", r"^warning: the header gives the audio no length"),
    ]
    for arguments, code, verdict, pattern in verdicts:
        result = run(["--json", "--check", ebu, *arguments])
        got = (reports(result) or [{}])[0]
        reasons = got.get("reasons", [])
        if result.returncode != code or got.get("verdict") != verdict or got.get("check") != ebu:
            failures.append(f"--check {ebu} {arguments}: exit {result.returncode}, {got.get('verdict')} {reasons}")
        if pattern and not any(re.search(pattern, reason) for reason in reasons):
            failures.append(f"--check {ebu} {arguments}: no reason like {pattern!r} in {reasons}")
        if verdict == "PASS" and reasons:
            failures.append(f"--check {ebu} {arguments}: reasons {reasons} for a pass")

    # Text shows it too; a file that cannot be measured makes it 1, not 3.
    result = run(["--check", ebu, "loud.wav", "missing.wav"])
    if result.returncode != 1 or not re.search(r'Delivery check: +"' + re.escape(ebu) + r'": FAIL: I -10\.0 LUFS above', result.stdout):
        failures.append(f"--check text: exit {result.returncode}: {result.stdout[-400:]}")


def write_tone(name, level, spike=None, seconds=5, rate=48000):
    """A 1 kHz tone in both channels at level dBFS (which a stereo tone reads
    as LUFS too), with one sample at spike dBFS where the tone crosses zero."""
    amplitude, frames = 10 ** (level / 20), seconds * rate
    samples = array.array("f")
    for n in range(frames):
        value = amplitude * math.sin(2 * math.pi * 1000 * n / rate)
        if spike is not None and n == frames // 2:
            value = 10 ** (spike / 20)
        samples.extend((value, value))
    with open(os.path.join(scratch, name), "wb") as f:
        data = samples.tobytes()
        f.write(b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
                + (3).to_bytes(2, "little") + (2).to_bytes(2, "little") + rate.to_bytes(4, "little")
                + (rate * 8).to_bytes(4, "little") + (8).to_bytes(2, "little") + (32).to_bytes(2, "little")
                + b"data" + len(data).to_bytes(4, "little") + data)
    return os.path.join(scratch, name)


def limits(tolerance):
    """(upper, lower) of "+/-0.5" or "+1/-2"."""
    if tolerance.startswith("+/-"):
        return float(tolerance[3:]), -float(tolerance[3:])
    upper, lower = tolerance.split("/")
    return float(upper), float(lower)


# --- At the edges: each reason shows its reading beyond the limit it failed ---
if ebu is not None:
    target, tolerance, limit = float(standards[ebu][0]), standards[ebu][1], float(standards[ebu][2])
    upper, lower = limits(tolerance)
    edges = [
        # (file, I level, true-peak spike or None, the reason expected)
        ("edge-above.wav", target + upper + 0.03, None, "I"),
        ("edge-below.wav", target + lower - 0.03, None, "I"),
        ("edge-peak.wav", target, limit + 0.04, "true peak"),
    ]
    for name, level, spike, what in edges:
        result = run(["--json", "--check", ebu, write_tone(name, level, spike)])
        got = (reports(result) or [{}])[0]
        reasons = [reason for reason in got.get("reasons") or [] if reason.startswith(what + " ")]
        if result.returncode != 3 or got.get("verdict") != "FAIL" or not reasons:
            failures.append(f"{name}: exit {result.returncode}, {got.get('verdict')} {got.get('reasons')}")
        for reason in reasons:
            shown = re.match(r"^(?:I|true peak) (-?\d+\.\d+) (?:LUFS|dBTP) (above|below)", reason)
            bound = limit if what == "true peak" else target + (upper if shown and shown[2] == "above" else lower)
            beyond = shown and (float(shown[1]) > bound if shown[2] == "above" else float(shown[1]) < bound)
            if not beyond:
                failures.append(f"{name}: the reason {reason!r} shows a reading within {bound}")

# --- "adjust to" aims at the check's target, unless --target says otherwise ---
other = next((name for name, (target, tolerance, limit) in standards.items() if target not in ("-23", "0")), None)
if other is not None:
    other_target = float(standards[other][0])
    for arguments, expected_target in [(["--check", other], other_target),
                                       (["--check", other, "--target", "-23"], -23.0),
                                       (["--check", other, "--target", "-23", "-j", "2", "3341-1.wav"], -23.0)]:
        result = run(["--json", *arguments, "mono.wav"])
        got = (reports(result) or [{}])[0]
        gain = got.get("adjustmentGain")
        if got.get("target") != expected_target or gain is None or abs(gain - (expected_target + 23.0)) > 0.1:
            failures.append(f"{arguments}: target {got.get('target')}, adjustment {got.get('adjustmentGain')}, "
                            f"expected {expected_target}")
    result = run(["--check", other, "mono.wav"])
    if f"Adjust to {other_target:.1f} LUFS" not in result.stdout:
        failures.append(f"--check {other}: text {result.stdout[-300:]}")

# --- Every JSON line of a kind has every key, null where there is no value ---
shapes = [
    # (arguments, what the lines are)
    (["mono.wav"], "report"),
    (["--target", "0", "quiet.wav"], "report"),
    (["nan-and-inf.wav"], "report"),
    (["surround-7.1.flac"], "report"),
    (["--check", ebu or "", "loud.wav"], "report"),
    (["--check", ebu or "", "-j", "2", "3341-1.wav", "hot-peak.wav"], "report"),
    (["missing.wav"], "error"),
    (["--check", ebu or "", "missing.wav"], "error"),
    (["--check", ebu or "", "-j", "2", "damaged.wav", "missing.wav"], "error"),
]
keys = {}
for arguments, kind in shapes:
    for line in reports(run(["--json", *arguments])):
        keys.setdefault(kind, set(line))
        if set(line) != keys[kind]:
            failures.append(f"{arguments}: keys {sorted(set(line) ^ keys[kind])} come and go")
        if kind == "error" and "--check" in arguments and line.get("verdict") != "ERROR":
            failures.append(f"{arguments}: verdict {line.get('verdict')!r} for a file that could not be measured")
if "error" in keys.get("report", {"error"}) or "error" not in keys.get("error", set()):
    failures.append(f"report and error lines cannot be told apart: {keys}")

# --- No number reads as a negative zero, in any output ---
negative_zero = re.compile(r"(?<![\w.])-0\.0+(?!\d)")
for arguments, written in [
    (["--demo"], None),
    (["--json", "--demo"], None),
    (["--target", "-0", "mono.wav"], None),
    (["--json", "--target", "-0", "mono.wav"], None),
    (["--json", "--check", ebu or "", "hot-peak.wav", "loud.wav"], None),
    (["--summary", os.path.join(scratch, "zero.csv"), "--demo", "hot-peak.wav"], "zero.csv"),
    (["--trace", "-", "hot-peak.wav"], None),
]:
    result = run(arguments)
    output = result.stdout + result.stderr
    if written:
        with open(os.path.join(scratch, written)) as f:
            output += f.read()
    found = negative_zero.findall(output)
    if result.returncode not in (0, 3) or found:
        failures.append(f"{arguments}: exit {result.returncode}, {found} in {output[:300]!r}")

for arguments, pattern in [(["--check", "No such standard", "3341-1.wav"], "no such factory preset"),
                           (["--strict", "3341-1.wav"], "--strict judges warnings in a --check"),
                           (["--check", ebu or "x", "--no-true-peak", "3341-1.wav"], "--check judges the true peak")]:
    result = run(arguments)
    if result.returncode != 2 or pattern not in result.stderr:
        failures.append(f"{arguments}: exit {result.returncode} {result.stderr.strip()}")

# --- The summary: one row per input, in argument order ---
summary = os.path.join(scratch, "summary.csv")
result = run(["--summary", summary, "--check", ebu or "", "3341-1.wav", "loud.wav", "missing.wav", "hot-peak.wav"])
with open(summary, newline="") as f:
    rows = list(csv.DictReader(f))
names = [row["file"] for row in rows]
if names != ["3341-1.wav", "loud.wav", "missing.wav", "hot-peak.wav"]:
    failures.append(f"--summary rows {names}")
else:
    first, loud, missing, hot = rows
    # The verdict alone, its reasons in a column of their own.
    if abs(float(first["integrated_lufs"]) + 23.0) > 0.1 or first["verdict"] != "PASS" or first.get("reasons", "?"):
        failures.append(f"--summary first row {first}")
    if loud["verdict"] != "FAIL" or not loud.get("reasons", "").startswith("I -10.0 LUFS above") or abs(float(loud["plr_lu"]) - 0.0) > 0.2:
        failures.append(f"--summary loud row {loud}")
    if missing["verdict"] != "ERROR" or "no such file" not in missing["warnings"] or "no such file" not in missing.get("reasons", ""):
        failures.append(f"--summary missing row {missing}")
    if abs(float(hot["sample_peak_dbfs"])) > 0.01 or hot["verdict"] != "FAIL" or not hot.get("reasons", "").startswith("true peak"):
        failures.append(f"--summary hot row {hot}")
for arguments, pattern in [(["--summary", "/dev/null", "3341-1.wav"], "a device"),
                           (["--summary", summary, "--trace", summary, "3341-1.wav"], "both name")]:
    result = run(arguments)
    if result.returncode != 2 or pattern not in result.stderr:
        failures.append(f"{arguments}: exit {result.returncode} {result.stderr.strip()}")

# --- The trace, written while the measurement runs, ends complete ---
trace = os.path.join(scratch, "trace.csv")
result = run(["--trace", trace, "hot-peak.wav"])
with open(trace, newline="") as f:
    rows = list(csv.DictReader(f))
peaks = [float(row["true_peak_dbtp"]) for row in rows if row["true_peak_dbtp"]]
if len(rows) != 200 or not peaks or max(peaks) < -0.1 or abs(float(rows[-1]["integrated_lufs"]) + 23.0) > 0.1:
    failures.append(f"--trace hot-peak.wav: {len(rows)} rows, peak {max(peaks) if peaks else None}")

# --- -r: the audio files below a folder, in the order of their paths ---
tree = os.path.join(scratch, "tree")
os.makedirs(os.path.join(tree, "sub", "deeper"))
os.makedirs(os.path.join(tree, ".hidden"))
os.makedirs(os.path.join(scratch, "empty"))
for source, target in [("mono.wav", "sub/deeper/a.wav"), ("3341-2.flac", "b.FLAC"), ("mono.wav", ".hidden/c.wav"),
                       ("mono.wav", ".d.wav"), ("mono.wav", "sub/notes.txt")]:
    shutil.copy(os.path.join(folder, source), os.path.join(tree, target))
os.symlink(tree, os.path.join(tree, "sub", "loop"))
result = run(["--json", "-r", tree])
names = [os.path.relpath(report.get("file", "?"), tree) for report in reports(result)]
if result.returncode != 0 or names != ["b.FLAC", "sub/deeper/a.wav"]:
    failures.append(f"-r tree: exit {result.returncode}, {names} {result.stderr.strip()[:300]}")
result = run(["-r", os.path.join(scratch, "empty"), "3341-1.wav"])
if result.returncode != 1 or "no audio files below this folder" not in result.stderr or "Integrated" not in result.stdout:
    failures.append(f"-r empty folder: exit {result.returncode} {result.stderr.strip()}")
result = run([tree])
if result.returncode != 1 or "a directory, not an audio file (-r measures" not in result.stderr:
    failures.append(f"a folder without -r: exit {result.returncode} {result.stderr.strip()}")

# --- -j: several inputs at a time, the same output as one after the other ---
def run_all(jobs, label):
    """The same inputs, one read from standard input, with every output."""
    out = os.path.join(scratch, f"jobs-{label}")
    os.makedirs(out)
    arguments = ["--json", "--check", ebu or "", "--summary", os.path.join(out, "summary.csv"),
                 "--trace", os.path.join(out, "trace.csv"), *jobs, "--demo", "3341-1.wav", "loud.wav", "missing.wav",
                 "damaged.wav", "hot-peak.wav", "mono.wav", "-", "nan-and-inf.wav", "3342-1.wav", "surround-7.1.flac"]
    with open(os.path.join(folder, "3341-5.wav"), "rb") as standard_input:
        result = subprocess.run([measure, *arguments], capture_output=True, text=True, stdin=standard_input, cwd=folder)
    files = {}
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as f:
            files[name] = f.read()
    return result.returncode, result.stdout, result.stderr, files


one_by_one = run_all(["-j", "1"], "1")
if one_by_one[0] != 1 or len(json_lines(one_by_one[1])) != 11 or len(one_by_one[3]) != 10:
    failures.append(f"-j 1: exit {one_by_one[0]}, files {sorted(one_by_one[3])}, stdout {one_by_one[1][:300]}")
for jobs, label in [(["-j", "3"], "3"), ([], "default"), (["--jobs", "12"], "12")]:
    parallel = run_all(jobs, label)
    for what, ours, theirs in zip(["exit code", "stdout", "stderr", "files"], parallel, one_by_one):
        if ours != theirs:
            failures.append(f"{jobs or 'no -j'}: the {what} differs from -j 1: {str(ours)[:300]} / {str(theirs)[:300]}")

# Two FIFOs fed in the reverse order: one run after the other would wait
# for the first for ever, while the second's writer waits for a reader.
first, second = os.path.join(scratch, "first.wav"), os.path.join(scratch, "second.wav")
os.mkfifo(first)
os.mkfifo(second)
tool = subprocess.Popen([measure, "--json", "-j", "2", first, second], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        stdin=subprocess.DEVNULL, text=True)
def feed(path, source):
    with open(path, "wb") as fifo, open(os.path.join(folder, source), "rb") as audio:
        fifo.write(audio.read())
writer = threading.Thread(target=lambda: (feed(second, "mono.wav"), feed(first, "3341-1.wav")), daemon=True)
writer.start()
try:
    stdout, stderr = tool.communicate(timeout=120)
    names = [os.path.basename(report.get("file", "?")) for report in json_lines(stdout)]
    if tool.returncode != 0 or names != ["first.wav", "second.wav"]:
        failures.append(f"-j 2 on two FIFOs: exit {tool.returncode}, {names} {stderr.strip()[:300]}")
except subprocess.TimeoutExpired:
    tool.kill()
    failures.append("-j 2 on two FIFOs: the inputs were read one after the other")

# Workers that die on their inputs take only those with them: the inputs
# left are measured by new workers, in order, each crash reported as today.
def holders(pid, fifo):
    """The runs below pid that have fifo open."""
    found = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = [int(child) for child in f.read().split()]
    except OSError:
        return found
    for child in children:
        try:
            if any(os.readlink(f"/proc/{child}/fd/{fd}") == fifo for fd in os.listdir(f"/proc/{child}/fd")):
                found.append(child)
        except OSError:
            pass
    return found


crashes = [
    # (what, -j, the inputs, how many FIFOs lead them, the signal their workers die of)
    ("both workers die", "2", ["crash-a.wav", "crash-b.wav", "mono.wav", "loud.wav", "3341-1.wav"], 2, signal.SIGKILL),
    ("one worker dies", "2", ["crash-a.wav", "mono.wav", "loud.wav"], 1, signal.SIGSEGV),
]
for what, jobs, names, fifo_count, number in crashes:
    fifos = [os.path.join(scratch, name) for name in names[:fifo_count]]
    for fifo in fifos:
        if os.path.exists(fifo):
            os.remove(fifo)
        os.mkfifo(fifo)
    inputs = fifos + names[fifo_count:]
    tool = subprocess.Popen([measure, "--json", "-j", jobs, "--summary", os.path.join(scratch, "crash.csv"), *inputs],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, cwd=folder)
    writers = [open(fifo, "wb") for fifo in fifos]
    for writer in writers:
        # A WAV that goes on: its worker waits for more.
        writer.write(b"RIFF\xff\xff\xff\xffWAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00"
                     b"\x02\x00\x10\x00data\xff\xff\xff\xff" + bytes(9600))
        writer.flush()
    deadline = time.monotonic() + 60
    victims = []
    while time.monotonic() < deadline and len(victims) < len(fifos):
        victims = [pid for fifo in fifos for pid in holders(tool.pid, fifo)]
        time.sleep(0.005)
    for victim in victims:
        os.kill(victim, number)
    for writer in writers:
        try:
            writer.close()
        except BrokenPipeError:
            pass
    try:
        stdout, stderr = tool.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        tool.kill()
        failures.append(f"{what}: still running after 120 s")
        continue
    lines = json_lines(stdout)
    got = [(os.path.basename(line.get("file", "?")), line.get("error", "").split(" (")[0]) for line in lines]
    expected = [(name, f"the measurement stopped by signal {int(number)}") for name in names[:fifo_count]] \
        + [(name, "") for name in names[fifo_count:]]
    with open(os.path.join(scratch, "crash.csv"), newline="") as f:
        rows = [(os.path.basename(row["file"]), row["verdict"]) for row in csv.DictReader(f)]
    expected_rows = [(name, "ERROR") for name in names[:fifo_count]] + [(name, "") for name in names[fifo_count:]]
    if len(victims) != fifo_count or tool.returncode != 1 or got != expected or rows != expected_rows:
        failures.append(f"{what}: {len(victims)} workers killed, exit {tool.returncode}, {got}, {rows}; {stderr.strip()[:300]}")
    if not all(near_line in stderr for near_line in (f"{name}: the measurement stopped by signal" for name in names[:fifo_count])):
        failures.append(f"{what}: the crashes are not named on stderr: {stderr.strip()[:300]}")

for arguments in (["-j", "0", "3341-1.wav"], ["-j", "two", "3341-1.wav"], ["--jobs", "3341-1.wav"], ["-j", "1025", "x.wav"]):
    result = run(arguments)
    if result.returncode != 2 or "measurements at a time" not in result.stderr and "needs a value" not in result.stderr:
        failures.append(f"{arguments}: exit {result.returncode} {result.stderr.strip()}")

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
