#!/usr/bin/env python3
"""Makes the zip archives of the tests, with Info-ZIP's zip and Python's zipfile, and by hand
where no archiver writes what a case needs. Every member is dated the same, so that a remake
gives the same bytes (but for an encrypted archive's salt).

  make_test_zips.py --fixtures
      rewrites the archives committed in tests/data/zip, which the zip unit tests read; they are
      committed so that those tests need neither program (the Windows tests have neither).

  make_test_zips.py OUT_FOLDER CACHES.gpx WAYPOINTS.gpx
      makes pocket-query zips for the tests that run tavorine-cli, at test time, from two GPX
      files and a note that is no GPX file. Each rateable zip holds 1234567.gpx (the caches),
      1234567-wpts.gpx (their waypoints) and readme.txt, in that order; the refused ones are
      named for why. Prints the names it made."""
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile
import zlib

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "zip")
# Fixed times, so that a remake gives the same bytes.
STAMP = (2024, 5, 17, 10, 30, 0)
EPOCH = 1715941800
NOTE = b"Pocket query 1234567: the caches and their waypoints.\n"


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def info_zip(out, args, members, stdin=None, to_pipe=False):
    """Runs zip in a scratch folder holding `members` (name, bytes), in their order, all dated
    STAMP. A name is text or, for a name in a code page, bytes."""
    with tempfile.TemporaryDirectory() as work:
        names = [os.fsencode(name) for name, _ in members]
        for name, (_, data) in zip(names, members):
            path = os.path.join(os.fsencode(work), name)
            write(path, data)
            os.utime(path, (EPOCH, EPOCH))
        env = dict(os.environ, TZ="UTC")
        if to_pipe:
            # zip cannot go back over what it wrote to a pipe: every member gets a data descriptor.
            result = subprocess.run(["zip", "-q"] + args + ["-"] + names, cwd=work, env=env, input=stdin,
                                    stdout=subprocess.PIPE, check=True)
            write(out, result.stdout)
            return
        target = os.path.join(work, "out.zip")
        subprocess.run(["zip", "-q"] + args + [target] + names, cwd=work, env=env, input=stdin, check=True)
        with open(target, "rb") as f:
            write(out, f.read())


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, as a pipe: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def python_zip(out, members, comment=b"", unseekable=False, compression=zipfile.ZIP_DEFLATED):
    """`members` holds (name, data) or (name, data, member comment)."""
    stream = Unseekable() if unseekable else io.BytesIO()
    with zipfile.ZipFile(stream, "w", compression) as z:
        z.comment = comment
        for member in members:
            info = zipfile.ZipInfo(member[0], STAMP)
            info.compress_type = compression
            if len(member) > 2:
                info.comment = member[2]
            z.writestr(info, member[1])
    write(out, bytes(stream.data if unseekable else stream.getvalue()))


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
    write(out, local + data + central + end)


def gpx(code, names):
    wpts = "".join(
        f'  <wpt lat="52.{i:04d}" lon="4.{i:04d}">\r\n    <name>{code}{i:02d}</name>\r\n'
        f'    <desc>{n} by someone</desc>\r\n    <groundspeak:cache>\r\n'
        f'      <groundspeak:name>{n}</groundspeak:name>\r\n    </groundspeak:cache>\r\n  </wpt>\r\n'
        for i, n in enumerate(names))
    return ('<?xml version="1.0" encoding="utf-8"?>\r\n<gpx version="1.0">\r\n  <desc>Pocket Query</desc>\r\n'
            + wpts + '</gpx>\r\n').encode()


def make_fixtures():
    def here(name):
        return os.path.join(FIXTURES, name)

    caches = gpx("GC1A", ["Old Mill", "Mühle am Bach", "Bridge", "Quarry"] * 8)
    waypoints = gpx("PK1A", ["Parking", "Stage 1", "Final"] * 4)
    # What the members hold, for the tests to compare with.
    write(here("caches.gpx"), caches)
    write(here("waypoints.gpx"), waypoints)
    pocket = [(b"1234567.gpx", caches), (b"1234567-wpts.gpx", waypoints)]
    # What the geocaching site sends, as Info-ZIP makes it, with its time extra fields.
    info_zip(here("pocket_query.zip"), [], pocket)
    # The same with an archive comment (read by zip -z from its input).
    info_zip(here("infozip_comment.zip"), ["-z"], pocket, stdin=b"Pocket query 1234567\n")
    # Written to a pipe: zip cannot go back to the headers, so every member has a descriptor.
    info_zip(here("infozip_streamed.zip"), [], pocket, to_pipe=True)
    # ZIP64 records throughout, though nothing needs them.
    info_zip(here("infozip_zip64.zip"), ["-fz"], pocket)
    # Stored, not deflated.
    info_zip(here("infozip_stored.zip"), ["-0"], pocket)
    # A name in a code page: the bytes of "Café.gpx" in Latin-1, without the UTF-8 flag.
    info_zip(here("infozip_codepage_name.zip"), [], [(b"Caf\xe9.gpx", caches)])
    # Traditional encryption.
    info_zip(here("infozip_encrypted.zip"), ["-P", "secret"], pocket)
    # The last piece of an archive split into parts of 64 KiB: its end says it is disk 1.
    noise = random.Random(1).randbytes(70000)
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "noise.bin"), noise)
        os.utime(os.path.join(work, "noise.bin"), (EPOCH, EPOCH))
        subprocess.run(["zip", "-q", "-s", "64k", "split.zip", "noise.bin"], cwd=work, env=dict(os.environ, TZ="UTC"),
                       check=True)
        with open(os.path.join(work, "split.zip"), "rb") as f:
            write(here("infozip_split_last_part.zip"), f.read())

    # Python's zipfile: member comments, an archive comment, a UTF-8 name.
    python_zip(here("python_comments.zip"),
               [("1234567.gpx", caches, b"the caches"), ("1234567-wpts.gpx", waypoints, b"their waypoints"),
                ("Mühle.txt", b"not a GPX file\n")], comment=b"made by zipfile")
    # Written to a stream that cannot seek: data descriptors with their signature.
    python_zip(here("python_streamed.zip"), [("1234567.gpx", caches), ("1234567-wpts.gpx", waypoints)],
               unseekable=True)
    # A name that climbs out of any folder it would be extracted into.
    python_zip(here("python_dotdot_name.zip"), [("../../x.gpx", caches), ("1234567.gpx", caches)])
    # Another method (bzip2).
    python_zip(here("python_bzip2.zip"), [("1234567.gpx", caches)], compression=zipfile.ZIP_BZIP2)

    # Descriptors without their signature, which the format allows and few write.
    write(here("unsigned_descriptors.zip"),
          hand_zip([(b"1234567.gpx", caches, len(caches)), (b"1234567-wpts.gpx", waypoints, len(waypoints))],
                   descriptor_signature=False))
    # A bomb: 16 MiB of zeros in 16 KiB, which every record says are 1000 bytes.
    write(here("bomb_lying_size.zip"), hand_zip([(b"bomb.gpx", bytes(16 << 20), 1000)]))

    # Two central records for one local record.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the duplicate name is the point
        python_zip(here("overlap_shared_record.zip"), [("a.gpx", caches), ("a.gpx", caches)])
    with open(here("overlap_shared_record.zip"), "rb") as f:
        data = bytearray(f.read())
    end = data.rindex(b"PK\x05\x06")
    central = struct.unpack_from("<I", data, end + 16)[0]
    second = data.index(b"PK\x01\x02", central + 4)
    struct.pack_into("<I", data, second + 42, 0)
    write(here("overlap_shared_record.zip"), bytes(data))


def make_run_zips(out_folder, caches_path, waypoints_path):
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


def main():
    if sys.argv[1:] == ["--fixtures"]:
        make_fixtures()
    elif len(sys.argv) == 4:
        make_run_zips(*sys.argv[1:4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
