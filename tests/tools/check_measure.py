"""Runs dorvik-measure on the EBU test signals, on hostile files and with
hostile arguments, and checks the values, the messages, the exit codes and the
loudness trace."""
import csv
import json
import os
import re
import shutil
import subprocess
import sys

measure, folder, reference = (os.path.abspath(argument) for argument in sys.argv[1:4])
scratch = os.path.join(folder, "scratch")
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(os.path.join(scratch, "empty-directory"))
shutil.copy(os.path.join(folder, "mono.wav"), os.path.join(scratch, "-dash.wav"))
failures = []


def run(arguments, stdin=None):
    if stdin is None:
        return subprocess.run([measure, *arguments], capture_output=True, text=True, stdin=subprocess.DEVNULL, cwd=folder)
    with open(stdin, "rb") as source:
        return subprocess.run([measure, *arguments], capture_output=True, text=True, stdin=source, cwd=folder)


# The EBU signals in one run, with files it must refuse among them.
expected = {
    "3341-1.wav": {"integratedLoudness": -23.0, "maximumMomentaryLoudness": -23.0, "maximumShortTermLoudness": -23.0},
    "3341-2.flac": {"integratedLoudness": -33.0},
    "3341-3.aiff": {"integratedLoudness": -23.0},
    "3341-5.wav": {"integratedLoudness": -23.0},
    "3342-1.wav": {"loudnessRange": 10.0},
    "3342-3.flac": {"loudnessRange": 20.0},
    "mono.wav": {"integratedLoudness": -23.0, "maximumTruePeak": -20.0},
}
refused = {"three-channels.wav": "3 channels", "damaged.wav": "not a readable", "missing.wav": "no such file"}

result = run(["--json", *expected, *refused])
print(result.stdout)
print(result.stderr, file=sys.stderr)
if result.returncode != 1:
    failures.append(f"exit code {result.returncode}, expected 1")

reports = {json.loads(line)["file"]: json.loads(line) for line in result.stdout.splitlines() if line.strip()}

for name, values in expected.items():
    report = reports.get(name)
    if report is None or "error" in report:
        failures.append(f"{name}: no report")
        continue
    for key, value in values.items():
        tolerance = 0.1 if key != "maximumTruePeak" else 0.3
        if report.get(key) is None or abs(report[key] - value) > tolerance:
            failures.append(f"{name}: {key} = {report.get(key)}, expected {value}")

for name, reason in refused.items():
    report = reports.get(name, {})
    if reason not in report.get("error", ""):
        failures.append(f"{name}: error {report.get('error')!r}, expected {reason!r}")
    if f"{name}: " not in result.stderr:
        failures.append(f"{name}: not named on stderr")

# Scripts compare against ±0.1 LU: every value has two decimals, none more.
if re.search(r"\d\.\d{4,}", result.stdout) or '"integratedLoudness": -23.00' not in result.stdout:
    failures.append("JSON numbers are not written with two decimals")

# Hostile files and arguments: (arguments, stdin, exit code, pattern in stdout + stderr, JSON values).
# A JSON value is a number (±0.1), ("min", x) for at least x, None for null, or a string.
hostile = [
    # The oversampler's delay: peaks in the last samples. The true peak is never below the sample peak.
    (["--json", "click-at-end.wav"], None, 0, None, {"maximumTruePeak": ("min", -0.01)}),
    (["--json", "rise-at-end.wav"], None, 0, None, {"maximumTruePeak": ("min", -0.09)}),
    (["--json", "one-sample.wav"], None, 0, None, {"maximumTruePeak": ("min", -6.03)}),
    # NaN and infinity: measured as silence, counted and located.
    (["--json", "nan-and-inf.wav"], None, 0, r"warning: 206 samples that are not audio \(NaN, infinite or above \+100 dBFS\).*first at 2\.000 s",
     {"invalidSamples": 206, "firstInvalidSample": 2.0, "integratedLoudness": -23.0}),
    # Headers that promise more: what is there is measured, the same way in every format.
    (["--json", "truncated.wav"], None, 0, r"warning: the audio ends at 10\.4 s \(frame 499200\) of the 30\.0 s",
     {"duration": 10.4, "integratedLoudness": -23.0}),
    (["--json", "truncated.aiff"], None, 0, r"warning: the audio ends at 10\.4 s \(frame 499200\) of the 30\.0 s",
     {"duration": 10.4, "integratedLoudness": -23.0}),
    (["--json", "truncated.flac"], None, 0, r"warning: the audio ends at [\d.]+ s \(frame \d+\) of the 30\.0 s",
     {"integratedLoudness": -23.0}),
    (["--json", "truncated.ogg"], None, 0, r"warning: the audio ends at [\d.]+ s \(frame \d+\) where the file is cut off",
     {"duration": ("min", 5.0)}),
    (["header-only.wav"], None, 1, r"header-only\.wav: no audio: the header announces 30\.0 s", None),
    # Short files: the reason, and no window longer than the file.
    (["short.wav"], None, 0, r"Adjust to -23\.0 LUFS: +no change \(shorter than 0\.4 s\)", None),
    (["--json", "two-seconds.wav"], None, 0, None, {"maximumShortTermLoudness": None, "integratedLoudness": -23.0}),
    (["two-seconds.wav"], None, 0, r"Maximum short-term loudness: +-- LUFS  \(shorter than 3 s\)", None),
    # The limit of "adjust to".
    (["--target", "0", "quiet.wav"], None, 0, r"Adjust to 0\.0 LUFS: +\+60\.0 dB \(limit; \+66\.0 needed\)", None),
    (["--json", "--target", "0", "quiet.wav"], None, 0, None, {"adjustmentGain": 60.0, "adjustmentNeeded": 66.0}),
    # Targets that are no loudness in range.
    *[(["--target", value, "mono.wav"], None, 2, re.escape(f"--target {value}: not a loudness"), None)
      for value in ["abc", "nan", "1e999", "-23,5", "-61", "1", ""]],
    (["--target"], None, 2, "--target needs a value", None),
    (["--trace", "scratch/t.csv", "mono.wav", "scratch/../mono.wav"], None, 2, "share the trace file", None),
    # Ungated integrated loudness, labelled as such.
    (["--rev1", "mono.wav"], None, 0, r"Integrated loudness \(ungated, BS\.1770-1\): +-23\.0 LUFS", None),
    (["--rev1", "--json", "mono.wav"], None, 0, None, {"gating": "ungated (BS.1770-1)"}),
    (["--json", "mono.wav"], None, 0, None, {"gating": "gated (BS.1770-4)"}),
    # The command line.
    (["--help"], None, 0, r"^usage: dorvik-measure", None),
    (["-h"], None, 0, r"^usage: dorvik-measure", None),
    (["--version"], None, 0, r"^dorvik-measure \d+\.\d+\.\d+", None),
    (["--bogus", "mono.wav"], None, 2, r"unknown option --bogus", None),
    ([], None, 2, r"no file to measure", None),
    (["--json", "-"], "mono.wav", 0, None, {"integratedLoudness": -23.0}),
    (["--json", "--", "scratch/-dash.wav"], None, 0, None, {"integratedLoudness": -23.0}),
    (["scratch"], None, 1, r"scratch: a directory, not an audio file", None),
    # A picture never replaces anything but a regular file.
    (["--png", "scratch/empty-directory", "mono.wav"], None, 2, r"--png .*empty-directory: a folder", None),
]

for arguments, stdin, code, pattern, values in hostile:
    label = " ".join(arguments) + (f" < {stdin}" if stdin else "")
    result = run(arguments, stdin and os.path.join(folder, stdin))
    output = result.stdout + result.stderr
    if result.returncode != code:
        failures.append(f"{label}: exit code {result.returncode}, expected {code}: {output.strip()[:300]}")
    if pattern and not re.search(pattern, output, re.MULTILINE):
        failures.append(f"{label}: no {pattern!r} in {output.strip()[:400]!r}")
    if values:
        try:
            report = json.loads(result.stdout.splitlines()[0])
        except (IndexError, ValueError):
            failures.append(f"{label}: no JSON in {result.stdout[:200]!r}")
            continue
        for key, value in values.items():
            got = report.get(key, "missing")
            if isinstance(value, tuple):
                ok = isinstance(got, (int, float)) and got >= value[1]
            elif isinstance(value, (int, float)) and value is not None:
                ok = isinstance(got, (int, float)) and abs(got - value) <= 0.1
            else:
                ok = got == value
            if not ok:
                failures.append(f"{label}: {key} = {got!r}, expected {value!r}")

if not os.path.isdir(os.path.join(scratch, "empty-directory")):
    failures.append("--png replaced a directory")


# The loudness trace: one row per 100 ms, checked against the Tech 3341 time series.
def trace_of(name):
    path = os.path.join(scratch, name + ".csv")
    result = run(["--trace", path, name])
    if result.returncode != 0:
        failures.append(f"--trace {name}: exit code {result.returncode}: {result.stderr.strip()}")
        return []
    with open(path) as f:
        rows = list(csv.DictReader(f))
    header = "time_s,momentary_lufs,shortterm_lufs,integrated_lufs,lra_low_lufs,lra_high_lufs,true_peak_dbtp"
    with open(path) as f:
        if f.readline().strip() != header:
            failures.append(f"--trace {name}: header is not {header}")
    return [{key: float(value) if value else None for key, value in row.items()} for row in rows]


def expect_constant(name, column, start, level):
    rows = trace_of(name)
    readings = [row[column] for row in rows if row["time_s"] >= start - 1e-6]
    if not readings or any(value is None or abs(value - level) > 0.1 for value in readings):
        failures.append(f"{name}: {column} from {start} s is not {level} ±0.1: {readings[:5]}...")
    return rows


def expect_steps(name, column, pause, tone):
    """Tones of -38..-19 LUFS, each read at its highest while its window covers it."""
    rows = trace_of(name)
    start = 0.0
    for i in range(20):
        start += pause(i)
        inside = [row[column] for row in rows if start + tone - 0.05 <= row["time_s"] <= start + tone + 0.05]
        level = -38.0 + i
        if not inside or inside[0] is None or abs(inside[0] - level) > 0.1:
            failures.append(f"{name}: {column} at {start + tone:.1f} s is {inside}, expected {level} ±0.1")
        start += tone
    return rows


case9 = expect_constant("3341-9.wav", "shortterm_lufs", 3.0, -23.0)
expect_steps("3341-11.wav", "shortterm_lufs", lambda i: 1.0 + 0.1 * (i % 4), 3.0)
expect_constant("3341-12.wav", "momentary_lufs", 0.4, -23.0)
expect_steps("3341-14.wav", "momentary_lufs", lambda i: 0.5 + 0.1 * (i % 4), 0.4)

if len(case9) != 600 or abs(case9[0]["time_s"] - 0.1) > 1e-6 or case9[0]["lra_low_lufs"] is not None:
    failures.append(f"3341-9.wav: {len(case9)} rows (expected 600 from 0.1 s, no loudness range at first)")
if case9 and abs(case9[-1]["integrated_lufs"] - -23.0) > 0.1:
    failures.append(f"3341-9.wav: last integrated {case9[-1]['integrated_lufs']}")

# Several inputs: one trace each, named after the input.
result = run(["--trace", os.path.join(scratch, "log.csv"), "mono.wav", "3341-1.wav"])
for name in ["log.mono.csv", "log.3341-1.csv"]:
    if not os.path.isfile(os.path.join(scratch, name)):
        failures.append(f"--trace with two inputs: no {name}")

# Surround files against libebur128 with the same channel roles: the file's
# own (channel mask) or SMPTE order when it states none.
surround = {
    "surround-5.1.wav": ("5.1 (SMPTE order)", ["L", "R", "C", "LFE", "Ls", "Rs"]),
    "surround-5.1-back.wav": ("5.1", ["L", "R", "C", "LFE", "Ls", "Rs"]),
    "surround-7.1.wav": ("7.1", ["L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss"]),
    "surround-5.0.flac": ("5.0 (FLAC order)", ["L", "R", "C", "Ls", "Rs"]),
    "surround-7.1.flac": ("7.1 (FLAC order)", ["L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss"]),
    "surround-7.1-front.wav": ("7.1", ["L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc"]),
    "surround-quad.wav": ("4.0", ["L", "R", "Ls", "Rs"]),
    "surround-3.0.wav": ("3.0", ["L", "R", "C"]),
    "surround-5.1.2.wav": ("5.1.2", ["L", "R", "C", "LFE", "Ls", "Rs", "Tfl", "Tfr"]),
}
# --layout overrides the container's order.
layouts = {
    "surround-7.1.flac": ("L,R,C,LFE,Lss,Rss,Lrs,Rrs", "7.1 (--layout)", ["L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs"]),
    "surround-5.1.wav": ("L,R,C,LFE,Lrs,Rrs", "5.1 (--layout)", ["L", "R", "C", "LFE", "Ls", "Rs"]),
}
tolerances = {"integratedLoudness": 0.1, "loudnessRange": 0.1, "maximumMomentaryLoudness": 0.1,
              "maximumShortTermLoudness": 0.1, "maximumTruePeak": 0.2}

for name, (layout, roles, arguments) in [*[(name, (layout, roles, [])) for name, (layout, roles) in surround.items()],
                                         *[(name, (layout, roles, ["--layout", given]))
                                           for name, (given, layout, roles) in layouts.items()]]:
    result = run(["--json", *arguments, name])
    expected = subprocess.run([reference, os.path.join(folder, name), *roles], capture_output=True, text=True)
    try:
        report, values = json.loads(result.stdout), json.loads(expected.stdout)
    except ValueError:
        failures.append(f"{name}: {result.stdout.strip()} {result.stderr.strip()} / {expected.stderr.strip()}")
        continue
    if report.get("layout") != layout:
        failures.append(f"{name}: layout {report.get('layout')!r}, expected {layout!r}")
    for key, tolerance in tolerances.items():
        if report.get(key) is None or abs(report[key] - values[key]) > tolerance:
            failures.append(f"{name}: {key} = {report.get(key)}, libebur128 {values[key]}")

# Refusals say what was expected and which option states the roles.
for arguments, words in [
        (["four-channels.wav"], ["4 channels without channel roles", "--layout"]),
        (["six-channels-stereo-mask.wav"], ["channel mask gives roles to 2 of its 6 channels", "--layout"]),
        (["--layout", "L,R,C,L,Ls,Rs", "surround-5.1.wav"], ["channels 1 and 4 both have the role L"])]:
    result = run(arguments)
    if result.returncode != 1 or not all(word in result.stderr for word in words):
        failures.append(f"{' '.join(arguments)}: {result.returncode} {result.stderr.strip()}")
# The same file with its roles stated is measured.
result = run(["--json", "--layout", "5.1", "six-channels-stereo-mask.wav"])
if result.returncode != 0 or json.loads(result.stdout or "{}").get("layout") != "5.1 (--layout)":
    failures.append(f"--layout 5.1 six-channels-stereo-mask.wav: {result.returncode} {result.stdout.strip()} {result.stderr.strip()}")
result = run(["--png", "scratch/surround.png", "surround-5.1.wav"])
if result.returncode != 1 or "without --png" not in result.stderr or os.path.exists(os.path.join(scratch, "surround.png")):
    failures.append(f"--png with 5.1: {result.returncode} {result.stderr.strip()}")

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
