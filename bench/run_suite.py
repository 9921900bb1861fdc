#!/usr/bin/env python3
"""The performance suite: whole runs of tavorine-cli against tavorine-rating-service on
generated pocket queries, each measured in the same run beside a durable copy of the file,
a GPSBabel round trip and the run's requests alone; then the ratings job's own benchmarks.
Writes docs/performance.md and docs/performance.png. bench/run.sh builds and calls this."""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import (CommandFailed, LoadWatch, durable_copy, first_call_after, run_measured,  # noqa: E402
                     settle, strace_command, time_requests)
from rating_service import RatingService  # noqa: E402
import report  # noqa: E402

REPO = Path(__file__).resolve().parent.parent


@dataclass
class SizeResult:
    caches: int
    line_ends: str  # "CR LF" or "LF"
    waypoints: int
    file_bytes: int
    rated_codes: int
    requests: int = 0
    rated_in_output: int = 0
    samples: dict = field(default_factory=dict)  # what -> list of (seconds, peak KiB)
    load: list = field(default_factory=list)  # one-minute load averages seen while it ran
    cpu: list = field(default_factory=list)  # Tavorine's (user, system) seconds per round
    profile: list = field(default_factory=list)  # (share, where, symbol) of one run's samples

    def add(self, what, seconds, peak_kib=0):
        self.samples.setdefault(what, []).append((seconds, peak_kib))

    def seconds(self, what):
        return statistics.median(s for s, _ in self.samples[what])

    def peak_kib(self, what):
        return max(k for _, k in self.samples[what])


def find_program(build, name):
    for path in sorted(Path(build).rglob(name)):
        if path.is_file() and os.access(path, os.X_OK):
            return path
    raise SystemExit(f"run_suite: {name} is not in {build}; build it first (bench/run.sh does)")


# The status lines of tavorine-cli that end each phase of a run.
SCANNED, SENT, REWRITTEN = "Total waypoints:", "Status: Creating GPX File...", "Status: Finished..."
PHASE_LINES = (SCANNED.encode(), SENT.encode(), REWRITTEN.encode())


def add_phases(result, marks, total, run, trace):
    """Splits the run into start-up and scan, requests, rewrite, replace and the rest, when the
    program told each phase's end; the replace starts with the first flush to the disk after the
    requests, as strace saw it (without strace, the rewrite phase holds the replace)."""
    scanned, sent, rewritten = (marks[key] for key in PHASE_LINES)
    if None in (scanned, sent, rewritten):
        return
    result.add("phase_scan", scanned)
    result.add("phase_requests", sent - scanned)
    flushed = first_call_after(trace, {"fsync", "fdatasync"}, run.started + sent) if trace else None
    replace_start = flushed - run.started if flushed is not None and sent <= flushed - run.started <= rewritten \
        else rewritten
    result.add("phase_rewrite", replace_start - sent)
    result.add("phase_replace", rewritten - replace_start)
    result.add("phase_rest", total - rewritten)


def profile_run(tools, target, cli_folder, env, work, log):
    """One more run of tavorine-cli under perf (its kernel and user time, sampled), summed by
    function: where the time of a run goes. Empty without a working perf."""
    data = work / "perf.data"
    if not shutil.which("perf"):
        return []
    try:
        subprocess.run(["perf", "record", "-q", "-F", "1999", "-e", "cpu-clock", "-o", str(data), "--",
                        str(tools["cli"]), "--beginning", str(target)], cwd=cli_folder, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--no-children", "-g", "none",
                                 "--sort", "dso,sym", "--percent-limit", "1"], capture_output=True, text=True,
                                check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    finally:
        data.unlink(missing_ok=True)
    rows = []
    for line in report.splitlines():
        found = re.match(r"\s*([\d.]+)%\s+(\S+)\s+\[[.k]\]\s+(.*\S)", line)
        if found:
            rows.append((float(found.group(1)), found.group(2), found.group(3)))
    return rows


def count_rated_descriptions(path):
    """How many descriptions the run put a rating in front of: a check that it did its work."""
    with open(path, "rb") as gpx:
        return sum(1 for line in gpx if line.lstrip().startswith((b"<desc>(", b"<desc><![CDATA[(")))


def generate(tools, folder, caches, line_ends):
    gpx, ratings, names = (folder / f"pq-{caches}{suffix}" for suffix in (".gpx", ".csv", ".names"))
    subprocess.run([str(tools["generator"]), "--caches", str(caches), "--gpx", str(gpx),
                    "--ratings", str(ratings), "--names", str(names)] + (["--lf"] if line_ends == "LF" else []),
                   check=True)
    return gpx, ratings, names


def measure_size(tools, work, caches, line_ends, repeats, log, watch, profile):
    gpx, ratings_csv, names_file = generate(tools, work, caches, line_ends)
    names = names_file.read_bytes().split()
    result = SizeResult(caches, line_ends, len(names), gpx.stat().st_size,
                        len(ratings_csv.read_bytes().splitlines()))
    first_load_sample = len(watch.samples)
    target = work / "target.gpx"
    cli_folder = work / "cli"
    cli_folder.mkdir(exist_ok=True)
    # The rewrite's temporary file has one fixed name in the temporary folder; a folder of the
    # suite's own keeps other runs on this machine (tests, say) from using the same file.
    temporary_folder = work / "tmp"
    temporary_folder.mkdir(exist_ok=True)
    settle()

    with RatingService(tools["service"], ratings_csv, log) as service:
        env = dict(os.environ, TAVORINE_SERVICE_URL=service.url, TMPDIR=str(temporary_folder))
        for repeat in range(repeats):
            print(f"  {caches} caches, {line_ends}, round {repeat + 1} of {repeats}", flush=True)

            copy = durable_copy(gpx, target)
            result.add("copy", copy.seconds, copy.peak_kib)
            target.unlink()
            settle()

            shutil.copyfile(gpx, target)
            settle()
            marks = dict.fromkeys(PHASE_LINES)
            command = [str(tools["cli"]), "--beginning", str(target)]
            trace = work / "strace.txt"
            traced = strace_command(command, trace)
            run = run_measured(traced or command, cwd=cli_folder, env=env, log=log, marks=marks)
            result.add("tavorine", run.seconds, run.peak_kib)
            result.cpu.append((run.cpu_user, run.cpu_system))
            add_phases(result, marks, run.seconds, run, trace if traced else None)
            if repeat == 0:
                result.rated_in_output = count_rated_descriptions(target)
                if result.rated_in_output == 0:
                    raise CommandFailed(f"tavorine-cli left {target} without ratings; see {log}")
            target.unlink()
            settle()

            seconds, requests, _ = time_requests(service.port, names)
            result.add("requests", seconds)
            result.requests = requests

            babel = run_measured(["gpsbabel", "-i", "gpx", "-f", str(gpx), "-o", "gpx", "-F", str(target)], log=log)
            result.add("gpsbabel", babel.seconds, babel.peak_kib)
            target.unlink()
            settle()
        if profile:
            print(f"  {caches} caches, {line_ends}, one more run under perf", flush=True)
            shutil.copyfile(gpx, target)
            settle()
            result.profile = profile_run(tools, target, cli_folder, env, work, log)
            target.unlink()
    gpx.unlink()
    result.load = watch.samples[first_load_sample:] or [os.getloadavg()[0]]
    return result


def run_core_bench(program, folder, log):
    """Runs each benchmark case in a process of its own: the program runs once per file, with a
    fresh heap, and a case must not inherit the heap that the cases before it left behind."""
    print("  the ratings job's own benchmarks", flush=True)
    cases = subprocess.run([str(program), "--benchmark_list_tests"], capture_output=True, text=True,
                           check=True).stdout.split()
    merged = None
    for number, case in enumerate(cases):
        out = Path(folder) / f"core_bench_{number}.json"
        with open(log, "ab") as output:
            subprocess.run([str(program), f"--benchmark_filter=^{re.escape(case)}$", f"--benchmark_out={out}",
                            "--benchmark_out_format=json"], stdout=output, stderr=subprocess.STDOUT, check=True)
        result = json.loads(out.read_text())
        if merged is None:
            merged = result
        else:
            merged["benchmarks"] += result["benchmarks"]
    return merged or {"benchmarks": []}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=str(REPO / "build-bench"), help="Release build folder")
    parser.add_argument("--sizes", default="1000,10000,50000,200000", help="numbers of caches, comma-separated")
    parser.add_argument("--line-ends", default="CRLF,LF", help="line ends of the files: CRLF, LF or both")
    parser.add_argument("--repeats", type=int, default=1, help="rounds per size; the median counts")
    parser.add_argument("--profile-size", type=int, default=50000,
                        help="caches of the files whose run is profiled with perf (0: none)")
    parser.add_argument("--skip-core-bench", action="store_true", help="only the whole runs")
    parser.add_argument("--docs", default=str(REPO / "docs"), help="where performance.md and .png go")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    tools = {
        "generator": find_program(build, "tavorine-pocket-query"),
        "cli": find_program(build, "tavorine-cli"),
        "service": find_program(build, "tavorine-rating-service"),
        "core_bench": None if args.skip_core_bench else find_program(build, "tavorine-core-bench"),
    }
    if not shutil.which("gpsbabel"):
        raise SystemExit("run_suite: gpsbabel is missing (scripts/setup.sh installs it)")

    work = Path(tempfile.mkdtemp(prefix="perf-", dir=build))
    log = work / "suite.log"
    print(f"run_suite: working in {work}; programs' output in {log}", flush=True)
    try:
        sizes = [int(size) for size in args.sizes.split(",")]
        kinds = [{"CRLF": "CR LF", "LF": "LF"}[kind.strip().upper()] for kind in args.line_ends.split(",")]
        with LoadWatch() as watch:
            results = [measure_size(tools, work, caches, kind, args.repeats, log, watch, caches == args.profile_size)
                       for caches in sizes for kind in kinds]
        core = None
        if tools["core_bench"]:
            core = run_core_bench(tools["core_bench"], work, log)
            (build / "core_bench.json").write_text(json.dumps(core, indent=1))
        docs = Path(args.docs)
        docs.mkdir(parents=True, exist_ok=True)
        report.write(results, core, args.repeats, docs / "performance.md", docs / "performance.png")
        print(f"run_suite: wrote {docs / 'performance.md'} and {docs / 'performance.png'}")
    except (CommandFailed, subprocess.CalledProcessError, RuntimeError) as error:
        print(f"run_suite: {error}; the work folder {work} is kept", file=sys.stderr)
        return 1
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
