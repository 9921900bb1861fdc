"""Runs one program and measures it: wall time and peak memory of the process."""

import ctypes
import os
import shutil
import signal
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


# ptrace(2): the measured program is traced from its start, so that it can be stopped just
# before it ends, while its memory is still there to be read.
_PTRACE_TRACEME = 0
_PTRACE_CONT = 7
_PTRACE_SETOPTIONS = 0x4200
_PTRACE_O_TRACEEXEC = 0x10
_PTRACE_O_TRACEEXIT = 0x40
_PTRACE_O_EXITKILL = 0x100000
_PTRACE_EVENT_EXIT = 6
_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
_libc.ptrace.restype = ctypes.c_long


def _ptrace(request, pid, data=0):
    if _libc.ptrace(request, pid, None, ctypes.c_void_p(data)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, f"ptrace {request}: {os.strerror(error)}")


def _trace_me():
    _ptrace(_PTRACE_TRACEME, 0)


def _high_water_kib(pid):
    """The largest resident set of the program that runs as `pid` now (VmHWM), in KiB."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def _wait_traced(pid):
    """Lets the traced `pid` run to its end; returns its wait status, its resource usage and
    the peak resident set of the program alone. The kernel's ru_maxrss of a child also counts
    what the child was before it became the program: a copy of this Python process (15 MiB,
    even for `true`). VmHWM, read when the program is about to end, is the program's own."""
    peak = None
    started = False
    while True:
        _, status, usage = os.wait4(pid, 0)
        if not os.WIFSTOPPED(status):
            return status, usage, peak
        signal_number = os.WSTOPSIG(status)
        event = status >> 16
        deliver = 0
        if event == _PTRACE_EVENT_EXIT:
            peak = _high_water_kib(pid)
        elif event == 0 and signal_number == signal.SIGTRAP and not started:
            # The stop after the first exec: from here on, further execs and the end are told
            # as events, and a program that this script leaves behind is killed.
            started = True
            _ptrace(_PTRACE_SETOPTIONS, pid, _PTRACE_O_TRACEEXEC | _PTRACE_O_TRACEEXIT | _PTRACE_O_EXITKILL)
        elif event == 0:
            deliver = signal_number  # the program's own signals reach it as they would
        _ptrace(_PTRACE_CONT, pid, deliver)


def run_measured(command, cwd=None, env=None, log=None, marks=None):
    """Runs `command` to its end; returns its wall time and the peak resident memory of the
    program alone. With `marks`, a dict, each output line that starts with one of its keys gets
    the seconds since the start at which it appeared: the program's progress, told by its own
    status lines."""
    out = open(log, "ab") if log else None
    reader = None
    try:
        started = time.time()
        start = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE if marks is not None else (out or subprocess.DEVNULL),
                                   stderr=subprocess.STDOUT, preexec_fn=_trace_me)
        if marks is not None:
            # Read beside the tracing: the program stops before it ends with its output still open.
            failures = []

            def read_marks():
                try:
                    for line in process.stdout:
                        now = time.perf_counter() - start
                        if out:
                            out.write(line)
                        for key in marks:
                            if marks[key] is None and line.startswith(key):
                                marks[key] = now
                except BaseException as failure:  # handed to the caller after the run
                    failures.append(failure)
                finally:
                    process.stdout.close()
            reader = threading.Thread(target=read_marks, daemon=True)
            reader.start()
        status, usage, peak = _wait_traced(process.pid)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if reader:
            reader.join()
            if failures:
                raise failures[0]
    finally:
        if out:
            out.close()
    if process.returncode != 0:
        raise CommandFailed(f"{command[0]} ended with {process.returncode}" + (f"; see {log}" if log else ""))
    return Measurement(seconds, peak if peak is not None else usage.ru_maxrss, usage.ru_utime, usage.ru_stime, started)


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
