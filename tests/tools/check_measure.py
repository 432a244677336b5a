"""Runs dorvik-measure --json on the EBU test signals (and on files it must
refuse) and checks the values, the errors and the exit code."""
import json
import subprocess
import sys

measure, folder = sys.argv[1], sys.argv[2]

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

files = [f"{folder}/{name}" for name in list(expected) + list(refused)]
run = subprocess.run([measure, "--json", *files], capture_output=True, text=True)
print(run.stdout)
print(run.stderr, file=sys.stderr)

failures = []
if run.returncode != 1:
    failures.append(f"exit code {run.returncode}, expected 1")

reports = {json.loads(line)["file"].split("/")[-1]: json.loads(line) for line in run.stdout.splitlines() if line.strip()}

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
    if f"{name}: " not in run.stderr:
        failures.append(f"{name}: not named on stderr")

for failure in failures:
    print("FAIL", failure)
print(f"{len(expected) + len(refused) - len(failures)} passed, {len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
