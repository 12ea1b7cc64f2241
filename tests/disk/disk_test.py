#!/usr/bin/env python3
"""pbokit.dll on a real disk under Wine, driven from the Linux side.

Each test runs the library's packers through pack_call.exe, a program of its
own that loads the deliverable dist/pbokit.dll, and looks at the files they
leave:

  KilledPackLeavesAWholeArchive
      A stored pack of a tree of 400 MB over an earlier archive is
      killed (SIGKILL to the Windows process) at moments spread over its run.
      After each kill the archive's name holds the earlier archive or the
      complete new one, byte for byte, and ".bak", where present, the earlier
      archive or the older backup; the next pack starts on what the kill left.
  KilledThenFailingPackLeavesAWholeArchive
      A pack killed halfway, then a pack that fails because another process
      holds a source file: the earlier archive stays whole under its name and
      nothing else is left; once the file is free a pack succeeds.
  FullDiskKeepsThePreviousArchive
      On a 16 MiB tmpfs mounted by the test (root needed; otherwise the test
      says why and is skipped), a pack too large for the free space fails
      with a box and leaves the earlier archive alone and nothing beside it;
      a pack that fits then succeeds with the earlier archive as ".bak".
  NestedMountsArePackedWhole
      A source folder that is a tmpfs with another tmpfs mounted inside it
      (root needed, as above). Wine gives such volumes the serial number 0,
      and both roots have the same file index: the inner one is still
      packed, with every file of both.

Usage: disk_test.py TEST --wine WINE_RUN --pack-call EXE --dll DLL --scratch DIR
Exit status: 0 passed, 1 failed, 77 skipped.
"""
import argparse
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import time

SKIPPED = 77
TREE_MB = 400  # a stored pack of it takes about a second


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def digest(path):
    """SHA-256 of a file, or None when there is no file."""
    if not os.path.isfile(path):
        return None
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def make_tree(root, files, size):
    """`files` files of `size` random bytes (which no encoder can shrink)
    below `root`, in ten subfolders, all with one time stamp."""
    for i in range(files):
        folder = os.path.join(root, "dir%d" % (i % 10))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "file%d.paa" % i)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        os.utime(path, (1120737600, 1120737600))


class Disk:
    """A scratch folder with pack_call.exe and the DLL beside it."""

    def __init__(self, args):
        self.wine = args.wine
        self.root = os.path.abspath(args.scratch)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(os.path.join(self.root, "bin"))
        self.exe = os.path.join(self.root, "bin", "pack_call.exe")
        shutil.copy(args.pack_call, self.exe)
        shutil.copy(args.dll, os.path.join(self.root, "bin", "pbokit.dll"))

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self, *words):
        """Starts pack_call; the process is the Windows process itself
        (wine-run and wine exec into it), so killing it kills the pack."""
        return subprocess.Popen([self.wine, self.exe] + list(words), stdout=subprocess.PIPE,
                                stdin=subprocess.PIPE, text=True)

    def pack(self, source, destination, verb="pack"):
        """Runs one pack to its end. @return (result, boxes, seconds of the
        call itself)."""
        proc = self.start(verb, wine_path(source), wine_path(destination))
        line = proc.stdout.readline()
        check(line.strip() == "start", "pack_call did not start: %r" % line)
        began = time.monotonic()
        out = proc.communicate()[0]
        seconds = time.monotonic() - began
        boxes = [l[4:] for l in out.splitlines() if l.startswith("box ")]
        results = [l for l in out.splitlines() if l.startswith("result ")]
        check(len(results) == 1, "no result: %r" % out)
        return int(results[0].split()[1]), boxes, seconds

    def killed_pack(self, source, destination, moment):
        """Starts a pack and kills it as soon as `moment(seconds)` is true,
        asked every half millisecond with the time since the call began.
        @return (killed, seconds): whether it was killed rather than ended
        by itself, and when."""
        proc = self.start("pack", wine_path(source), wine_path(destination))
        line = proc.stdout.readline()
        check(line.strip() == "start", "pack_call did not start: %r" % line)
        began = time.monotonic()
        while proc.poll() is None and not moment(time.monotonic() - began):
            time.sleep(0.0005)
        seconds = time.monotonic() - began
        ended = proc.poll() is not None
        if not ended:
            proc.send_signal(signal.SIGKILL)
        proc.communicate()
        return not ended, seconds

    def hold(self, path):
        """Another process holding `path` open, sharing nothing."""
        proc = self.start("hold", wine_path(path))
        line = proc.stdout.readline()
        check(line.strip() == "held", "cannot hold %s: %r" % (path, line))
        return proc


def release(proc):
    proc.stdin.close()
    proc.wait()


class Game:
    """The game folder: the archive, its backup, and what the states hold."""

    def __init__(self, folder, names):
        self.folder = folder
        self.archive = os.path.join(folder, "O.pbo")
        self.bak = self.archive + ".bak"
        self.tmp = self.archive + ".tmp"
        self.names = dict(names)  # digest -> what it is

    def holding(self, path):
        d = digest(path)
        return "missing" if d is None else self.names.get(d, "something else")

    def extra_files(self, allowed):
        return sorted(set(os.listdir(self.folder)) - set(allowed))


def written(folder, count):
    """A moment for Disk.killed_pack: the file a pack writes in `folder`,
    whatever its name, has reached `count` bytes. That is any file there
    written since this call (a temporary file left by an earlier kill is
    truncated and written again)."""
    since = time.time_ns()

    def moment(_):
        for entry in os.scandir(folder):
            try:
                st = entry.stat()
            except FileNotFoundError:
                continue  # renamed or removed by the pack since the listing
            if st.st_mtime_ns > since and st.st_size >= count:
                return True
        return False
    return moment


def after(delay):
    """A moment for Disk.killed_pack: `delay` seconds into the call."""
    return lambda seconds: seconds >= delay


def prepare_kill_scene(disk, files):
    """The tree, the earlier archive, an older backup, and the new archive
    that a complete pack writes (made once, to compare with)."""
    make_tree(disk.path("src", "O"), files, 1 << 20)
    make_tree(disk.path("old_src", "O"), 4, 1 << 16)
    os.makedirs(disk.path("old"))
    result, boxes, _ = disk.pack(disk.path("old_src", "O"), disk.path("old"))
    check(result == 1 and not boxes, "the earlier archive could not be made: %r" % boxes)
    os.makedirs(disk.path("ref"))
    result, boxes, seconds = disk.pack(disk.path("src", "O"), disk.path("ref"))
    check(result == 1 and not boxes, "the reference pack failed: %r" % boxes)
    old = disk.path("old", "O.pbo")
    new = disk.path("ref", "O.pbo")
    os.makedirs(disk.path("game"))
    game = Game(disk.path("game"), [(digest(old), "earlier archive"),
                                    (digest(new), "new archive")])
    game.names[hashlib.sha256(b"older backup").hexdigest()] = "older backup"
    return game, old, seconds


def reset_game(game, old):
    """The earlier archive and an older backup under their names; a
    temporary file left by a killed pack stays. The names are removed first:
    the two may be names of one file."""
    for path in (game.archive, game.bak):
        if os.path.exists(path):
            os.remove(path)
    shutil.copyfile(old, game.archive)
    with open(game.bak, "wb") as f:
        f.write(b"older backup")


def expect_whole(game, what):
    archive = game.holding(game.archive)
    bak = game.holding(game.bak)
    check(archive in ("earlier archive", "new archive"),
          "%s: the archive's name holds %s" % (what, archive))
    check(bak in ("missing", "earlier archive", "older backup"),
          "%s: .bak holds %s" % (what, bak))
    if archive == "new archive":
        check(bak == "earlier archive", "%s: new archive but .bak holds %s" % (what, bak))
    extra = game.extra_files(["O.pbo", "O.pbo.bak", "O.pbo.tmp"])
    check(not extra, "%s: files beside the archive: %s" % (what, extra))
    return archive


def test_killed_pack(args):
    disk = Disk(args)
    game, old, seconds = prepare_kill_scene(disk, TREE_MB)
    size = os.path.getsize(disk.path("ref", "O.pbo"))
    print("a complete pack of %d MB takes %.0f ms" % (TREE_MB, seconds * 1000))

    # At once; when a tenth, two tenths, ... of the new archive is written;
    # when all of it is (flushing, closing, renaming); and after the end.
    # Each is made when its pack starts, after the last kill.
    moments = ([("at once", lambda: after(0))] +
               [("%d%% written" % (10 * k), lambda k=k: written(game.folder, k * size // 10))
                for k in range(1, 10)] +
               [("all written", lambda: written(game.folder, size)),
                ("three times as long as a whole pack", lambda: after(seconds * 3))])
    seen = []
    for i, (what, make_moment) in enumerate(moments):
        reset_game(game, old)
        killed, elapsed = disk.killed_pack(disk.path("src", "O"), game.folder, make_moment())
        tmp = os.path.getsize(game.tmp) if os.path.isfile(game.tmp) else None
        archive = expect_whole(game, "moment %d" % i)
        seen.append(archive)
        print("moment %2d, %s: %s after %4.0f ms; O.pbo: %s; .bak: %s; temporary file: %s" % (
            i, what, "killed" if killed else "ended by itself", elapsed * 1000, archive,
            game.holding(game.bak), "none" if tmp is None else "%d bytes" % tmp))
    # The pack after the last kill finds its stale temporary file.
    reset_game(game, old)
    result, boxes, _ = disk.pack(disk.path("src", "O"), game.folder)
    check(result == 1 and not boxes, "the pack after the kills failed: %r" % boxes)
    check(game.holding(game.archive) == "new archive", "no new archive after the kills")
    check(game.holding(game.bak) == "earlier archive", "no backup after the kills")
    check(not os.path.exists(game.tmp), "the temporary file survived a finished pack")
    print("%d moments: %s" % (len(seen), ", ".join(
        "%d %s" % (i, s) for i, s in enumerate(seen))))
    check("earlier archive" in seen, "no kill came before the end of the pack")
    shutil.rmtree(disk.root, ignore_errors=True)


def test_killed_then_failing_pack(args):
    disk = Disk(args)
    game, old, seconds = prepare_kill_scene(disk, TREE_MB)
    reset_game(game, old)
    half = os.path.getsize(disk.path("ref", "O.pbo")) // 2
    killed, _ = disk.killed_pack(disk.path("src", "O"), game.folder, written(game.folder, half))
    check(killed, "the pack ended before it could be killed")
    after_kill = expect_whole(game, "after the kill")
    print("killed halfway: O.pbo: %s, temporary file: %s" % (
        after_kill,
        "%d bytes" % os.path.getsize(game.tmp) if os.path.exists(game.tmp) else "none"))

    locked = disk.path("src", "O", "dir9", "file%d.paa" % (TREE_MB - 1))
    holder = disk.hold(locked)
    try:
        result, boxes, _ = disk.pack(disk.path("src", "O"), game.folder)
    finally:
        release(holder)
    print("pack with a locked source file: result %d, boxes %r" % (result, boxes))
    check(result == 0, "the pack with a locked source file succeeded")
    check(boxes == ["Error has occured|Cann't open file: \\r\\n%s\\r\\n"
                    "File can be opened by other process." % wine_path(locked)],
          "boxes: %r" % boxes)
    check(game.holding(game.archive) == after_kill,
          "the archive's name holds %s" % game.holding(game.archive))
    check(sorted(os.listdir(game.folder)) == ["O.pbo"],
          "left beside the archive: %s" % sorted(os.listdir(game.folder)))

    result, boxes, _ = disk.pack(disk.path("src", "O"), game.folder)
    check(result == 1 and not boxes, "the pack once the file was free failed: %r" % boxes)
    check(game.holding(game.archive) == "new archive", "no new archive")
    check(game.holding(game.bak) == after_kill, ".bak holds %s" % game.holding(game.bak))
    check(sorted(os.listdir(game.folder)) == ["O.pbo", "O.pbo.bak"],
          "left beside the archive: %s" % sorted(os.listdir(game.folder)))
    shutil.rmtree(disk.root, ignore_errors=True)


def test_full_disk(args):
    volume = os.path.join(os.path.abspath(args.scratch), "volume")
    if os.path.ismount(volume):  # left by an interrupted run
        subprocess.run(["umount", "-l", volume])
    disk = Disk(args)
    os.makedirs(volume)
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", volume],
                           capture_output=True, text=True)
    if mount.returncode != 0:
        print("skipped: a tmpfs cannot be mounted here (%s)" %
              (mount.stderr.strip() or "mount exited with %d" % mount.returncode))
        shutil.rmtree(disk.root, ignore_errors=True)
        return SKIPPED
    try:
        for verb in ("pack", "compress"):
            full_disk_case(disk, volume, verb)
            for name in os.listdir(volume):
                os.remove(os.path.join(volume, name))
    finally:
        if subprocess.run(["umount", volume]).returncode != 0:
            subprocess.run(["umount", "-l", volume])
    shutil.rmtree(disk.root, ignore_errors=True)
    return 0


def full_disk_case(disk, volume, verb):
    """Earlier archive of 6 MiB on the 16 MiB volume; a tree of 12 MiB does
    not fit beside it, one of 3 MiB does."""
    for name, files in (("earlier", 6), ("large", 12), ("fitting", 3)):
        if not os.path.isdir(disk.path(name, "O")):
            make_tree(disk.path(name, "O"), files, 1 << 20)
    archive = os.path.join(volume, "O.pbo")
    result, boxes, _ = disk.pack(disk.path("earlier", "O"), volume, verb)
    check(result == 1 and not boxes, "%s: the earlier archive could not be made: %r" % (verb, boxes))
    earlier = digest(archive)

    result, boxes, _ = disk.pack(disk.path("large", "O"), volume, verb)
    print("%s onto the full volume: result %d, boxes %r" % (verb, result, boxes))
    check(result == 0, "%s: the pack onto the full volume succeeded" % verb)
    check(boxes == ["Error has occured|Cann't write file: \\r\\n%s\\r\\nWrite error." %
                    wine_path(archive)], "%s: boxes %r" % (verb, boxes))
    check(digest(archive) == earlier, "%s: the earlier archive changed" % verb)
    check(os.listdir(volume) == ["O.pbo"],
          "%s: left beside the archive: %s" % (verb, sorted(os.listdir(volume))))

    os.makedirs(disk.path("ref_" + verb), exist_ok=True)
    result, boxes, _ = disk.pack(disk.path("fitting", "O"), disk.path("ref_" + verb), verb)
    check(result == 1, "%s: the reference pack failed" % verb)
    result, boxes, _ = disk.pack(disk.path("fitting", "O"), volume, verb)
    check(result == 1 and not boxes, "%s: the fitting pack failed: %r" % (verb, boxes))
    check(digest(archive) == digest(disk.path("ref_" + verb, "O.pbo")),
          "%s: the fitting pack wrote other bytes" % verb)
    check(digest(archive + ".bak") == earlier, "%s: .bak is not the earlier archive" % verb)
    check(sorted(os.listdir(volume)) == ["O.pbo", "O.pbo.bak"],
          "%s: left beside the archive: %s" % (verb, sorted(os.listdir(volume))))
    print("%s of a fitting tree: the new archive, the earlier one as .bak" % verb)


def entry_names(archive):
    """The names of an archive's entries (no product header), in order."""
    with open(archive, "rb") as f:
        data = f.read()
    names, at = [], 0
    while True:
        end = data.index(b"\0", at)
        name = data[at:end].decode("latin-1")
        at = end + 21
        check(at <= len(data), "header table cut off")
        if not name:
            return names
        names.append(name)


def mount_tmpfs(folder):
    """Mounts a small tmpfs at `folder`. @return None, or why it cannot."""
    os.makedirs(folder, exist_ok=True)
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder],
                           capture_output=True, text=True)
    if mount.returncode == 0:
        return None
    return mount.stderr.strip() or "mount exited with %d" % mount.returncode


def unmount(folder):
    if os.path.ismount(folder) and subprocess.run(["umount", folder]).returncode != 0:
        subprocess.run(["umount", "-l", folder])


def test_nested_mounts(args):
    source = os.path.join(os.path.abspath(args.scratch), "nested", "O")
    inner = os.path.join(source, "inner")
    unmount(inner)  # left by an interrupted run
    unmount(source)
    disk = Disk(args)
    try:
        why = mount_tmpfs(source) or mount_tmpfs(inner)
        if why:
            print("skipped: a tmpfs cannot be mounted here (%s)" % why)
            return SKIPPED
        check(os.stat(source).st_ino == os.stat(inner).st_ino,
              "the two roots do not share a file index; the case is not made")
        files = {"a.txt": b"outer", os.path.join("inner", "b.txt"): b"inner",
                 os.path.join("inner", "deep", "c.txt"): b"deep"}
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
            with open(os.path.join(source, name), "wb") as f:
                f.write(content)
        want = sorted(name.replace("/", "\\") for name in files)
        for verb in ("pack", "compress"):
            result, boxes, _ = disk.pack(source, disk.root, verb)
            check(result == 1 and not boxes, "%s: result %d, boxes %r" % (verb, result, boxes))
            names = sorted(entry_names(disk.path("O.pbo")))
            print("%s: entries %s" % (verb, names))
            check(names == want, "%s: entries %s, not %s" % (verb, names, want))
    finally:
        unmount(inner)
        unmount(source)
    shutil.rmtree(disk.root, ignore_errors=True)
    return 0


TESTS = {
    "KilledPackLeavesAWholeArchive": test_killed_pack,
    "KilledThenFailingPackLeavesAWholeArchive": test_killed_then_failing_pack,
    "FullDiskKeepsThePreviousArchive": test_full_disk,
    "NestedMountsArePackedWhole": test_nested_mounts,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("test", choices=sorted(TESTS))
    parser.add_argument("--wine", required=True)
    parser.add_argument("--pack-call", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    try:
        status = TESTS[args.test](args) or 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    print("skipped" if status == SKIPPED else "passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
