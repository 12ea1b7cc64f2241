#!/usr/bin/env python3
"""pbo.exe under Wine against the native pbo and against pbokit.dll.

The same archives listed, the same trees packed and unpacked, by both
programs, in time zones with and without daylight saving in effect; the
entries of `pbo pack --compress` against those of _CompressPbo. Run one test
as `wine_compare.py CliWine.test_name`; the programs are named by the
environment: PBO, PBO_EXE, WINE_RUN, DLL_PACK, PBOKIT_DLL.
"""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

PBO = os.environ.get("PBO", "")
PBO_EXE = os.environ.get("PBO_EXE", "")
WINE_RUN = os.environ.get("WINE_RUN", "")
DLL_PACK = os.environ.get("DLL_PACK", "")
PBOKIT_DLL = os.environ.get("PBOKIT_DLL", "")

SRPC = 0x43707273
# Zones where daylight saving is in effect now (one of the two, whatever the
# date) and one without it.
ZONES = ["UTC", "America/New_York", "Australia/Sydney"]
SUMMER = 1120737600  # 2005-07-07 12:00:00 UTC
WINTER = 1105099201  # 2005-01-07 12:00:01 UTC


def win(path):
    """The path as Wine's drive Z: shows a path of this system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(program, args, tz="UTC"):
    env = dict(os.environ, TZ=tz)
    command = [WINE_RUN, program] if program.endswith(".exe") else [program]
    return subprocess.run(command + args, capture_output=True, env=env, timeout=300)


def native(args, tz="UTC"):
    return run(PBO, args, tz)


def exe(args, tz="UTC"):
    return run(PBO_EXE, args, tz)


def entry(name, data, method=0, original=0, stamp=SUMMER):
    return (name, method, original, stamp, data)


def literal(name, content, stamp=SUMMER):
    """A compressed entry written as literal groups with its checksum."""
    data = bytearray()
    for i in range(0, len(content), 8):
        piece = content[i:i + 8]
        data.append((1 << len(piece)) - 1)
        data += piece
    data += struct.pack("<I", sum(content) & 0xFFFFFFFF)
    return entry(name, bytes(data), SRPC, len(content), stamp)


def archive(entries, prefix=b""):
    """Header table, terminating entry, data: a hand-made archive."""
    head = b"".join(n + b"\0" + struct.pack("<IiIii", m, o, 0, s, len(d))
                    for n, m, o, s, d in entries)
    return prefix + head + b"\0" * 21 + b"".join(e[4] for e in entries)


def entries_of(data):
    """{name: (method, original size, time stamp, data)}, data by data size."""
    found, at = {}, 0
    table = []
    while True:
        end = data.index(b"\0", at)
        name = data[at:end]
        method, original, _, stamp, size = struct.unpack_from("<IiIii", data, end + 1)
        at = end + 21
        if not name:
            break
        table.append((name, method, original, stamp, size))
    for name, method, original, stamp, size in table:
        found[name] = (method, original, stamp, data[at:at + size])
        at += size
    assert at == len(data), "bytes after the data"
    return found


def make_tree(root):
    """Names that sort apart by bytes and by case, folders, an empty file,
    compressible data, times in summer and in winter."""
    text = b"".join(b"line %d of a mod's config, some words repeat\r\n" % i
                    for i in range(6000))
    files = {
        "Readme.txt": (b"read me", SUMMER),
        "a.txt": (b"after the folder a", WINTER),
        "a/b/config.cfg": (text, SUMMER),
        "a-": (b"between a and a.txt", WINTER),
        "B.txt": (b"upper case first", SUMMER),
        "empty": (b"", SUMMER),
        "z/tex.paa": (bytes((i * 7919 >> 9) & 0xFF for i in range(150000)), WINTER),
    }
    for name, (content, stamp) in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (stamp, stamp))
    os.makedirs(os.path.join(root, "no files"), exist_ok=True)


class CliWine(unittest.TestCase):
    def setUp(self):
        for name, value in [("PBO", PBO), ("PBO_EXE", PBO_EXE), ("WINE_RUN", WINE_RUN)]:
            self.assertTrue(os.path.isfile(value), "%s not found: %r (build both trees)" % (name, value))
        self.dir = tempfile.mkdtemp(prefix="pbo-wine-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_list_matches_native(self):
        product = bytearray(46)
        product[34:44] = b"Vavoziveve"
        archives = {
            "mixed.pbo": archive([entry(b"readme.txt", b"hello"),
                                  literal(b"tex/a.paa", b"abcdefghij", stamp=-1),
                                  entry(b"empty", b"", SRPC),
                                  entry(b"odd.bin", b"xyz", 0x12345678)], bytes(product)),
            "names.pbo": archive([entry(b'q"uote', b""), entry(b"tab\there", b""),
                                  entry(b"\xe9t\xe9", b""), entry(b"caf\xc3\xa9", b"")]),
            "none.pbo": archive([]),
        }
        for name, data in archives.items():
            path = self.write(name, data)
            for form in (["--json"], []):
                mine, theirs = native(["list"] + form + [path]), exe(["list"] + form + [win(path)])
                self.assertEqual(theirs.returncode, 0, theirs.stderr)
                self.assertEqual(mine.returncode, 0, mine.stderr)
                self.assertEqual(theirs.stdout, mine.stdout, name)
                if form:
                    json.loads(theirs.stdout)  # valid JSON, whatever the names
        cut = self.write("cut.pbo", archives["mixed.pbo"][:60])
        theirs = exe(["list", win(cut)])
        self.assertEqual(theirs.returncode, 1)
        self.assertEqual(theirs.stderr, ("pbo: %s: header table ends before its last entry\n"
                                         % win(cut)).encode())

    def test_pack_matches_native(self):
        make_tree(self.path("src"))
        modes = [[], ["--compress"], ["--compress", "-j", "1"]]
        for zone in ZONES:
            for mode in modes:
                mine = native(["pack", self.path("src"), "-o", self.path("mine.pbo")] + mode, zone)
                theirs = exe(["pack", win(self.path("src")), "-o", win(self.path("theirs.pbo"))]
                             + mode, zone)
                self.assertEqual(mine.returncode, 0, mine.stderr)
                self.assertEqual(theirs.returncode, 0, theirs.stderr)
                self.assertEqual(theirs.stdout + theirs.stderr, b"")
                self.assertEqual(self.read("theirs.pbo"), self.read("mine.pbo"), (zone, mode))

    def test_compressed_data_matches_compress_pbo(self):
        self.assertTrue(os.path.isfile(DLL_PACK), DLL_PACK)
        make_tree(self.path("src"))
        os.makedirs(self.path("out"))
        for zone in ["UTC", "Australia/Sydney"]:
            done = run(DLL_PACK, [win(PBOKIT_DLL), "compressed", win(self.path("src")),
                                  win(self.path("out"))], zone)
            self.assertEqual(done.returncode, 0, done.stderr)
            mine = native(["pack", "--compress", self.path("src"), "-o", self.path("mine.pbo")], zone)
            self.assertEqual(mine.returncode, 0, mine.stderr)
            library = entries_of(self.read("out/src.pbo"))
            ours = entries_of(self.read("mine.pbo"))
            self.assertEqual(sorted(library), sorted(ours))
            for name, fields in library.items():
                self.assertEqual(fields[0], SRPC, name)
                self.assertEqual(ours[name], fields, (zone, name))

    def test_unpack_matches_native(self):
        make_tree(self.path("src"))
        self.assertEqual(native(["pack", "--compress", self.path("src"),
                                 "-o", self.path("a.pbo")]).returncode, 0)
        for zone in ZONES:
            mine = native(["unpack", "-f", self.path("a.pbo"), "-o", self.path("mine")], zone)
            theirs = exe(["unpack", "-f", win(self.path("a.pbo")), "-o", win(self.path("theirs"))],
                         zone)
            self.assertEqual(mine.returncode, 0, mine.stderr)
            self.assertEqual(theirs.returncode, 0, theirs.stderr)
            for folder, _, files in os.walk(self.path("mine")):
                for name in files:
                    a = os.path.join(folder, name)
                    b = os.path.join(self.path("theirs"), os.path.relpath(a, self.path("mine")))
                    with open(a, "rb") as fa, open(b, "rb") as fb:
                        self.assertEqual(fa.read(), fb.read(), a)
                    self.assertEqual(int(os.stat(a).st_mtime), int(os.stat(b).st_mtime),
                                     (zone, a))

    def test_cat_writes_the_bytes_unchanged(self):
        content = bytes(range(256)) + b"\r\n\n\x1a\x00end\r"
        path = self.write("a.pbo", archive([entry(b"x\\bin.dat", content),
                                            literal(b"lit.txt", b"line\r\nline\n")]))
        self.assertEqual(exe(["cat", win(path), "x/bin.dat"]).stdout, content)
        self.assertEqual(exe(["cat", win(path), "lit.txt"]).stdout, b"line\r\nline\n")

    def test_errors_and_exit_status(self):
        missing = win(self.path("none.pbo"))
        r = exe(["verify", missing])
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", ("pbo: %s: no such file\n" % missing).encode()))
        r = exe(["list"])
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, b"pbo: missing operand; usage: pbo list ARCHIVE\n")
        self.assertEqual(exe(["--version"]).stdout, native(["--version"]).stdout)


if __name__ == "__main__":
    unittest.main()
