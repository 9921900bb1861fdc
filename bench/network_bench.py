#!/usr/bin/env python3
"""Whole runs of tavorine-cli through a delaying proxy on 127.0.0.1 (25 and 75 ms each way),
at 1,000, 10,000 and 50,000 caches, beside the protocol's floor: one request at a time, each on
a new connection, so every batch meets four one-way delays (the connection's two, the request's
and the reply's) on top of the service's own time. Writes its table into docs/performance.md,
between the network markers, and leaves the rest of that file as it is.

    bench/network_bench.py --build build-bench [--sizes 1000,10000,50000] [--delays 25,75]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from delaying_proxy import DelayingProxy  # noqa: E402
from rating_service import RatingService  # noqa: E402

REPO = Path(__file__).resolve().parent.parent
BEGIN = "<!-- network benchmark: bench/network_bench.py writes from here -->"
END = "<!-- network benchmark: to here -->"
GOAL = 1.03


def run_once(build, gpx, ratings, delay_ms, scratch):
    work = scratch / f"run-{delay_ms}.gpx"
    shutil.copyfile(gpx, work)
    tmp = scratch / "tmp"
    tmp.mkdir(exist_ok=True)
    with RatingService(build / "service/rating_service/tavorine-rating-service", ratings,
                       scratch / "service.log") as service:
        with DelayingProxy(service.port, delay_ms / 1000.0) as proxy:
            env = dict(os.environ, TAVORINE_SERVICE_URL=proxy.url, TMPDIR=str(tmp))
            started = time.monotonic()
            done = subprocess.run([str(build / "app/cli/tavorine-cli"), "--end", str(work)], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            seconds = time.monotonic() - started
            if done.returncode != 0:
                raise RuntimeError(f"tavorine-cli failed ({done.returncode}): {done.stderr.decode()}")
            connections, service_seconds = proxy.counts()
    floor = connections * 4 * delay_ms / 1000.0 + service_seconds
    return {"delay_ms": delay_ms, "batches": connections, "seconds": seconds, "service": service_seconds,
            "floor": floor, "ratio": seconds / floor}


def table(rows):
    lines = [BEGIN, "",
             "## Over a delayed link",
             "",
             "Whole runs of `tavorine-cli` through a proxy on 127.0.0.1 that delays every byte by the "
             "one-way delay, each way, and the handshake's two delays on each request "
             "(`bench/network_bench.py`). The floor is what the protocol allows at best: one request "
             "at a time, each on a new connection, so batches × four one-way delays, plus the "
             "service's own time. The goal is a whole run within "
             f"{GOAL:.2f} × the floor.",
             "",
             "| Caches | One-way delay | Batches | Service's own time | Floor | Whole run | Run / floor |",
             "|---:|---:|---:|---:|---:|---:|---:|"]
    for row in rows:
        lines.append(f"| {row['caches']:,} | {row['delay_ms']} ms | {row['batches']} | {row['service']:.2f} s "
                     f"| {row['floor']:.2f} s | {row['seconds']:.2f} s | {row['ratio']:.3f} |")
    lines += ["", END]
    return "\n".join(lines)


def write_section(markdown, section):
    text = markdown.read_text() if markdown.exists() else ""
    if BEGIN in text and END in text:
        before = text[:text.index(BEGIN)]
        after = text[text.index(END) + len(END):]
        text = before + section + after
    else:
        text = text.rstrip("\n") + "\n\n" + section + "\n"
    markdown.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(REPO / "build-bench"))
    parser.add_argument("--sizes", default="1000,10000,50000")
    parser.add_argument("--delays", default="25,75", help="one-way delays in milliseconds")
    parser.add_argument("--docs", default=str(REPO / "docs"))
    args = parser.parse_args()
    build = Path(args.build).resolve()
    rows = []
    with tempfile.TemporaryDirectory(prefix="tavorine-network-") as folder:
        scratch = Path(folder)
        for caches in (int(size) for size in args.sizes.split(",")):
            gpx, ratings = scratch / f"pq-{caches}.gpx", scratch / f"ratings-{caches}.csv"
            subprocess.run([str(build / "bench/tavorine-pocket-query"), "--caches", str(caches), "--gpx", str(gpx),
                            "--ratings", str(ratings)], check=True)
            for delay_ms in (int(delay) for delay in args.delays.split(",")):
                row = run_once(build, gpx, ratings, delay_ms, scratch)
                row["caches"] = caches
                rows.append(row)
                print(f"{caches} caches, {delay_ms} ms: {row['batches']} batches, run {row['seconds']:.2f} s, "
                      f"floor {row['floor']:.2f} s, {row['ratio']:.3f} x", flush=True)
    write_section(Path(args.docs) / "performance.md", table(rows))
    return 0 if all(row["ratio"] <= GOAL for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
