"""Exact time at every rate: dorvik-measure's trace against ffmpeg's ebur128
filter and its 100 ms log, at 11025, 22050 and 44100 Hz. A 1 kHz tone steps
between two levels every 1.5 s; the trace must have one row per 100 ms of the
file, its times must come from the samples, and its momentary loudness must
read what ffmpeg reads at the same moment."""
import array
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import wave

measure, ffmpeg, folder = (os.path.abspath(argument) for argument in sys.argv[1:4])
scratch = os.path.join(folder, "time-scratch")
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
failures = []

SECONDS = 90
STEP = 1.5
LEVELS = (-20.0, -32.0)


def level_at(seconds):
    return LEVELS[int(seconds / STEP) % 2]


def write_signal(path, rate):
    samples = array.array("h")
    for i in range(SECONDS * rate):
        value = 10 ** (level_at(i / rate) / 20) * math.sin(2 * math.pi * 1000 * i / rate)
        sample = int(round(value * 32767))
        samples.extend((sample, sample))
    with wave.open(path, "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(2)
        file.setframerate(rate)
        file.writeframes(samples.tobytes())


def ffmpeg_log(path):
    result = subprocess.run([ffmpeg, "-nostdin", "-hide_banner", "-i", path, "-af", "ebur128", "-f", "null", "-"],
                            capture_output=True, text=True)
    rows = []
    for line in result.stderr.splitlines():
        match = re.search(r"t:\s*([0-9.]+)\s.*?M:\s*(-?[0-9.]+)", line)
        if match:
            rows.append((float(match.group(1)), float(match.group(2))))
    return rows


def near_a_step(start, end):
    """Whether a level step falls inside [start, end] seconds."""
    first = math.floor(start / STEP) + 1
    return first * STEP <= end


for rate in (11025, 22050, 44100):
    path = os.path.join(scratch, f"steps-{rate}.wav")
    trace = os.path.join(scratch, f"steps-{rate}.csv")
    write_signal(path, rate)
    result = subprocess.run([measure, "--trace", trace, path], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        failures.append(f"{rate} Hz: exit {result.returncode} {result.stderr.strip()}")
        continue

    with open(trace, newline="") as file:
        ours = [(float(row["time_s"]), row["momentary_lufs"]) for row in csv.DictReader(file)]

    if len(ours) != SECONDS * 10 or ours[-1][0] != float(SECONDS):
        failures.append(f"{rate} Hz: {len(ours)} rows up to {ours[-1][0] if ours else None} s, "
                        f"expected {SECONDS * 10} up to {SECONDS}.0 s")

    reference = ffmpeg_log(path)
    if len(reference) < SECONDS * 10 - 5:
        failures.append(f"{rate} Hz: ffmpeg logged {len(reference)} rows")
        continue

    # ffmpeg's own step is rate / 10 rounded down (1102 samples at 11025 Hz),
    # so its times slip against ours by up to half a record there. Rows at the
    # same time are compared always; others only where neither window (400 ms
    # up to either time) holds a level step.
    compared = 0
    worst = (0.0, None)
    j = 0
    for t, momentary in ours:
        if momentary == "":
            continue
        while j + 1 < len(reference) and abs(reference[j + 1][0] - t) <= abs(reference[j][0] - t):
            j += 1
        t_ffmpeg, m_ffmpeg = reference[j]
        if t < 0.5 or (abs(t_ffmpeg - t) > 1e-4 and near_a_step(min(t, t_ffmpeg) - 0.41, max(t, t_ffmpeg) + 0.01)):
            continue
        compared += 1
        difference = abs(float(momentary) - m_ffmpeg)
        if difference > worst[0]:
            worst = (difference, t)

    if compared < len(ours) // 2:
        failures.append(f"{rate} Hz: only {compared} rows compared")
    if worst[0] > 0.1:
        failures.append(f"{rate} Hz: momentary {worst[0]:.2f} LU away from ffmpeg's at {worst[1]} s")

shutil.rmtree(scratch, ignore_errors=True)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
