#!/usr/bin/env python3
"""Makes pocket-query zips for the tests that run tavorine-cli, at test time, with Info-ZIP's zip
and Python's zipfile, from two GPX files and a note that is no GPX file:

  make_test_zips.py OUT_FOLDER CACHES.gpx WAYPOINTS.gpx

Each rateable zip holds 1234567.gpx (the caches), 1234567-wpts.gpx (their waypoints) and
readme.txt, in that order; the refused ones are named for why. Prints the names it made."""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

STAMP = (2024, 5, 17, 10, 30, 0)
NOTE = b"Pocket query 1234567: the caches and their waypoints.\n"


def info_zip(out, args, members, to_pipe=False, stdin=None):
    with tempfile.TemporaryDirectory() as work:
        for name, data in members:
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        names = [name for name, _ in members]
        if to_pipe:
            # zip cannot go back over what it wrote to a pipe: every member gets a data descriptor.
            result = subprocess.run(["zip", "-q"] + args + ["-"] + names, cwd=work, input=stdin,
                                    stdout=subprocess.PIPE, check=True)
            with open(out, "wb") as f:
                f.write(result.stdout)
        else:
            target = os.path.join(work, "out.zip")
            subprocess.run(["zip", "-q"] + args + [target] + names, cwd=work, input=stdin, check=True)
            shutil.copyfile(target, out)


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, as a pipe: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def python_zip(out, members, comment=b"", unseekable=False):
    stream = Unseekable() if unseekable else io.BytesIO()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = comment
        for name, data in members:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    with open(out, "wb") as f:
        f.write(bytes(stream.data if unseekable else stream.getvalue()))


def bomb(out, mebibytes):
    """One member that truly inflates to `mebibytes` MiB of zeros, in a few megabytes: a block of
    deflated zeros that ends on a full flush can be repeated as it is."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    mebibyte = bytes(1 << 20)
    block = packer.compress(mebibyte) + packer.flush(zlib.Z_FULL_FLUSH)
    count = mebibytes
    crc = 0
    for _ in range(count):
        crc = zlib.crc32(mebibyte, crc)
    data = block * count + packer.flush(zlib.Z_FINISH)
    size = count << 20
    name = b"bomb.gpx"
    local_extra = struct.pack("<HHQQ", 1, 16, size, len(data))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0x5000, 0x58B1, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                        len(name), len(local_extra)) + name + local_extra
    central_extra = struct.pack("<HHQQ", 1, 16, size, len(data))
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0x5000, 0x58B1, crc, 0xFFFFFFFF,
                          0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0, 0, 0) + name + central_extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
    with open(out, "wb") as f:
        f.write(local + data + central + end)


def main():
    out_folder, caches_path, waypoints_path = sys.argv[1:4]
    with open(caches_path, "rb") as f:
        caches = f.read()
    with open(waypoints_path, "rb") as f:
        waypoints = f.read()
    pocket = [("1234567.gpx", caches), ("1234567-wpts.gpx", waypoints), ("readme.txt", NOTE)]
    made = []

    def path(name):
        made.append(name)
        return os.path.join(out_folder, name)

    info_zip(path("infozip.zip"), [], pocket)
    info_zip(path("infozip_comment.zip"), ["-z"], pocket, stdin=b"Pocket query 1234567\n")
    info_zip(path("infozip_streamed.zip"), [], pocket, to_pipe=True)
    info_zip(path("infozip_zip64.zip"), ["-fz"], pocket)
    info_zip(path("infozip_stored.zip"), ["-0"], pocket)
    python_zip(path("zipfile.zip"), pocket, comment=b"made by zipfile")
    python_zip(path("zipfile_streamed.zip"), pocket, unseekable=True)
    python_zip(path("zipfile_dotdot.zip"), [("../../1234567.gpx", caches), ("1234567-wpts.gpx", waypoints)])

    info_zip(path("refused_encrypted.zip"), ["-P", "secret"], pocket)
    # Just past the bound of 4 GiB.
    bomb(path("refused_bomb.zip"), (4 << 10) + 1)
    with open(os.path.join(out_folder, "infozip.zip"), "rb") as f:
        whole = f.read()
    with open(path("refused_truncated.zip"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    print("\n".join(made))


if __name__ == "__main__":
    main()
