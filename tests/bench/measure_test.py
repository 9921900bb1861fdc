"""bench/measure.py measures the program it runs, and nothing of the Python process that runs it."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))

import measure  # noqa: E402

MIB = 1024


class RunMeasuredTest(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.tmp = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def test_a_program_that_does_nothing_takes_little(self):
        # A copy of this Python process alone is more than 8 MiB.
        for command in (["true"], ["sh", "-c", "exec true"]):
            with self.subTest(command=command):
                self.assertLess(measure.run_measured(command).peak_kib, 4 * MIB)

    def test_what_the_program_holds_is_counted(self):
        # 64 MiB written into, so that every page is resident, on top of dd's own small self.
        peak = measure.run_measured(["dd", "if=/dev/zero", "of=/dev/null", "bs=64M", "count=1", "status=none"]).peak_kib
        self.assertGreaterEqual(peak, 64 * MIB)
        self.assertLess(peak, 72 * MIB)

    def test_marks_and_the_log_see_the_output(self):
        log = Path(self.tmp) / "run.log"
        marks = {b"second": None, b"never": None}
        measure.run_measured(["sh", "-c", "echo first; echo second"], log=log, marks=marks)
        self.assertIsNotNone(marks[b"second"])
        self.assertIsNone(marks[b"never"])
        self.assertEqual(log.read_bytes(), b"first\nsecond\n")

    def test_a_failing_program_fails_the_measurement(self):
        for command in (["false"], ["sh", "-c", "kill -TERM $$"]):
            with self.subTest(command=command):
                with self.assertRaises(measure.CommandFailed):
                    measure.run_measured(command)

    def test_the_program_gets_its_own_signals(self):
        # A signal that the program catches reaches it and does not end the measurement.
        measure.run_measured(["sh", "-c", "trap 'exit 0' USR1; kill -USR1 $$; sleep 5; exit 3"])


if __name__ == "__main__":
    unittest.main()
