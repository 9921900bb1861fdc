"""Runs one program and measures it: wall time and peak memory of the process."""

import os
import shutil
import socket
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Measurement:
    seconds: float
    peak_kib: int  # the largest resident set of the process, as the kernel counted it
    cpu_user: float = 0.0
    cpu_system: float = 0.0
    started: float = 0.0  # time.time() at the start, to place what other tools saw in the run


class CommandFailed(RuntimeError):
    pass


def run_measured(command, cwd=None, env=None, log=None, marks=None):
    """Runs `command` to its end; returns its wall time and peak resident memory. With `marks`,
    a dict, each output line that starts with one of its keys gets the seconds since the start
    at which it appeared: the program's progress, told by its own status lines."""
    out = open(log, "ab") if log else None
    try:
        started = time.time()
        start = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE if marks is not None else (out or subprocess.DEVNULL),
                                   stderr=subprocess.STDOUT)
        if marks is not None:
            for line in process.stdout:
                now = time.perf_counter() - start
                if out:
                    out.write(line)
                for key in marks:
                    if marks[key] is None and line.startswith(key):
                        marks[key] = now
            process.stdout.close()
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if out:
            out.close()
    if process.returncode != 0:
        raise CommandFailed(f"{command[0]} ended with {process.returncode}" + (f"; see {log}" if log else ""))
    return Measurement(seconds, usage.ru_maxrss, usage.ru_utime, usage.ru_stime, started)


def durable_copy(source, target):
    """cp, then sync of the copy: what any safe rewrite of the file costs at least."""
    Path(target).unlink(missing_ok=True)
    start = time.perf_counter()
    copy = run_measured(["cp", str(source), str(target)])
    run_measured(["sync", str(target)])
    return Measurement(time.perf_counter() - start, copy.peak_kib)


def settle():
    """Writes back what earlier steps left dirty, so that it is not charged to the next one."""
    subprocess.run(["sync"], check=True)


# The request exactly as the program sends it: HTTP/1.0, these headers in this order, one
# connection per batch, names joined by colons after "waypoints=".
REQUEST_HEAD = (
    "POST /api.php HTTP/1.0\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "User-Agent: Mozilla/3.0 (compatible)\r\n"
    "Host: 127.0.0.1\r\n"
    "Content-Length: {length}\r\n\r\n"
)
BATCH = 250
NAME_LENGTH = 20


def request_bodies(names_in_file_order):
    """The run's request bodies: names newest first (reverse file order), 250 a batch."""
    names = [name[:NAME_LENGTH] for name in reversed(names_in_file_order)]
    for first in range(0, len(names), BATCH):
        yield b"waypoints=" + b"".join(b":" + name for name in names[first:first + BATCH])


def time_requests(port, names_in_file_order):
    """Posts the run's batches to the service on 127.0.0.1 and times them alone.
    Returns (seconds, requests, bytes of replies)."""
    bodies = list(request_bodies(names_in_file_order))
    replied = 0
    start = time.perf_counter()
    for body in bodies:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
            connection.sendall(REQUEST_HEAD.format(length=len(body)).encode() + body)
            while chunk := connection.recv(65536):
                replied += len(chunk)
    return time.perf_counter() - start, len(bodies), replied


class LoadWatch:
    """Samples the one-minute load average once a second while it is running: how quiet the
    machine was while the suite measured it."""

    def __init__(self):
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        return False

    def _run(self):
        while True:
            self.samples.append(os.getloadavg()[0])
            if self._stop.wait(1.0):
                return


def strace_command(command, trace_file):
    """`command` under strace, which notes only the calls that end the rewrite and put the file in
    place (fsync and rename), so that it costs the run nothing else; None without strace."""
    if not shutil.which("strace"):
        return None
    return ["strace", "-f", "--seccomp-bpf", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
            "-e", "signal=none", "-ttt", "-o", str(trace_file)] + list(command)


def first_call_after(trace_file, calls, after):
    """The time.time() of the first of `calls` that strace saw at or after `after`, or None."""
    try:
        lines = Path(trace_file).read_text().splitlines()
    except OSError:
        return None
    for line in lines:
        fields = line.split(None, 2)
        if len(fields) < 3:
            continue
        try:
            moment = float(fields[1])
        except ValueError:
            continue
        if moment >= after and fields[2].split("(", 1)[0] in calls:
            return moment
    return None
