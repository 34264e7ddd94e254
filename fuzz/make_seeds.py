#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, made at run time from the test corpus.

Usage: make_seeds.py CORPUS_DIR OUT_DIR

Writes OUT_DIR/<target>/ for every target: the corpus files of the kind the
target reads (cut to the target's input limit) and small damaged variants of
them, made the way a damaged file looks: truncated, with a sector wiped, with
bytes flipped, without its directory, with garbage in front. Nothing here is
meant to be kept: the seeds are made again on every run.
"""
import hashlib
import os
import random
import sys

def read_limits():
    """The input limit of every target, from targets.conf beside this file."""
    limits = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "targets.conf")) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) == 2:
                limits[fields[0]] = int(fields[1])
    return limits


MAX_LEN = read_limits()

SECTOR = 512


def corpus_files(corpus, folders, suffixes):
    for folder in folders:
        base = os.path.join(corpus, folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if name.lower().endswith(suffixes):
                path = os.path.join(base, name)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        yield name, f.read()


class Seeds:
    def __init__(self, out, target):
        self.folder = os.path.join(out, target)
        self.limit = MAX_LEN[target]
        os.makedirs(self.folder, exist_ok=True)
        self.count = 0

    def add(self, data):
        data = bytes(data[: self.limit])
        name = hashlib.sha1(data).hexdigest()
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
            self.count += 1


def flipped(data, rng, count, lo=0, hi=None):
    b = bytearray(data)
    hi = len(b) if hi is None else min(hi, len(b))
    if hi <= lo:
        return b
    for _ in range(count):
        b[rng.randrange(lo, hi)] ^= 1 << rng.randrange(8)
    return b


def wiped(data, start, length, value=0):
    b = bytearray(data)
    end = min(len(b), start + length)
    if start < end:
        b[start:end] = bytes([value]) * (end - start)
    return b


def doc_variants(data, rng):
    yield data
    for cut in (len(data) // 2, len(data) * 3 // 4, 5 * SECTOR, 2560, 8 * SECTOR + 17):
        yield data[:cut]
    yield wiped(data, 0, SECTOR)                    # compound header lost
    yield wiped(data, SECTOR, SECTOR)               # FIB lost
    yield wiped(data, 3 * SECTOR, SECTOR)           # text moved to sector 5
    yield wiped(data, len(data) // 3, 4 * SECTOR)   # a hole in the middle
    yield wiped(data, len(data) // 2, len(data))    # tail wiped
    yield flipped(data, rng, 8, SECTOR, 2 * SECTOR)  # damaged FIB
    yield flipped(data, rng, 32)


def zip_variants(data, rng):
    yield data
    for cut in (len(data) // 2, len(data) // 3, 4096):
        yield data[:cut]
    central = data.find(b"PK\x01\x02")
    if central > 0:
        yield data[:central]                          # directory lost
        yield data[:central] + b"PK\x05\x06" + bytes(18)
    yield b"\x00" * 100 + data                        # garbage in front
    yield wiped(data, len(data) // 2, 2048, 0xFF)
    yield flipped(data, rng, 16)
    # Every local header claims a data descriptor.
    b = bytearray(data)
    at = b.find(b"PK\x03\x04")
    while at >= 0 and at + 8 <= len(b):
        b[at + 6] |= 0x08
        at = b.find(b"PK\x03\x04", at + 4)
    yield b


def cancelled_early(data, limit, call):
    """The .doc text target cancels inputs of a length of 3n + 1 at the Word
    call their last byte names: the input cut to such a length, ending in
    one of the first calls."""
    b = bytearray(data[:limit])
    while len(b) % 3 != 1:
        b.pop()
    if b:
        b[-1] = call
    return b


def many_tiny_entries(limit):
    """A package of stored one-byte entries with long names and a wiped end:
    its rebuilt directory outgrows what the scan keeps in memory, so the
    fuzzer starts from the path that moves the directory to a work file."""
    out = bytearray()
    index = 0
    while len(out) + 71 + 22 <= limit * 3 // 5:
        name = (b"word/media/entry%d" % index).ljust(40, b"_")
        out += b"PK\x03\x04" + bytes([20, 0, 0, 0, 0, 0, 0, 0, 0, 0])
        out += index.to_bytes(4, "little") + (1).to_bytes(4, "little") * 2
        out += len(name).to_bytes(2, "little") + bytes(2) + name + b"x"
        index += 1
    return out + bytes(22)


def xml_entries(data, limit=4):
    """The first few XML parts of a package: their text and their deflated data."""
    import io
    import zipfile
    try:
        z = zipfile.ZipFile(io.BytesIO(data))
        names = [i for i in z.infolist() if i.filename.endswith(".xml") and i.compress_type == 8][:limit]
        for info in names:
            raw = z.read(info.filename)
            # the local header's own name and extra lengths, not the directory's
            extra = int.from_bytes(data[info.header_offset + 28: info.header_offset + 30], "little")
            start = info.header_offset + 30 + int.from_bytes(data[info.header_offset + 26: info.header_offset + 28], "little") + extra
            yield raw, data[start: start + info.compress_size]
    except Exception:
        return


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    rng = random.Random(11)
    docs = list(corpus_files(corpus, ("doc", "damaged-upstream"), (".doc",)))
    zips = list(corpus_files(corpus, ("docx", "damaged-upstream"), (".docx", ".docm", ".dotx")))

    classify = Seeds(out, "fuzz_classify")
    doc = Seeds(out, "fuzz_doc_structure")
    container = Seeds(out, "fuzz_doc_container")
    text = Seeds(out, "fuzz_doc_text")
    scan = Seeds(out, "fuzz_docx_scan")
    records = Seeds(out, "fuzz_docx_records")
    xml = Seeds(out, "fuzz_xml_salvage")
    mend = Seeds(out, "fuzz_docx_mend")

    for _, data in docs:
        for variant in doc_variants(data, rng):
            doc.add(variant)
            text.add(variant)
            container.add(variant)
        container.add(wiped(data, 0, SECTOR))         # no compound header
        for call in (0, 3, 9):
            text.add(cancelled_early(data, text.limit, call))
        classify.add(data)
        classify.add(data[:2559])
        classify.add(wiped(data, SECTOR, 2))          # no FIB identifier
    for _, data in zips:
        for variant in zip_variants(data, rng):
            scan.add(variant)
            mend.add(variant)
        for raw, deflated in xml_entries(data):
            xml.add(raw)
            xml.add(deflated)
            xml.add(deflated[: len(deflated) // 2])
            xml.add(wiped(deflated, len(deflated) // 3, 512))
            xml.add(flipped(deflated, rng, 3))
        classify.add(data)
        classify.add(data[:2559])
    # Two packages back to back, the way a copy can end up doubled.
    small = sorted((d for _, d in zips), key=len)[:4]
    for a, b in zip(small, small[1:]):
        scan.add(a + b)
    scan.add(many_tiny_entries(scan.limit))
    # The records target reads fields, not files: a few patterns suffice.
    for n in range(16):
        records.add(bytes(rng.randrange(256) for _ in range(24 + 16 * n)))
    records.add(b"\xFF" * 64)
    records.add(bytes(64))

    for s in (classify, doc, text, scan, records, xml, mend):
        print(f"{os.path.basename(s.folder)}: {s.count} seeds")
    if not docs or not zips:
        print(f"warning: few or no corpus files under {corpus}", file=sys.stderr)


if __name__ == "__main__":
    main()
