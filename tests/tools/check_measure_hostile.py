"""Hostile input to dorvik-measure: output names that are no regular files,
file names that would break JSON, samples that are not audio, damaged headers,
standard input closed or huge, and a home folder that must neither be read
nor written. Each row: the recipe, what must happen, and that a good input
still works right after."""
import csv
import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

measure, folder = (os.path.abspath(argument) for argument in sys.argv[1:3])
scratch = os.path.join(folder, "hostile-scratch")
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
failures = []


def path(name):
    return os.path.join(scratch, name)


def run(arguments, stdin=subprocess.DEVNULL, env=None, cwd=folder):
    return subprocess.run([measure, *arguments], capture_output=True, stdin=stdin, cwd=cwd,
                          env=env if env is not None else os.environ)


def text(output):
    return output.decode("utf-8", errors="replace")


def check(label, result, code, pattern=None):
    output = text(result.stdout) + text(result.stderr)
    ok = True
    if result.returncode != code:
        failures.append(f"{label}: exit code {result.returncode}, expected {code}: {output.strip()[:300]}")
        ok = False
    if pattern and not re.search(pattern, output, re.MULTILINE | re.DOTALL):
        failures.append(f"{label}: no {pattern!r} in {output.strip()[:300]!r}")
        ok = False
    return ok


def json_lines(label, result):
    """Every line of stdout must be JSON."""
    objects = []
    for line in text(result.stdout).splitlines():
        try:
            objects.append(json.loads(line))
        except ValueError:
            failures.append(f"{label}: not JSON: {line[:200]!r}")
    return objects


def near(value, expected, tolerance=0.1):
    return isinstance(value, (int, float)) and abs(value - expected) <= tolerance


# --- Outputs: only a regular file or a missing name in an existing folder ---
os.mkfifo(path("fifo"))
with open(path("target.csv"), "w") as f:
    f.write("keep me\n")
os.symlink(path("target.csv"), path("link.csv"))
with open(path("existing.csv"), "w") as f:
    f.write("old\n")
open(path("empty.csv"), "w").close()
with open(os.path.join(folder, "mono.wav"), "rb") as f:
    input_bytes = f.read()


def fresh_input():
    """An input under other names: a hard link and a symbolic link, made
    again for each row so that one row's damage cannot fail the next."""
    for name in ("input.wav", "input-hard.wav", "input-link.wav"):
        if os.path.lexists(path(name)):
            os.remove(path(name))
    shutil.copy(os.path.join(folder, "mono.wav"), path("input.wav"))
    os.link(path("input.wav"), path("input-hard.wav"))
    os.symlink(path("input.wav"), path("input-link.wav"))


def is_fifo(p):
    return stat.S_ISFIFO(os.lstat(p).st_mode)


def is_device(p):
    return stat.S_ISCHR(os.lstat(p).st_mode)


def unchanged_target():
    with open(path("target.csv"), "rb") as f:
        return os.path.islink(path("link.csv")) and f.read() == b"keep me\n"


def unchanged_input():
    with open(path("input.wav"), "rb") as f:
        return f.read() == input_bytes


def first_line(p):
    with open(p, errors="replace") as f:
        return f.readline()


outputs = [
    # (what, arguments, exit code, pattern, what must hold afterwards)
    ("--trace to a FIFO", ["--trace", path("fifo"), "mono.wav"], 2, r"--trace .*fifo: a FIFO", lambda: is_fifo(path("fifo"))),
    ("--trace to a device", ["--trace", "/dev/null", "mono.wav"], 2, r"--trace /dev/null: a device",
     lambda: is_device("/dev/null")),
    ("--png to a device", ["--png", "/dev/null", "mono.wav"], 2, r"--png /dev/null: a device", lambda: is_device("/dev/null")),
    ("--png to a FIFO", ["--png", path("fifo"), "mono.wav"], 2, r"--png .*fifo: a FIFO", lambda: is_fifo(path("fifo"))),
    ("--trace to a symbolic link", ["--trace", path("link.csv"), "mono.wav"], 2, r"a symbolic link", unchanged_target),
    ("--trace into a missing folder", ["--trace", path("missing/t.csv"), "mono.wav"], 2, r"no such folder",
     lambda: not os.path.exists(path("missing"))),
    ("--trace to a folder", ["--trace", scratch, "mono.wav"], 2, r"a folder", lambda: os.path.isdir(scratch)),
    ("--png and --trace the same file", ["--png", path("same.png"), "--trace", path("./same.png"), "mono.wav"], 2,
     r"--png and --trace both name", lambda: not os.path.exists(path("same.png"))),
    ("--png and --trace the same existing file, spelt apart",
     ["--png", path("existing.csv"), "--trace", os.path.join(scratch, "..", "hostile-scratch", "existing.csv"), "mono.wav"], 2,
     r"--png and --trace both name", lambda: open(path("existing.csv")).read() == "old\n"),
    ("--trace - with two inputs", ["--trace", "-", "mono.wav", "mono.wav"], 2, r"--trace - writes one trace", None),
    # An input is never replaced, however its name is spelt.
    ("--summary names the input", ["--summary", path("input.wav"), path("input.wav")], 2,
     r"--summary .*input\.wav: one of the inputs", unchanged_input),
    ("--summary names the input, relative and absolute", ["--summary", "hostile-scratch/input.wav", path("input.wav")], 2,
     r"one of the inputs", unchanged_input),
    ("--trace names the input with ./", ["--trace", "hostile-scratch/./input.wav", "hostile-scratch/input.wav"], 2,
     r"one of the inputs", unchanged_input),
    ("--summary names an input given as a symbolic link", ["--summary", path("input.wav"), "mono.wav", path("input-link.wav")],
     2, r"one of the inputs", unchanged_input),
    ("--trace names a hard link of the input", ["--trace", path("input-hard.wav"), path("input.wav")], 2,
     r"one of the inputs", unchanged_input),
    ("--summary names the input even with --overwrite", ["-y", "--summary", path("input.wav"), path("input.wav")], 2,
     r"one of the inputs", unchanged_input),
    ("--png names the input", ["--png", path("input.wav"), path("input.wav")], 2, r"one of the inputs", unchanged_input),
    # "--summary *.wav": the first file is no input, but no output of the tool either.
    ("--summary takes the first file of a glob", ["--summary", path("input.wav"), "mono.wav"], 2,
     r"--summary .*input\.wav: an existing file that dorvik-measure did not write.*--overwrite", unchanged_input),
    ("--trace onto a file the tool did not write", ["--trace", path("existing.csv"), "mono.wav"], 2,
     r"did not write.*--overwrite", lambda: open(path("existing.csv")).read() == "old\n"),
    ("--png onto a file that is no picture", ["--png", path("target.csv"), "mono.wav"], 2, r"not a PNG picture.*--overwrite",
     unchanged_target),
    # Good ones right after: a regular file is replaced when asked, a new
    # one created, an earlier output or an empty file replaced.
    ("--trace replaces a regular file with --overwrite", ["--overwrite", "--trace", path("existing.csv"), "mono.wav"], 0, None,
     lambda: first_line(path("existing.csv")).startswith("time_s,")),
    ("--trace replaces its earlier trace", ["--trace", path("existing.csv"), "mono.wav"], 0, None,
     lambda: first_line(path("existing.csv")).startswith("time_s,")),
    ("--summary replaces an empty file", ["--summary", path("empty.csv"), "mono.wav"], 0, None,
     lambda: first_line(path("empty.csv")).startswith("file,")),
    ("--summary replaces its earlier summary", ["--summary", path("empty.csv"), "mono.wav", "mono.wav"], 0, None,
     lambda: len(open(path("empty.csv"), errors="replace").readlines()) == 3),
    ("--summary replaces a regular file with -y", ["-y", "--summary", path("target.csv"), "mono.wav"], 0, None,
     lambda: first_line(path("target.csv")).startswith("file,")),
    ("--trace creates a file", ["--trace", path("new.csv"), "mono.wav"], 0, None, lambda: os.path.isfile(path("new.csv"))),
]

for what, arguments, code, pattern, holds in outputs:
    fresh_input()
    result = run(arguments)
    check(what, result, code, pattern)
    if holds is not None and not holds():
        failures.append(f"{what}: the name was touched")

# An input redirected into standard input is an input too.
fresh_input()
with open(path("input.wav"), "rb") as redirected:
    result = run(["--summary", path("input.wav"), "-"], stdin=redirected)
check("--summary names the file on standard input", result, 2, r"one of the inputs")
if not unchanged_input():
    failures.append("--summary names the file on standard input: the name was touched")

# --trace - writes the CSV to standard output and the report to stderr.
result = run(["--trace", "-", "mono.wav"])
if check("--trace -", result, 0, r"Integrated loudness"):
    lines = text(result.stdout).splitlines()
    if not lines or not lines[0].startswith("time_s,") or len(lines) != 201:
        failures.append(f"--trace -: stdout is not the 200-row trace: {lines[:3]}")

# A temporary file left by a run killed outright (SIGKILL) under the same
# process id, as happens in containers, does not block later runs: in a new
# process namespace the tool is process 1 every time.
if subprocess.run(["unshare", "--pid", "--fork", "true"], capture_output=True).returncode == 0:
    stale = path("stale.csv") + ".dorvik-1.tmp"
    with open(stale, "w") as f:
        f.write("left by a killed run\n")
    result = subprocess.run(["unshare", "--pid", "--fork", measure, "--trace", path("stale.csv"), "mono.wav"],
                            capture_output=True, stdin=subprocess.DEVNULL, cwd=folder)
    if check("--trace beside a stale temporary file of the same process id", result, 0, r"Integrated loudness"):
        if not os.path.isfile(path("stale.csv")) or os.path.exists(stale):
            failures.append("--trace beside a stale temporary file: no trace, or the stale file is still there")
else:
    print("skipped: the stale temporary file of the same process id (unshare --pid is not allowed here)")

# No temporary file is left beside a trace or a picture.
leftovers = [name for name in os.listdir(scratch) if ".tmp" in name]
if leftovers:
    failures.append(f"temporary files left behind: {leftovers}")

# --- Names: every line parses as JSON, bytes stay recoverable ---
bell = os.fsencode(path("bell\x07.wav"))
latin1 = os.path.join(os.fsencode(scratch), b"caf\xe9.wav")
dash = os.path.join(folder, "-")
for name in (bell, latin1, dash):
    shutil.copy(os.path.join(folder, "mono.wav"), name)

names = [
    # (what, argument, the "file" JSON gives, the "fileBytes" it gives or None)
    ("a control character", bell, os.fsdecode(bell), None),
    ("a Latin-1 name", latin1, os.fsencode(latin1).decode("utf-8", errors="replace"), latin1.hex()),
    ("a missing Latin-1 name", latin1 + b".missing", (latin1 + b".missing").decode("utf-8", errors="replace"),
     (latin1 + b".missing").hex()),
]

for what, argument, expected_name, expected_bytes in names:
    result = subprocess.run([os.fsencode(measure), b"--json", argument], capture_output=True, stdin=subprocess.DEVNULL,
                            cwd=folder)
    objects = json_lines(what, result)
    if len(objects) != 1:
        failures.append(f"{what}: {len(objects)} JSON objects")
        continue
    report = objects[0]
    if report.get("file") != expected_name:
        failures.append(f"{what}: file {report.get('file')!r}, expected {expected_name!r}")
    if report.get("fileBytes") != expected_bytes:
        failures.append(f"{what}: fileBytes {report.get('fileBytes')!r}, expected {expected_bytes!r}")
    if "error" not in report and not near(report.get("integratedLoudness"), -23.0):
        failures.append(f"{what}: integrated {report.get('integratedLoudness')}")
    if b"\x07" in result.stderr:
        failures.append(f"{what}: a raw control character on stderr")

# The summary keeps a name as it is, quoted where CSV needs it, guarded where
# a spreadsheet would run it, its bytes beside it where the field is not them.
summary_names = [
    # (the name's bytes, the "file" field read back, the "file_bytes" field)
    (b"bell\x07.wav", "bell\x07.wav", ""),
    (b"line\nbreak.wav", "line\nbreak.wav", ""),
    (b"tab\tand,comma \"quoted\".wav", "tab\tand,comma \"quoted\".wav", ""),
    (b"caf\xe9.wav", "caf\ufffd.wav", b"caf\xe9.wav".hex()),
    *[(lead + b"SUM(A1).wav", "'" + (lead + b"SUM(A1).wav").decode(), (lead + b"SUM(A1).wav").hex())
      for lead in (b"=", b"+", b"-", b"@", b"\t", b"\r")],
]
names_folder = os.path.join(os.fsencode(scratch), b"names")
os.makedirs(names_folder)
for name, _, _ in summary_names:
    shutil.copy(os.path.join(folder, "mono.wav"), os.path.join(names_folder, name))
for jobs in (["-j", "1"], ["-j", "3"]):
    result = run([*jobs, "--summary", b"summary.csv", b"--", *(name for name, _, _ in summary_names)], cwd=names_folder)
    with open(os.path.join(names_folder, b"summary.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    got = [(row.get("file"), row.get("file_bytes")) for row in rows]
    expected = [(field, hex_bytes) for _, field, hex_bytes in summary_names]
    if result.returncode != 0 or got != expected:
        failures.append(f"summary names {jobs}: exit {result.returncode}, {got}, expected {expected}")

# -- - is a file named "-", not standard input.
result = run(["--json", "--", "-"])
objects = json_lines("-- -", result)
if not check("-- -", result, 0) or not objects or objects[0].get("file") != "-" or not near(objects[0].get("integratedLoudness"), -23.0):
    failures.append(f"-- -: {objects}")

# --- Samples that are not audio, damaged headers ---
files = [
    # (file, exit code, pattern, JSON values)
    ("huge-sample.wav", 0, r"warning: 2 samples that are not audio \(NaN, infinite or above \+100 dBFS\).*first at 5\.000 s",
     {"integratedLoudness": -10.0, "maximumTruePeak": -10.0, "invalidSamples": 2}),
    ("huge-two-seconds.wav", 0, r"warning: 192000 samples that are not audio",
     {"integratedLoudness": -10.0, "maximumTruePeak": -10.0, "invalidSamples": 192000}),
    ("zero-length-data.wav", 0, r"warning: the header gives the audio no length.*measured the 25\.6 s to the end of the file",
     {"integratedLoudness": -23.0, "duration": 25.6}),
    ("still-recording.wav", 0, r"warning: the header gives the audio no length \(its RIFF and data sizes read 0xFFFFFFFF.*"
     r"still being recorded.*measured the 25\.6 s to the end of the file", {"integratedLoudness": -23.0, "duration": 25.6}),
    # and the clean ones
    ("loud.wav", 0, None, {"integratedLoudness": -10.0, "maximumTruePeak": -10.0, "warnings": []}),
    ("mono.wav", 0, None, {"integratedLoudness": -23.0, "warnings": []}),
]

clean = json_lines("loud.wav", run(["--json", "loud.wav"]))
for name, code, pattern, values in files:
    result = run(["--json", name])
    check(name, result, code, pattern)
    objects = json_lines(name, result)
    if not objects:
        continue
    for key, value in values.items():
        got = objects[0].get(key, "missing")
        if (isinstance(value, float) and not near(got, value, 0.2)) or (not isinstance(value, float) and got != value):
            failures.append(f"{name}: {key} = {got!r}, expected {value!r}")
    # Not audio leaves the integrated loudness within 0.1 LU of the clean file.
    if name.startswith("huge") and clean and not near(objects[0].get("integratedLoudness"), clean[0]["integratedLoudness"]):
        failures.append(f"{name}: integrated {objects[0].get('integratedLoudness')}, clean {clean[0]['integratedLoudness']}")

# --- Standard input ---
result = subprocess.run([measure, "-"], capture_output=True, cwd=folder, stdin=None, pass_fds=(), close_fds=True,
                        preexec_fn=lambda: os.close(0))
check("standard input closed", result, 1, r"standard input is closed")

for name, level in (("mono.wav", -23.0), ("3341-2.flac", -33.0), ("3341-3.aiff", -23.0)):
    with open(os.path.join(folder, name), "rb") as source:
        piped = subprocess.Popen(["cat"], stdout=subprocess.PIPE, stdin=source)
        result = run(["--json", "-"], stdin=piped.stdout)
        piped.wait()
    objects = json_lines(f"{name} through a pipe", result)
    if not check(f"{name} through a pipe", result, 0) or not objects or not near(objects[0].get("integratedLoudness"), level):
        failures.append(f"{name} through a pipe: {objects}")


def peak_memory_kb(arguments, stdin):
    process = subprocess.Popen([measure, *arguments], stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               cwd=folder)
    _, status, usage = os.wait4(process.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss


# Two minutes of 48 kHz stereo float (46 MB) through a pipe: held in memory
# whole it would add its size to the tool's own.
big = path("two-minutes.wav")
frames = 120 * 48000
with open(big, "wb") as f:
    data = 8 * frames
    f.write(b"RIFF" + (36 + data).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
            + (3).to_bytes(2, "little") + (2).to_bytes(2, "little") + (48000).to_bytes(4, "little")
            + (48000 * 8).to_bytes(4, "little") + (8).to_bytes(2, "little") + (32).to_bytes(2, "little")
            + b"data" + data.to_bytes(4, "little"))
    f.write(bytes(data))

code_file, by_name = peak_memory_kb([big], subprocess.DEVNULL)
with open(big, "rb") as source:
    piped = subprocess.Popen(["cat"], stdout=subprocess.PIPE, stdin=source)
    code_pipe, through_pipe = peak_memory_kb(["-"], piped.stdout)
    piped.stdout.close()
    piped.wait()
print(f"peak memory: {by_name} kB by name, {through_pipe} kB through a pipe")
if code_file != 0 or code_pipe != 0 or through_pipe > by_name + 16 * 1024:
    failures.append(f"46 MB through a pipe: exit {code_pipe}, {through_pipe} kB peak against {by_name} kB by name")
os.remove(big)

# --- A WAV on a pipe is measured as it comes; other streams are bounded ---
def wav_header(channels=1, rate=48000, data_size=0xFFFFFFFF, riff_size=0xFFFFFFFF):
    """A 16-bit WAV header as a streaming writer (ffmpeg to a pipe) writes it."""
    return (b"RIFF" + riff_size.to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
            + (1).to_bytes(2, "little") + channels.to_bytes(2, "little") + rate.to_bytes(4, "little")
            + (rate * 2 * channels).to_bytes(4, "little") + (2 * channels).to_bytes(2, "little") + (16).to_bytes(2, "little")
            + b"data" + data_size.to_bytes(4, "little"))


def feed_endlessly(pipe, head):
    """Writes head, then zeros until the reader goes away."""
    try:
        pipe.write(head)
        while True:
            pipe.write(bytes(1 << 16))
    except (OSError, ValueError):
        pass  # the tool went away, or its run is over
    finally:
        try:
            pipe.close()
        except OSError:
            pass


def feed_once(pipe, data):
    try:
        pipe.write(data)
    except (OSError, ValueError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


def limit_file_size(size):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


with open(os.path.join(folder, "3341-3.aiff"), "rb") as f:
    aiff_bytes = f.read()

no_temporary_folder = dict(os.environ, TMPDIR=path("no-such-folder"))
streams = [
    # (what, file fed through a pipe or None, endless head or None, environment, limit, exit code, pattern, JSON values)
    ("a WAV, no temporary folder needed", "mono.wav", None, no_temporary_folder, None, 0, None, {"integratedLoudness": -23.0}),
    ("a 5.1 WAV with a channel mask", "surround-5.1-back.wav", None, no_temporary_folder, None, 0, None, {"layout": "5.1"}),
    ("a 7.1 WAV with a channel mask", "surround-7.1.wav", None, no_temporary_folder, None, 0, None, {"layout": "7.1"}),
    ("a WAV whose sizes read 0xFFFFFFFF, to the end of the stream", "still-recording.wav", None, no_temporary_folder, None, 0,
     None, {"duration": 25.6, "integratedLoudness": -23.0}),
    ("a WAV of data size 0, to the end of the stream", "zero-length-data.wav", None, no_temporary_folder, None, 0, None,
     {"duration": 25.6}),
    ("a cut WAV", "truncated.wav", None, no_temporary_folder, None, 0, r"warning: the audio ends at 10\.4 s \(frame 499200\) of the 30\.0 s",
     {"duration": 10.4}),
    ("an endless WAV under a file size limit", None, wav_header(), None, 1 << 20, None, None, None),
    ("endless zeros", None, b"", None, None, 1, r"-: not a readable audio file", None),
    ("an endless AIFF under a file size limit", None, aiff_bytes, None, 16 << 20, 1,
     r"longer than the tool keeps of a stream that is not WAV \(the file size limit \(ulimit -f\) of 16\.0 MiB", None),
]

for what, name, endless, environment, limit, code, pattern, values in streams:
    by_name = json_lines(f"{what} by name", run(["--json", name]))[0] if name else None
    # The feeder owns the pipe's end, so that nothing else writes or closes it.
    reading, writing = os.pipe()
    tool = subprocess.Popen([measure, "--json", "-"], stdin=reading, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            cwd=folder, env=environment if environment is not None else os.environ,
                            preexec_fn=limit_file_size(limit) if limit else None)
    os.close(reading)
    if name:
        with open(os.path.join(folder, name), "rb") as f:
            head = f.read()
    feeder = threading.Thread(target=feed_endlessly if endless is not None else feed_once,
                              args=(open(writing, "wb"), endless if endless is not None else head))
    feeder.start()
    if code is None:
        # Endless audio is measured for as long as it comes: a stream that
        # still runs once the tool has read more than the limit was kept nowhere.
        read = [0]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and tool.poll() is None:
            io_counters = open(f"/proc/{tool.pid}/io").read()
            read[0] = int(re.search(r"rchar: (\d+)", io_counters).group(1))
            if read[0] > 4 * limit:
                break
            time.sleep(0.01)
        running = tool.poll() is None
        tool.terminate()
        tool.wait(timeout=60)  # the feeder, writing on, sees the pipe close
        feeder.join()
        tool.stdout.close()
        tool.stderr.close()
        if not running or read[0] <= 4 * limit:
            failures.append(f"{what}: ended with {tool.returncode} after {read[0]} bytes, expected it to read on")
        continue
    try:
        stdout, stderr = tool.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        tool.kill()
        stdout, stderr = tool.communicate()
        failures.append(f"{what}: still running after 60 s")
    feeder.join()
    result = subprocess.CompletedProcess(tool.args, tool.returncode, stdout, stderr)
    check(what, result, code, pattern)
    objects = json_lines(what, result)
    for key, value in (values or {}).items():
        got = objects[0].get(key, "missing") if objects else "missing"
        expected = by_name.get(key) if value is None else value
        if (isinstance(value, float) and not near(got, value, 0.05)) or (not isinstance(value, float) and got != value):
            failures.append(f"{what}: {key} = {got!r}, expected {expected!r}")
    if by_name and objects and "integratedLoudness" in by_name and objects[0].get("integratedLoudness") != by_name["integratedLoudness"]:
        failures.append(f"{what}: integrated {objects[0].get('integratedLoudness')} through the pipe, "
                        f"{by_name['integratedLoudness']} by name")


# --- Interrupted runs leave nothing behind and say what was not finished ---
def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def wait_for(condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.005)
    return False


interrupted = path("interrupted")
os.makedirs(interrupted)
temporary_folder = os.path.join(interrupted, "tmp")
os.makedirs(temporary_folder)
interruptions = [
    # (what, -j, how: "signal", "group" (the whole process group, as Ctrl-C) or "pipe" (stdout closed), signal, pattern)
    ("SIGINT", "1", "signal", signal.SIGINT, r"dorvik-measure: interrupted \(SIGINT\); \"-\" not finished; the summary \".*s\.csv\" not written"),
    ("SIGTERM", "1", "signal", signal.SIGTERM, r"dorvik-measure: terminated \(SIGTERM\); \"-\" not finished"),
    ("SIGHUP", "1", "signal", signal.SIGHUP, r"dorvik-measure: hung up \(SIGHUP\)"),
    ("SIGTERM with -j 2", "2", "signal", signal.SIGTERM,
     r"dorvik-measure: terminated \(SIGTERM\); \"(mono\.wav|-)\".* not finished; the summary \".*s\.csv\" not written"),
    ("Ctrl-C with -j 2", "2", "group", signal.SIGINT, r"dorvik-measure: interrupted \(SIGINT\)"),
    ("a closed output", "1", "pipe", signal.SIGPIPE, r"dorvik-measure: output closed \(SIGPIPE\)"),
    ("a closed output with -j 2", "2", "pipe", signal.SIGPIPE, r"dorvik-measure: output closed \(SIGPIPE\)"),
    # The caller ignores SIGTERM (trap '' TERM): the workers, ended with it, must not.
    ("SIGHUP with -j 2 and SIGTERM ignored", "2", "signal", signal.SIGHUP, r"dorvik-measure: hung up \(SIGHUP\)",
     signal.SIGTERM),
]

for what, jobs, how, number, pattern, *ignored in interruptions:
    for name in os.listdir(interrupted):
        if name != "tmp":
            os.remove(os.path.join(interrupted, name))
    tool = subprocess.Popen([measure, "-j", jobs, "--json", "--summary", os.path.join(interrupted, "s.csv"),
                             "--trace", os.path.join(interrupted, "t.csv"), "mono.wav", "-"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder,
                            env=dict(os.environ, TMPDIR=temporary_folder), start_new_session=True,
                            preexec_fn=lambda: [signal.signal(i, signal.SIG_IGN) for i in ignored])
    # Half a second of a stream that goes on: the tool measures it as it comes.
    tool.stdin.write(wav_header() + bytes(48000))
    tool.stdin.flush()
    measuring = wait_for(lambda: any(name.startswith("t.stdin.csv.dorvik-") for name in os.listdir(interrupted))
                         and os.path.isfile(os.path.join(interrupted, "t.mono.csv")))
    workers = children_of(tool.pid)
    if not measuring:
        failures.append(f"{what}: the stream was not measured as it came: {os.listdir(interrupted)}")
    if how == "pipe":
        first = tool.stdout.readline()
        tool.stdout.close()
        tool.stdin.close()  # the end of the stream: its report goes to the closed output
        if not first.startswith(b"{"):
            failures.append(f"{what}: the first report is {first[:100]!r}")
    elif how == "group":
        os.killpg(tool.pid, number)
    else:
        tool.send_signal(number)
    try:
        stderr = tool.communicate(timeout=60)[1] if how != "pipe" else tool.stderr.read()
        tool.wait(timeout=60)
    except subprocess.TimeoutExpired:
        tool.kill()
        tool.wait()
        failures.append(f"{what}: still running after 60 s")
        continue
    if how != "pipe":
        try:
            tool.stdin.close()
        except BrokenPipeError:
            pass
    if tool.returncode != -number:
        failures.append(f"{what}: exit {tool.returncode}, expected the signal's {-number}: {text(stderr)[-300:]}")
    if not re.search(pattern, text(stderr)):
        failures.append(f"{what}: no {pattern!r} in {text(stderr)[-300:]!r}")
    left = [name for name in os.listdir(interrupted) if ".dorvik-" in name or name == "s.csv"]
    left += [name for name in os.listdir(temporary_folder)]
    if left:
        failures.append(f"{what}: left behind: {left}")
    if not os.path.isfile(os.path.join(interrupted, "t.mono.csv")):
        failures.append(f"{what}: the trace finished before the signal is gone")
    still = [worker for worker in workers if alive(worker)]
    if still:
        failures.append(f"{what}: workers {still} outlived the run")


# --- The home folder: neither read nor written ---
home = path("home")
user = os.path.join(home, ".config", "Pellwyn", "Dorvik 2")
os.makedirs(os.path.join(user, "User Presets"))
deep = "<DorvikState presetName='startup' automaticOversampling='0' oversamplingExponent='0' integratedTarget='-5'>" \
       + "<a>" * 50000 + "</a>" * 50000 + "</DorvikState>"
with open(os.path.join(user, "User Presets", "deep.xml"), "w") as f:
    f.write(deep)
with open(os.path.join(user, "User Presets", "startup.xml"), "w") as f:
    f.write("<DorvikState presetName='startup' automaticOversampling='0' oversamplingExponent='0' "
            "freezeLraOnSilence='0' integratedMeasurementMethod='1'/>")
with open(os.path.join(user, "Dorvik settings.xml"), "w") as f:
    f.write("<PROPERTIES>" + "<VALUE name='x'>" * 50000 + "</VALUE>" * 50000 + "</PROPERTIES>")


def snapshot(top):
    return sorted((os.path.relpath(os.path.join(d, n), top), os.path.getmtime(os.path.join(d, n)))
                  for d, _, names in os.walk(top) for n in names)


before = snapshot(home)
reference = json_lines("no home", run(["--json", "click-at-end.wav", "3342-1.wav"]))
homes = [
    ("a home with a hostile startup preset and settings file", home),
    ("a home that does not exist", path("nowhere/home")),
]
for what, folder_of_home in homes:
    environment = dict(os.environ, HOME=folder_of_home)
    result = run(["--json", "click-at-end.wav", "3342-1.wav"], env=environment)
    check(what, result, 0)
    if json_lines(what, result) != reference:
        failures.append(f"{what}: the readings differ from those without it")
if snapshot(home) != before:
    failures.append("the home folder was written to")
if os.path.exists(path("nowhere")):
    failures.append("a missing home folder was created")

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
