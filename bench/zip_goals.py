#!/usr/bin/env python3
"""The goals of a pocket query's zip and of a Garmin GGZ, side by side on this machine:

  - the whole run of tavorine-cli on a 1,000-cache pocket-query zip, against what a user would do
    by hand: unzip, tavorine-cli on the GPX file, zip again; each followed by a sync;
  - the same for a 5,000-cache GGZ, one data file and its index, made by the tests' GGZ writer
    (test_ggz). By hand the user would also have to mend the index, which no tool does: the run
    by hand counts only unzip, tavorine-cli on the data file and zip, and so leaves a GGZ whose
    index is wrong;
  - the bytes each run of tavorine-cli writes (the kernel's count of the pages it dirtied), and of
    those the pages of files removed before they were written back (the reply files), against
    the size of the new file;
  - a zip of 65,535 one-waypoint members, whole.

  zip_goals.py --build build-bench [--rounds 5] [--cli OTHER-tavorine-cli] [--many-for-all]
               [--ggz-writer PATH-OF-test_ggz]

--cli names another tavorine-cli to measure the same way (an older build, for a before and after);
the zip of many members goes only through our own build unless --many-for-all says otherwise (an
older build took 18 minutes over it). test_ggz is built with the tests: it is taken from the
benchmark's build when that has it, else from build/ (cmake --build build --target test_ggz).
Prints a table; the numbers go into docs/performance-notes.md by hand."""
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
    """Runs `command` to its end: its wall time, the bytes it sent towards the disk (the kernel's
    write_bytes: pages it dirtied, whole pages, the file system's own blocks among them, not the
    writes to sockets and event counters that wchar also counts) and of those the bytes it
    cancelled (cancelled_write_bytes: dirty pages of files removed before they were written
    back, which never reach the disk), read from /proc while the finished process is not yet
    reaped."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    counts = {}
    with open(f"/proc/{process.pid}/io") as io:
        for line in io:
            key, value = line.split(":")
            counts[key] = int(value)
    _, err = process.communicate()
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({process.returncode}): {err.decode(errors='replace')}")
    return seconds, counts["write_bytes"], counts["cancelled_write_bytes"]


def synced(measured):
    start = time.perf_counter()
    os.sync()
    return (measured[0] + time.perf_counter() - start,) + tuple(measured[1:])


def pocket_query(generator, folder, caches, name):
    gpx = folder / f"{name}.gpx"
    ratings = folder / f"{name}.csv"
    subprocess.run([str(generator), "--caches", str(caches), "--gpx", str(gpx), "--ratings", str(ratings)],
                   check=True)
    return gpx, ratings


def pocket_query_zip(generator, folder, caches):
    gpx, ratings = pocket_query(generator, folder, caches, "1234567")
    made = folder / "pq.zip"
    subprocess.run(["zip", "-q", "-j", str(made), str(gpx)], check=True)
    gpx.unlink()
    return made, ratings


def garmin_ggz(generator, ggz_writer, folder, caches):
    """A GGZ of one data file, a pocket query of `caches` caches, with its index true to it."""
    gpx, ratings = pocket_query(generator, folder, caches, "ggz-data")
    made = folder / "pq.ggz"
    subprocess.run([str(ggz_writer), "write", str(made), "--gpx", str(gpx)], check=True)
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


def rate_by_hand(cli, archive, work, env):
    """Seconds of unzip, tavorine-cli on each GPX member, and zip again with the members' paths
    and order as they were, then a sync. A GGZ's index stays as it was, and so wrong: a user has
    no tool to mend it."""
    members = work / "members"
    shutil.rmtree(members, ignore_errors=True)
    members.mkdir()
    with zipfile.ZipFile(archive) as opened:
        names = [name for name in opened.namelist() if not name.endswith("/")]
    os.sync()
    seconds = run(["unzip", "-q", "-o", str(archive), "-d", str(members)])[0]
    for name in names:
        if name.lower().endswith(".gpx"):
            seconds += run([str(cli), "--beginning", str(members / name)], env=env, cwd=work)[0]
    rezipped = work / "rezipped.zip"
    if rezipped.exists():
        rezipped.unlink()
    seconds += run(["zip", "-q", str(rezipped)] + names, cwd=members)[0]
    return synced((seconds,))[0]


def measure(cli, archive, work, env, rounds):
    """Median seconds of the whole run and of the run by hand; the whole run's bytes written and
    cancelled, and the new file's size, from its last round."""
    whole, by_hand, written, cancelled, new_size = [], [], 0, 0, 0
    target = work / ("target" + archive.suffix)
    for _ in range(rounds):
        shutil.copyfile(archive, target)
        # Written back first, so that the copy's dirty pages, dropped when the new file takes its
        # name, do not count as cancelled by the run.
        os.sync()
        seconds, written, cancelled = synced(run([str(cli), "--beginning", str(target)], env=env, cwd=work))
        whole.append(seconds)
        new_size = target.stat().st_size
        target.unlink()

        shutil.copyfile(archive, target)
        by_hand.append(rate_by_hand(cli, target, work, env))
        target.unlink()
    return statistics.median(whole), statistics.median(by_hand), written, cancelled, new_size


def default_ggz_writer(build):
    for folder in (build, Path(__file__).resolve().parent.parent / "build"):
        writer = folder / "tests" / "support" / "test_ggz"
        if writer.exists():
            return writer
    return build / "tests" / "support" / "test_ggz"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cli", action="append", default=[])
    parser.add_argument("--caches", type=int, default=1000)
    parser.add_argument("--ggz-caches", type=int, default=5000)
    parser.add_argument("--ggz-writer", help="the tests' test_ggz program")
    parser.add_argument("--members", type=int, default=65535)
    parser.add_argument("--many-for-all", action="store_true")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    own_cli = build / "app" / "cli" / "tavorine-cli"
    generator = build / "bench" / "tavorine-pocket-query"
    service_program = build / "service" / "rating_service" / "tavorine-rating-service"
    ggz_writer = Path(options.ggz_writer).resolve() if options.ggz_writer else default_ggz_writer(build)
    if not ggz_writer.exists():
        sys.exit(f"{ggz_writer} is missing: build it with the tests (cmake --build build --target test_ggz), "
                 "or name it with --ggz-writer")
    clis = [own_cli] + [Path(c).resolve() for c in options.cli]

    with tempfile.TemporaryDirectory(prefix="tavorine-zip-goals-") as scratch:
        work = Path(scratch)
        (work / "tmp").mkdir()
        zip_path, ratings = pocket_query_zip(generator, work, options.caches)
        ggz_path, ggz_ratings = garmin_ggz(generator, ggz_writer, work, options.ggz_caches)
        many_path, many_ratings = many_members_zip(work, options.members)
        cases = [(f"{options.caches}-cache pocket-query zip", zip_path, ratings),
                 (f"{options.ggz_caches}-cache GGZ", ggz_path, ggz_ratings)]
        for title, archive, archive_ratings in cases:
            print(f"{title}: {archive.stat().st_size} bytes; median of {options.rounds} rounds, each with a sync")
            print("cli | whole run s | unzip + rate + zip s | ratio | bytes written | of them cancelled | "
                  "new file | written / new | (written - cancelled) / new", flush=True)
            for cli in clis:
                with RatingService(service_program, archive_ratings, work / "service.log") as service:
                    env = dict(os.environ, TAVORINE_SERVICE_URL=service.url, TMPDIR=str(work / "tmp"))
                    whole, by_hand, written, cancelled, new_size = measure(cli, archive, work, env,
                                                                           options.rounds)
                print(f"{cli} | {whole:.3f} | {by_hand:.3f} | {whole / by_hand:.2f} | {written} | {cancelled} | "
                      f"{new_size} | {written / new_size:.2f} | {(written - cancelled) / new_size:.2f}",
                      flush=True)
        for cli in clis if options.many_for_all else clis[:1]:
            with RatingService(service_program, many_ratings, work / "service.log") as service:
                env = dict(os.environ, TAVORINE_SERVICE_URL=service.url, TMPDIR=str(work / "tmp"))
                target = work / "target.zip"
                shutil.copyfile(many_path, target)
                # Written back first: else the old zip's dirty pages, dropped when the new one
                # takes its name, count as cancelled by the run.
                os.sync()
                seconds, written, cancelled = synced(run([str(cli), "--beginning", str(target)], env=env,
                                                         cwd=work))
                print(f"{cli}: {options.members} one-waypoint members, whole run {seconds:.2f} s, "
                      f"{written} bytes written ({cancelled} cancelled) for a new zip of {target.stat().st_size}",
                      flush=True)
                target.unlink()


if __name__ == "__main__":
    main()
