#!/usr/bin/python3
# Writes the seed archives of the archive reader's fuzz target into
# fuzz/seeds/archive_reader: small archives of every method the reader
# decodes and of the cases it must refuse, so that a run starts past "Not a
# zip archive". Made with the tools the zip tests use (Python's zipfile, 7z,
# Info-ZIP zip, libzstd); run it again only to change the seeds.
import ctypes
import os
import struct
import subprocess
import tempfile
import zipfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds", "archive_reader")
os.makedirs(out, exist_ok=True)

# Text that repeats, then bytes that do not: every decoder has both kinds of work.
content = b"Row 1: k2, p2 to the marker, slip marker, knit to end.\n" * 4 + bytes(range(256))[::7]
meta = b'{"version":1,"id":"p","title":"Chart"}'


def python_zip(name, method):
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, "w", compression=method) as z:
        z.writestr("project.json", meta)
        z.writestr("patterns/p/chart.pdf", content)
        z.writestr("notes/", b"")


def tool_zip(name, command):
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "patterns", "p"))
        with open(os.path.join(work, "project.json"), "wb") as f:
            f.write(meta)
        with open(os.path.join(work, "patterns", "p", "chart.pdf"), "wb") as f:
            f.write(content)
        subprocess.run(command, shell=True, cwd=work, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "m.zip"), "rb") as f:
            data = f.read()
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def zstd_zip(name):
    zstd = ctypes.CDLL("libzstd.so.1")
    zstd.ZSTD_compressBound.restype = ctypes.c_size_t
    bound = zstd.ZSTD_compressBound(ctypes.c_size_t(len(content)))
    buf = ctypes.create_string_buffer(bound)
    zstd.ZSTD_compress.restype = ctypes.c_size_t
    n = zstd.ZSTD_compress(buf, ctypes.c_size_t(bound), content, ctypes.c_size_t(len(content)), 3)
    data = buf.raw[:n]
    crc = zlib.crc32(content)
    entry = b"patterns/p/chart.pdf"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0x21, crc, len(data), len(content), len(entry), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 63, 0, 93, 0, 0x21, crc, len(data),
                          len(content), len(entry), 0, 0, 0, 0, 0o100644 << 16, 0)
    body = local + entry + data
    cd = central + entry
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(cd), len(body), 0)
    with open(os.path.join(out, name), "wb") as f:
        f.write(body + cd + end)


python_zip("stored.zip", zipfile.ZIP_STORED)
python_zip("deflate.zip", zipfile.ZIP_DEFLATED)
python_zip("bzip2.zip", zipfile.ZIP_BZIP2)
python_zip("lzma.zip", zipfile.ZIP_LZMA)
tool_zip("deflate64.zip", "7z a -tzip -mm=Deflate64 m.zip project.json patterns")
tool_zip("xz.zip", "7z a -tzip -mm=XZ m.zip project.json patterns")
tool_zip("ppmd.zip", "7z a -tzip -mm=PPMd m.zip project.json patterns")
tool_zip("encrypted.zip", "zip -q -P secret m.zip project.json patterns/p/chart.pdf")
tool_zip("zip64.zip", "zip -q -fz m.zip project.json patterns/p/chart.pdf")
tool_zip("descriptor.zip", "cat patterns/p/chart.pdf | zip -q -fd - - > m.zip")
zstd_zip("zstd.zip")
