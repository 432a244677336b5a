#!/usr/bin/env python3
"""dorvik-measure on a folder of files: -j 2 against -j 1, beside ffmpeg's
ebur128 filter and bs1770gain on the same files in the same run. All measure
integrated loudness, loudness range and the maxima, all but bs1770gain the
true peak too (Debian 12's bs1770gain reads no audio when asked for it).
Then many small files, where starting a process per file would cost more
than measuring it: -j 1 against the default (one worker per core).

    bench/measure_folder_bench.py [DORVIK_MEASURE] [FILES] [SECONDS] [SMALL_FILES]

Defaults: build/release/tools/dorvik-measure/dorvik-measure, 20 files of 60 s
(48 kHz stereo pink noise at varied levels, 16-bit WAV), and 2000 small
files of 0.5 s (48 kHz stereo tones, 16-bit WAV). Prints wall-clock seconds,
audio seconds per wall second and the ratios."""
import array
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
measure = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
    os.path.join(root, "build/release/tools/dorvik-measure/dorvik-measure")
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
small_count = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
ffmpeg, bs1770gain = shutil.which("ffmpeg"), shutil.which("bs1770gain")

folder = tempfile.mkdtemp(prefix="dorvik-folder-bench.")
try:
    files = []
    for k in range(count):
        path = os.path.join(folder, f"take-{k:02d}.wav")
        amplitude = 0.05 + 0.4 * (k % 7) / 7
        subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        f"anoisesrc=color=pink:sample_rate=48000:amplitude={amplitude}:seed={k + 1}:duration={seconds}",
                        "-ac", "2", "-c:a", "pcm_s16le", path], check=True)
        files.append(path)
    audio = count * seconds

    def timed(label, work):
        start = time.monotonic()
        work()
        wall = time.monotonic() - start
        print(f"{label:<44} {wall:8.2f} s wall  {audio / wall:8.0f} x real time", flush=True)
        return wall

    def each_file(command, parallel):
        with ThreadPoolExecutor(max_workers=parallel) as pool:
            for result in pool.map(lambda f: subprocess.run(command(f), capture_output=True), files):
                if result.returncode != 0:
                    raise SystemExit(f"failed: {result.stderr.decode()[-300:]}")

    def run(command):
        result = subprocess.run(command, capture_output=True)
        if result.returncode != 0:
            raise SystemExit(f"failed: {' '.join(command[:3])}: {result.stderr.decode()[-300:]}")

    print(f"{count} files of {seconds:g} s, 48 kHz stereo, {os.cpu_count()} cores")
    results = {}
    results["j1"] = timed("dorvik-measure -j 1", lambda: run([measure, "-j", "1", *files]))
    results["j2"] = timed("dorvik-measure -j 2", lambda: run([measure, "-j", "2", *files]))
    ffmpeg_command = lambda f: [ffmpeg, "-nostdin", "-nostats", "-i", f, "-af", "ebur128=peak=true", "-f", "null", "-"]
    results["ffmpeg1"] = timed("ffmpeg ebur128, one file after the other", lambda: each_file(ffmpeg_command, 1))
    results["ffmpeg2"] = timed("ffmpeg ebur128, two files at a time", lambda: each_file(ffmpeg_command, 2))
    if bs1770gain:
        # Without its true peak: Debian 12's bs1770gain 0.8.6 reads -70 LUFS
        # (no audio) as soon as -t is given. Checked, in case that changes.
        bs = [bs1770gain, "--quiet", "-i", "-r", "-m", "-s"]
        theirs = subprocess.run([*bs[:1], *bs[2:], files[0]], capture_output=True, text=True).stdout
        ours = subprocess.run([measure, "--json", files[0]], capture_output=True, text=True).stdout
        found = re.search(r"integrated[^:]*:\s*(-?[\d.]+) LUFS", theirs)
        reading = float(found.group(1)) if found else None
        expected = json.loads(ours)["integratedLoudness"]
        if reading is None or abs(reading - expected) > 1.0:
            print(f"bs1770gain reads {reading} LUFS where dorvik-measure reads {expected:.1f}: "
                  "its times below are of a run that measures no audio")
        results["bs1"] = timed("bs1770gain (no true peak)", lambda: run([*bs, *files]))
        results["bs2"] = timed("bs1770gain --threads=2 (no true peak)",
                               lambda: run([bs1770gain, "--threads=2", *bs[2:], *files]))
    else:
        print("bs1770gain is not installed (scripts/install-deps.sh installs it)")

    print(f"dorvik-measure -j 2 over -j 1:               {results['j1'] / results['j2']:5.2f}x")
    print(f"dorvik-measure -j 2 over ffmpeg, two at once: {results['ffmpeg2'] / results['j2']:5.2f}x")
    if "bs2" in results:
        print(f"dorvik-measure -j 2 over bs1770gain --threads=2: {results['bs2'] / results['j2']:5.2f}x")

    # Many small files, written directly: a tone at a level of its own each.
    small = os.path.join(folder, "small")
    os.makedirs(small)
    small_files = []
    frames = 24000
    for k in range(small_count):
        amplitude = 0.05 + 0.4 * (k % 7) / 7
        samples = array.array("h", (int(32767 * amplitude * math.sin(2 * math.pi * (200 + k % 50 * 20) * n / 48000))
                                    for n in range(frames) for _ in range(2)))
        data = samples.tobytes()
        path = os.path.join(small, f"clip-{k:05d}.wav")
        with open(path, "wb") as f:
            f.write(b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
                    + (1).to_bytes(2, "little") + (2).to_bytes(2, "little") + (48000).to_bytes(4, "little")
                    + (48000 * 4).to_bytes(4, "little") + (4).to_bytes(2, "little") + (16).to_bytes(2, "little")
                    + b"data" + len(data).to_bytes(4, "little") + data)
        small_files.append(path)
    audio = small_count * frames / 48000

    print(f"{small_count} files of {frames / 48000:g} s, 48 kHz stereo, {os.cpu_count()} cores")
    results["small1"] = timed("dorvik-measure -j 1", lambda: run([measure, "-j", "1", *small_files]))
    results["small"] = timed("dorvik-measure (default -j)", lambda: run([measure, *small_files]))
    print(f"dorvik-measure default -j over -j 1, small files: {results['small1'] / results['small']:5.2f}x")
finally:
    shutil.rmtree(folder, ignore_errors=True)
