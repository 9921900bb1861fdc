#!/usr/bin/env python3
"""The goals of a pocket query's zip, side by side on this machine:

  - the whole run of tavorine-cli on a 1,000-cache pocket-query zip, against what a user would do
    by hand: unzip, tavorine-cli on the GPX file, zip again; each followed by a sync;
  - the bytes each run of tavorine-cli writes (the kernel's count of its writes), against the
    size of the new zip;
  - a zip of 65,535 one-waypoint members, whole.

  zip_goals.py --build build-bench [--rounds 5] [--cli OTHER-tavorine-cli] [--many-for-all]

--cli names another tavorine-cli to measure the same way (an older build, for a before and after);
the zip of many members goes only through our own build unless --many-for-all says otherwise (an
older build took 18 minutes over it).
Prints a table; the numbers go into docs/performance.md by hand."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rating_service import RatingService  # noqa: E402


def run(command, env=None, cwd=None):
    """Runs `command` to its end: its wall time and the bytes it sent towards the disk (the
    kernel's write_bytes: pages it dirtied, not the writes to sockets and event counters that
    wchar also counts), read from /proc while the finished process is not yet reaped."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    written = 0
    with open(f"/proc/{process.pid}/io") as io:
        for line in io:
            key, value = line.split(":")
            if key == "write_bytes":
                written = int(value)
    _, err = process.communicate()
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({process.returncode}): {err.decode(errors='replace')}")
    return seconds, written


def synced(seconds_and_bytes):
    start = time.perf_counter()
    os.sync()
    return seconds_and_bytes[0] + time.perf_counter() - start, seconds_and_bytes[1]


def pocket_query_zip(generator, folder, caches):
    gpx = folder / "1234567.gpx"
    ratings = folder / "ratings.csv"
    subprocess.run([str(generator), "--caches", str(caches), "--gpx", str(gpx), "--ratings", str(ratings)],
                   check=True)
    made = folder / "pq.zip"
    subprocess.run(["zip", "-q", "-j", str(made), str(gpx)], check=True)
    gpx.unlink()
    return made, ratings


def many_members_zip(folder, members):
    one = ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx>\r\n  <wpt lat=\"1\" lon=\"2\">\r\n"
           "    <name>GC{code}</name>\r\n    <desc>Cache {code}</desc>\r\n  </wpt>\r\n</gpx>\r\n")
    made = folder / "many.zip"
    with zipfile.ZipFile(made, "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(members):
            archive.writestr(f"{i:05}.gpx", one.format(code=f"{i:04X}"))
    ratings = folder / "many.csv"
    ratings.write_text("".join(f"GC{i:04X},3.5\n" for i in range(0, members, 2)))
    return made, ratings


def measure_zip(cli, zip_path, work, env, rounds):
    """Median seconds of the whole run and of the run by hand, and the whole run's bytes written."""
    whole, by_hand, written, new_size = [], [], 0, 0
    for _ in range(rounds):
        target = work / "target.zip"
        shutil.copyfile(zip_path, target)
        os.sync()
        seconds, written = synced(run([str(cli), "--beginning", str(target)], env=env, cwd=work))
        whole.append(seconds)
        new_size = target.stat().st_size
        target.unlink()

        shutil.copyfile(zip_path, target)
        members = work / "members"
        shutil.rmtree(members, ignore_errors=True)
        members.mkdir()
        os.sync()
        seconds = run(["unzip", "-q", "-o", str(target), "-d", str(members)])[0]
        for gpx in sorted(members.glob("*.gpx")):
            seconds += run([str(cli), "--beginning", str(gpx)], env=env, cwd=work)[0]
        rezipped = work / "rezipped.zip"
        if rezipped.exists():
            rezipped.unlink()
        seconds += run(["zip", "-q", "-j", str(rezipped)] + [str(p) for p in sorted(members.iterdir())])[0]
        seconds, _ = synced((seconds, 0))
        by_hand.append(seconds)
        target.unlink()
    return statistics.median(whole), statistics.median(by_hand), written, new_size


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cli", action="append", default=[])
    parser.add_argument("--caches", type=int, default=1000)
    parser.add_argument("--members", type=int, default=65535)
    parser.add_argument("--many-for-all", action="store_true")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    own_cli = build / "app" / "cli" / "tavorine-cli"
    generator = build / "bench" / "tavorine-pocket-query"
    service_program = build / "service" / "rating_service" / "tavorine-rating-service"
    clis = [own_cli] + [Path(c).resolve() for c in options.cli]

    with tempfile.TemporaryDirectory(prefix="tavorine-zip-goals-") as scratch:
        work = Path(scratch)
        (work / "tmp").mkdir()
        zip_path, ratings = pocket_query_zip(generator, work, options.caches)
        many_path, many_ratings = many_members_zip(work, options.members)
        print(f"{options.caches}-cache pocket query zip: {zip_path.stat().st_size} bytes; "
              f"median of {options.rounds} rounds, each with a sync")
        print("cli | whole run s | unzip + rate + zip s | ratio | bytes written | new zip | written / new",
              flush=True)
        for cli in clis:
            with RatingService(service_program, ratings, work / "service.log") as service:
                env = dict(os.environ, TAVORINE_SERVICE_URL=service.url, TMPDIR=str(work / "tmp"))
                whole, by_hand, written, new_size = measure_zip(cli, zip_path, work, env, options.rounds)
            print(f"{cli} | {whole:.3f} | {by_hand:.3f} | {whole / by_hand:.2f} | {written} | {new_size} | "
                  f"{written / new_size:.2f}", flush=True)
        for cli in clis if options.many_for_all else clis[:1]:
            with RatingService(service_program, many_ratings, work / "service.log") as service:
                env = dict(os.environ, TAVORINE_SERVICE_URL=service.url, TMPDIR=str(work / "tmp"))
                target = work / "target.zip"
                shutil.copyfile(many_path, target)
                seconds, written = synced(run([str(cli), "--beginning", str(target)], env=env, cwd=work))
                print(f"{cli}: {options.members} one-waypoint members, whole run {seconds:.2f} s, "
                      f"{written} bytes written for a new zip of {target.stat().st_size}", flush=True)
                target.unlink()


if __name__ == "__main__":
    main()
