#!/usr/bin/env python3
"""Makes the archives in this folder, with Info-ZIP's zip and Python's zipfile, and by hand where
no archiver writes what a case needs. Run from anywhere; it rewrites every archive here:
  python3 tests/data/zip/make_fixtures.py
The archives are committed, so that the tests need neither program (the Windows tests have
neither)."""
import io
import warnings
import os
import random
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# Fixed times, so that a remake gives the same bytes.
STAMP = (2024, 5, 17, 10, 30, 0)
EPOCH = 1715941800


def gpx(code, names):
    wpts = "".join(
        f'  <wpt lat="52.{i:04d}" lon="4.{i:04d}">\r\n    <name>{code}{i:02d}</name>\r\n'
        f'    <desc>{n} by someone</desc>\r\n    <groundspeak:cache>\r\n'
        f'      <groundspeak:name>{n}</groundspeak:name>\r\n    </groundspeak:cache>\r\n  </wpt>\r\n'
        for i, n in enumerate(names))
    return ('<?xml version="1.0" encoding="utf-8"?>\r\n<gpx version="1.0">\r\n  <desc>Pocket Query</desc>\r\n'
            + wpts + '</gpx>\r\n').encode()


CACHES = gpx("GC1A", ["Old Mill", "Mühle am Bach", "Bridge", "Quarry"] * 8)
WAYPOINTS = gpx("PK1A", ["Parking", "Stage 1", "Final"] * 4)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def info_zip(name, args, files, stdin=None, to_pipe=False):
    """Runs zip in a scratch folder holding `files` (name: bytes), all dated STAMP."""
    with tempfile.TemporaryDirectory() as work:
        for file_name, data in files.items():
            path = os.path.join(work.encode(), file_name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (EPOCH, EPOCH))
        env = dict(os.environ, TZ="UTC")
        if to_pipe:
            result = subprocess.run(["zip", "-q"] + args + ["-"] + list(files), cwd=work, env=env,
                                    input=stdin, stdout=subprocess.PIPE, check=True)
            write(name, result.stdout)
            return
        target = os.path.join(work, "out.zip")
        subprocess.run(["zip", "-q"] + args + [target] + list(files), cwd=work, env=env, input=stdin,
                       check=True)
        with open(target, "rb") as f:
            write(name, f.read())


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, as a pipe: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def python_zip(name, members, comment=b"", unseekable=False, compression=zipfile.ZIP_DEFLATED):
    stream = Unseekable() if unseekable else io.BytesIO()
    with zipfile.ZipFile(stream, "w", compression) as z:
        z.comment = comment
        for member in members:
            info = zipfile.ZipInfo(member[0], STAMP)
            info.compress_type = compression
            if len(member) > 2:
                info.comment = member[2]
            z.writestr(info, member[1])
    write(name, bytes(stream.data if unseekable else stream.getvalue()))


def hand_zip(members, comment=b"", descriptor_signature=True):
    """A deflated archive with data descriptors, written record by record. `members` holds
    (name, data, stated_size); a stated size other than the data's makes the records lie."""
    out = bytearray()
    central = bytearray()
    for name, data, stated in members:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0x5000, 0x58B1, 0, 0, 0, len(name), 0) + name
        out += packed
        if descriptor_signature:
            out += struct.pack("<I", 0x08074B50)
        out += struct.pack("<III", crc, len(packed), stated)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 8, 8, 0x5000, 0x58B1, crc, len(packed),
                               stated, len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), len(out),
                      len(comment))
    return bytes(out + central + end + comment)


def main():
    # What the members hold, for the tests to compare with.
    write("caches.gpx", CACHES)
    write("waypoints.gpx", WAYPOINTS)
    pocket = {b"1234567.gpx": CACHES, b"1234567-wpts.gpx": WAYPOINTS}
    # What the geocaching site sends, as Info-ZIP makes it, with its time extra fields.
    info_zip("pocket_query.zip", [], pocket)
    # The same with an archive comment (read by zip -z from its input).
    info_zip("infozip_comment.zip", ["-z"], pocket, stdin=b"Pocket query 1234567\n")
    # Written to a pipe: zip cannot go back to the headers, so every member has a descriptor.
    info_zip("infozip_streamed.zip", [], pocket, to_pipe=True)
    # ZIP64 records throughout, though nothing needs them.
    info_zip("infozip_zip64.zip", ["-fz"], pocket)
    # Stored, not deflated.
    info_zip("infozip_stored.zip", ["-0"], pocket)
    # A name in a code page: the bytes of "Café.gpx" in Latin-1, without the UTF-8 flag.
    info_zip("infozip_codepage_name.zip", [], {b"Caf\xe9.gpx": CACHES})
    # Traditional encryption.
    info_zip("infozip_encrypted.zip", ["-P", "secret"], pocket)
    # The last piece of an archive split into parts of 64 KiB: its end says it is disk 1.
    noise = random.Random(1).randbytes(70000)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "noise.bin"), "wb") as f:
            f.write(noise)
        subprocess.run(["zip", "-q", "-s", "64k", "split.zip", "noise.bin"], cwd=work, check=True)
        with open(os.path.join(work, "split.zip"), "rb") as f:
            write("infozip_split_last_part.zip", f.read())

    # Python's zipfile: member comments, an archive comment, a UTF-8 name.
    python_zip("python_comments.zip",
               [("1234567.gpx", CACHES, b"the caches"), ("1234567-wpts.gpx", WAYPOINTS, b"their waypoints"),
                ("Mühle.txt", b"not a GPX file\n")], comment=b"made by zipfile")
    # Written to a stream that cannot seek: data descriptors with their signature.
    python_zip("python_streamed.zip", [("1234567.gpx", CACHES), ("1234567-wpts.gpx", WAYPOINTS)], unseekable=True)
    # A name that climbs out of any folder it would be extracted into.
    python_zip("python_dotdot_name.zip", [("../../x.gpx", CACHES), ("1234567.gpx", CACHES)])
    # Another method (bzip2).
    python_zip("python_bzip2.zip", [("1234567.gpx", CACHES)], compression=zipfile.ZIP_BZIP2)

    # Descriptors without their signature, which the format allows and few write.
    write("unsigned_descriptors.zip",
          hand_zip([(b"1234567.gpx", CACHES, len(CACHES)), (b"1234567-wpts.gpx", WAYPOINTS, len(WAYPOINTS))],
                   descriptor_signature=False))
    # A bomb: 16 MiB of zeros in 16 KiB, which every record says are 1000 bytes.
    write("bomb_lying_size.zip", hand_zip([(b"bomb.gpx", bytes(16 << 20), 1000)]))

    # Two central records for one local record.
    warnings.simplefilter("ignore")  # the duplicate name is the point
    python_zip("overlap_shared_record.zip", [("a.gpx", CACHES), ("a.gpx", CACHES)])
    data = bytearray(open(os.path.join(HERE, "overlap_shared_record.zip"), "rb").read())
    end = data.rindex(b"PK\x05\x06")
    central = struct.unpack_from("<I", data, end + 16)[0]
    second = data.index(b"PK\x01\x02", central + 4)
    struct.pack_into("<I", data, second + 42, 0)
    write("overlap_shared_record.zip", bytes(data))


if __name__ == "__main__":
    main()
