#!/usr/bin/env python3
"""Writes the packages the package-salvage benchmark scans, into FOLDER:

  intact/tempDoc.zip     a Word-like package of about SIZE_MB megabytes: the usual
                         parts, a large deflated document part, large stored
                         pictures (incompressible) and deflated media
  truncated/tempDoc.zip  the same cut to 90%
  garbage/tempDoc.zip    the same with 100 MB of random bytes put in the middle
  noise/tempDoc.zip      SIZE_MB megabytes of random bytes with no entry at all
  plus intact.docx, truncated.docx, garbage.docx beside them for other tools

usage: make_large_docx.py FOLDER [SIZE_MB]
"""
import os
import random
import sys
import zipfile

MB = 1 << 20


def document_xml(size):
    rng = random.Random(7)
    words = ["salvage", "package", "entry", "chunk", "directory", "record", "offset", "Word"]
    para = []
    total = 0
    while total < size:
        text = " ".join(rng.choice(words) for _ in range(40))
        p = "<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % text
        para.append(p)
        total += len(p)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
            + "".join(para) + "</w:body></w:document>").encode()


def write_package(path, size_mb):
    stored_total = size_mb * MB * 80 // 100
    picture = 30 * MB
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="jpeg" ContentType="image/jpeg"/>'
                   '<Default Extension="bmp" ContentType="image/bmp"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                   '</Relationships>')
        z.writestr("word/document.xml", document_xml(8 * MB))
        z.writestr("word/styles.xml", b"<w:styles/>" * 1000)
        count = 0
        while count * picture < stored_total:
            count += 1
            z.writestr(zipfile.ZipInfo("word/media/image%d.jpeg" % count), os.urandom(picture),
                       compress_type=zipfile.ZIP_STORED)
        rest = size_mb * MB - count * picture
        rng = random.Random(11)
        index = 0
        while rest > 2 * MB:
            index += 1
            # Compressible picture data: runs of a few colours.
            data = bytes(rng.choice(b"\x00\x10\x80\xff") for _ in range(4096)) * 512
            info = zipfile.ZipInfo("word/media/bitmap%d.bmp" % index)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
            rest -= 2 * MB
        z.writestr("docProps/app.xml", "<Properties/>")


def link_into(folder, name, source):
    os.makedirs(os.path.join(folder, name), exist_ok=True)
    target = os.path.join(folder, name, "tempDoc.zip")
    if os.path.exists(target):
        os.remove(target)
    os.link(source, target)


def main():
    folder = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    os.makedirs(folder, exist_ok=True)
    intact = os.path.join(folder, "intact.docx")
    write_package(intact, size_mb)
    data = open(intact, "rb").read()

    truncated = os.path.join(folder, "truncated.docx")
    with open(truncated, "wb") as f:
        f.write(data[: len(data) * 9 // 10])

    garbage = os.path.join(folder, "garbage.docx")
    middle = len(data) // 2
    with open(garbage, "wb") as f:
        f.write(data[:middle])
        for _ in range(100):
            f.write(os.urandom(MB))
        f.write(data[middle:])

    noise = os.path.join(folder, "noise.bin")
    with open(noise, "wb") as f:
        for _ in range(size_mb):
            f.write(os.urandom(MB))

    for name, source in (("intact", intact), ("truncated", truncated), ("garbage", garbage), ("noise", noise)):
        link_into(folder, name, source)
    for name in ("intact", "truncated", "garbage", "noise"):
        print(name, os.path.getsize(os.path.join(folder, name, "tempDoc.zip")))


if __name__ == "__main__":
    main()
