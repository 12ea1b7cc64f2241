#!/usr/bin/env python3
"""Checks what script/package wrote into RELEASE_DIR: the Windows zip, the
Debian package, the debug files beside them, the SDK's import libraries and
example, and that packaging the same programs again gives the same bytes.

  package_test.py CASE     (one of the classes below; ctest runs each)

Environment: RELEASE_DIR, SOURCE_DIR, PBO_VERSION (the CMake project's),
WINE_RUN (the Wine runner of the build tree).
"""
import gzip
import hashlib
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

RELEASE = os.environ["RELEASE_DIR"]
SOURCE = os.environ["SOURCE_DIR"]
VERSION = os.environ["PBO_VERSION"]
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                      text=True, check=True).stdout.strip()
ZIP = os.path.join(RELEASE, f"pbokit-{VERSION}-win32.zip")
DEB = os.path.join(RELEASE, f"pbokit_{VERSION}_{ARCH}.deb")
EPOCH = int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
    ["git", "-C", SOURCE, "log", "-1", "--format=%ct"], capture_output=True,
    text=True, check=True).stdout)

ZIP_FILES = [
    "SHA256SUMS", "pbo.exe", "pbokit.dll", "sdk/README.txt",
    "sdk/examples/Makefile", "sdk/examples/roundtrip.c",
    "sdk/include/pbokit.h", "sdk/lib/libpbokit.dll.a", "sdk/lib/pbokit.def",
    "sdk/lib/pbokit.lib", "texinstall.exe",
]
# (mode, path) of every item of the Debian package, all owned by root.
DEB_ITEMS = [
    ("drwxr-xr-x", "./"), ("drwxr-xr-x", "./usr/"),
    ("drwxr-xr-x", "./usr/bin/"), ("-rwxr-xr-x", "./usr/bin/pbo"),
    ("drwxr-xr-x", "./usr/share/"), ("drwxr-xr-x", "./usr/share/doc/"),
    ("drwxr-xr-x", "./usr/share/doc/pbokit/"),
    ("-rw-r--r--", "./usr/share/doc/pbokit/copyright"),
    ("drwxr-xr-x", "./usr/share/man/"), ("drwxr-xr-x", "./usr/share/man/man1/"),
    ("-rw-r--r--", "./usr/share/man/man1/pbo.1.gz"),
]
# The names a C caller of pbokit.h links against, and the exports they import.
IMPORT_SYMBOLS = ["__imp___PackPbo@20", "__imp___CompressPbo@20",
                  "__imp___DecompressPbo@20", "__imp___GetInfoDll@0"]


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, check=True,
                          text=kwargs.pop("text", True), **kwargs).stdout


def unpacked_zip(test):
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    with zipfile.ZipFile(ZIP) as z:
        z.extractall(folder)
    return folder


def unpacked_deb(test):
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    run("dpkg-deb", "-x", DEB, folder)
    return folder


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def section_names(path):
    objdump = "i686-w64-mingw32-objdump" if is_pe(path) else "objdump"
    out = run(objdump, "-h", path)
    return re.findall(r"^\s*\d+\s+(\S+)", out, re.M)


def debuglink(path):
    """(file name, CRC-32) held by a program's .gnu_debuglink section."""
    objcopy = "i686-w64-mingw32-objcopy" if is_pe(path) else "objcopy"
    with tempfile.TemporaryDirectory() as scratch:
        section = os.path.join(scratch, "section")
        run(objcopy, "--dump-section", ".gnu_debuglink=" + section, path,
            os.path.join(scratch, "copy"))
        data = open(section, "rb").read()
    name = data[:data.index(b"\0")].decode()
    return name, struct.unpack("<I", data[-4:])[0]


def pe_time_stamp(path):
    data = open(path, "rb").read(4096)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<I", data, header + 8)[0]


class ZipContents(unittest.TestCase):
    def test_exact_listing_in_byte_order_with_fixed_dates(self):
        with zipfile.ZipFile(ZIP) as z:
            infos = z.infolist()
        self.assertEqual([i.filename for i in infos], ZIP_FILES)
        # Zip times have two-second steps and no zone: the epoch in UTC.
        want = time.gmtime(max(EPOCH, 315532800))[:6]
        want = want[:5] + (want[5] // 2 * 2,)
        self.assertEqual({i.date_time for i in infos}, {want})

    def test_checksums_cover_every_other_file(self):
        folder = unpacked_zip(self)
        sums = {}
        for line in open(os.path.join(folder, "SHA256SUMS")).read().splitlines():
            digest, name = line.split("  ", 1)
            self.assertNotIn(name, sums)
            sums[name] = digest
        self.assertEqual(sorted(sums), ZIP_FILES[1:])
        for name, digest in sums.items():
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)

    def test_sdk_header_and_def_are_the_library_own(self):
        folder = unpacked_zip(self)
        for shipped, source in [("sdk/include/pbokit.h", "library/pbokit.h"),
                                ("sdk/lib/pbokit.def", "library/win32/pbokit.def")]:
            with open(os.path.join(folder, shipped), "rb") as a, \
                 open(os.path.join(SOURCE, source), "rb") as b:
                self.assertEqual(a.read(), b.read(), shipped)


class DebianPackage(unittest.TestCase):
    def test_contents_modes_owners_and_dates(self):
        listing = run("dpkg-deb", "-c", DEB, env=dict(os.environ, TZ="UTC"))
        items, dates = [], set()
        for line in listing.splitlines():
            mode, owner, _, day, minute, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", path)
            items.append((mode, path))
            dates.add(day + " " + minute)
        self.assertEqual(sorted(items, key=lambda i: i[1]),
                         sorted(DEB_ITEMS, key=lambda i: i[1]))
        self.assertEqual(dates, {time.strftime("%Y-%m-%d %H:%M", time.gmtime(EPOCH))})

    def test_metadata(self):
        def field(name):
            return run("dpkg-deb", "-f", DEB, name).strip()
        self.assertEqual(field("Package"), "pbokit")
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Architecture"), ARCH)
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^<>@]+@[^<>@]+>$")
        self.assertIn("libc6 (>= ", field("Depends"))
        self.assertIn("libstdc++6", field("Depends"))
        description = field("Description").splitlines()
        self.assertGreater(len(description), 1)
        pbo = os.path.join(unpacked_deb(self), "usr/bin/pbo")
        self.assertGreaterEqual(int(field("Installed-Size")) * 1024,
                                os.path.getsize(pbo))

    def test_extracted_pbo_runs_and_tells_the_project_version(self):
        pbo = os.path.join(unpacked_deb(self), "usr/bin/pbo")
        self.assertEqual(run(pbo, "--version"), f"pbo {VERSION}\n")

    def test_manual_page_compressed_without_name_or_time(self):
        path = os.path.join(unpacked_deb(self), "usr/share/man/man1/pbo.1.gz")
        raw = open(path, "rb").read()
        # gzip header: flags byte 3 (0: no file name), time in bytes 4..7.
        self.assertEqual(raw[3], 0)
        self.assertEqual(raw[4:8], b"\0\0\0\0")
        page = gzip.decompress(raw).decode()
        self.assertIn(f'.TH PBO 1 "{time.strftime("%Y-%m-%d", time.gmtime(EPOCH))}"'
                      f' "pbokit {VERSION}"', page)
        self.assertNotIn("@", page.replace("@example", ""))

    def test_manual_page_names_every_command_and_option(self):
        folder = unpacked_deb(self)
        pbo = os.path.join(folder, "usr/bin/pbo")
        page = gzip.decompress(open(os.path.join(
            folder, "usr/share/man/man1/pbo.1.gz"), "rb").read()).decode()
        page = page.replace("\\-", "-")
        for heading in ["NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS",
                        "EXAMPLES"]:
            self.assertIn(".SH " + heading, page)
        commands = re.findall(r"^  (\w+) ", run(pbo, "--help"), re.M)
        self.assertEqual(set(commands), {"list", "verify", "cat", "unpack", "pack"})
        for command in commands:
            self.assertRegex(page, r"\.BI? " + command + r"\b", command)
            for option in re.findall(r"--[a-z]+", run(pbo, command, "--help")):
                self.assertIn(option, page, f"{command} {option}")


class ShippedBinaries(unittest.TestCase):
    def shipped(self):
        zip_folder, deb_folder = unpacked_zip(self), unpacked_deb(self)
        return [os.path.join(zip_folder, n) for n in
                ("texinstall.exe", "pbokit.dll", "pbo.exe")] + \
               [os.path.join(deb_folder, "usr/bin/pbo")]

    def test_no_debug_sections_and_a_link_to_the_kept_debug_file(self):
        for path in self.shipped():
            name = os.path.basename(path)
            sections = section_names(path)
            self.assertEqual([s for s in sections if "debug_" in s], [], name)
            linked, crc = debuglink(path)
            self.assertEqual(linked, name + ".debug")
            debug_file = os.path.join(RELEASE, "debug", linked)
            with open(debug_file, "rb") as f:
                self.assertEqual(zlib.crc32(f.read()), crc, name)
            self.assertIn(".debug_info", section_names(debug_file), name)

    def test_no_time_stamp_and_no_build_path(self):
        build_path = os.path.realpath(SOURCE).encode()
        files = self.shipped() + [os.path.join(RELEASE, "debug", f)
                                  for f in os.listdir(os.path.join(RELEASE, "debug"))]
        for path in files:
            if is_pe(path):
                self.assertEqual(pe_time_stamp(path), 0, path)
            with open(path, "rb") as f:
                self.assertNotIn(build_path, f.read(), path)


EXPORTS = ["_CompressPbo", "_DecompressPbo", "_GetInfoDll", "_PackPbo"]


class ImportLibraries(unittest.TestCase):
    def test_both_define_the_decorated_import_symbols(self):
        folder = unpacked_zip(self)
        for nm, library in [("i686-w64-mingw32-nm", "sdk/lib/libpbokit.dll.a"),
                            ("llvm-nm", "sdk/lib/pbokit.lib")]:
            symbols = set(re.findall(r"\S+$", run(nm, os.path.join(folder, library)), re.M))
            for symbol in IMPORT_SYMBOLS:
                self.assertIn(symbol, symbols, library)

    def test_mingw_library_imports_the_plain_export_names(self):
        # Each import member's hint/name entry: a 2-byte hint, then the name.
        library = os.path.join(unpacked_zip(self), "sdk/lib/libpbokit.dll.a")
        dump = run("i686-w64-mingw32-objdump", "-s", "-j", ".idata$6", library)
        names = []
        for block in dump.split("Contents of section .idata$6:")[1:]:
            data = b"".join(bytes.fromhex(line[6:41].replace(" ", ""))
                            for line in block.splitlines()
                            if re.match(r"^ [0-9a-f]{4} ", line))
            if len(data) > 2 and data[2:3] != b"\0":
                names.append(data[2:data.index(b"\0", 2)].decode())
        self.assertEqual(sorted(names), EXPORTS)

    def test_msvc_library_imports_the_plain_export_names(self):
        # A short import member names its symbol and how the imported name
        # follows from it; "undecorate" drops the first character and the
        # @n suffix (__PackPbo@20 imports _PackPbo).
        library = os.path.join(unpacked_zip(self), "sdk/lib/pbokit.lib")
        dump = run("llvm-readobj", library)
        members = re.findall(r"Format: COFF-import-file\n.*?Name type: (\w+)\n"
                             r"Symbol: __imp_(\S+)", dump, re.S)
        self.assertEqual(len(members), len(EXPORTS))
        imported = []
        for name_type, symbol in members:
            self.assertEqual(name_type, "undecorate", symbol)
            imported.append(symbol[1:].split("@")[0])
        self.assertEqual(sorted(imported), EXPORTS)


class SdkExample(unittest.TestCase):
    """The example, built from the unpacked zip with each import library,
    packs a small tree with _CompressPbo and unpacks it with _DecompressPbo
    under Wine, with the DLL of the zip beside it."""

    def test_round_trip_with_each_import_library(self):
        folder = unpacked_zip(self)
        examples = os.path.join(folder, "sdk", "examples")
        shutil.copy(os.path.join(folder, "pbokit.dll"), examples)
        tree = os.path.join(folder, "work", "data")
        files = {"readme.txt": b"hello\r\n" * 300,
                 "textures/sky.paa": random.Random(7).randbytes(70000),
                 "textures/empty.paa": b""}
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            with open(os.path.join(tree, name), "wb") as f:
                f.write(content)
        for library in ["../lib/libpbokit.dll.a", "../lib/pbokit.lib"]:
            with self.subTest(library=library):
                run("make", "-B", "-C", examples, "IMPORT_LIBRARY=" + library)
                imports = run("i686-w64-mingw32-objdump", "-p",
                              os.path.join(examples, "roundtrip.exe"))
                dll_part = imports.split("DLL Name: pbokit.dll")[1].split("DLL Name")[0]
                self.assertEqual(sorted(re.findall(r"\b(_\w+Pbo|_GetInfoDll)\b", dll_part)),
                                 ["_CompressPbo", "_DecompressPbo", "_GetInfoDll"])
                out = os.path.join(folder, "out")
                shutil.rmtree(out, ignore_errors=True)
                windows = lambda p: "Z:" + p.replace("/", "\\")
                result = subprocess.run(
                    [os.environ["WINE_RUN"], os.path.join(examples, "roundtrip.exe"),
                     windows(tree), windows(out)],
                    cwd=examples, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Pbokit Dynamic-link library", result.stdout)
                self.assertRegex(result.stdout, r'_CompressPbo .*: 1 \(label "100 %"\)')
                self.assertRegex(result.stdout, r'_DecompressPbo .*: 1 \(label "100 %"\)')
                self.assertTrue(os.path.isfile(os.path.join(out, "data.pbo")))
                for name, content in files.items():
                    with open(os.path.join(out, "unpacked", "data", name), "rb") as f:
                        self.assertEqual(f.read(), content, name)


class Repeatable(unittest.TestCase):
    def test_packaging_again_elsewhere_gives_the_same_bytes(self):
        again = tempfile.mkdtemp(prefix="another-release-folder-")
        self.addCleanup(shutil.rmtree, again)
        run(os.path.join(SOURCE, "script", "package"), "--out", again)
        for folder, _, names in os.walk(RELEASE):
            for name in names:
                first = os.path.join(folder, name)
                second = os.path.join(again, os.path.relpath(first, RELEASE))
                with open(first, "rb") as a, open(second, "rb") as b:
                    self.assertEqual(a.read() == b.read(), True, first)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
