"""Starts the local rating service on a free port for one part of the suite, and stops it."""

import re
import subprocess
import threading

PORT_LINE = re.compile(rb"listening on \S*:(\d+)\s*$")


class RatingService:
    def __init__(self, program, ratings_csv, log):
        self._command = [str(program), "--port", "0", "--ratings", str(ratings_csv)]
        self._log = log
        self._process = None
        self._reader = None
        self._port_known = threading.Event()
        self.port = None

    def __enter__(self):
        self._process = subprocess.Popen(self._command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._copy_output, daemon=True)
        self._reader.start()
        if not self._port_known.wait(timeout=30) or self.port is None:
            self._stop()
            raise RuntimeError(f"the rating service printed no port; see {self._log}")
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/api.php"

    def _copy_output(self):
        """Everything the service says goes to the log; "listening on 127.0.0.1:PORT" tells its
        port. Reading to the end keeps a talkative service from blocking on a full pipe."""
        with open(self._log, "ab") as log:
            for line in self._process.stdout:
                log.write(line)
                found = PORT_LINE.search(line)
                if self.port is None and found and 0 < int(found.group(1)) < 65536:
                    self.port = int(found.group(1))
                    self._port_known.set()
        self._port_known.set()

    def _stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._reader.join(timeout=10)
