#!/usr/bin/python3
# A file system of the tests' own: a mirror of a backing folder, mounted at
# a folder of the test's, whose reads of file contents can be held until the
# test lets them go. Whatever reads a held file (a torrent's check of its
# files) then stands still for as long as the test wants.
#
#   held_files.py BACKING MOUNTPOINT
#
# Commands, one a line on standard input, each answered with one line:
#   hold      reads from now on wait                       -> "held"
#   release   waiting reads go on, and later ones too      -> "released"
#   waiting   how many reads wait now                      -> a number
#   reads     how many reads were asked for so far         -> a number
# At the end of standard input every read is let go. The test unmounts.
import errno
import os
import sys
import threading

import fuse

fuse.fuse_python_api = (0, 2)

backing = ""
gate = threading.Event()
gate.set()
counts_lock = threading.Lock()
counts = {"waiting": 0, "reads": 0}


def real(path):
    return os.path.join(backing, path.lstrip("/"))


class HeldFile:
    def __init__(self, path, flags, *mode):
        self.fd = os.open(real(path), flags, *mode)

    def read(self, length, offset):
        with counts_lock:
            counts["reads"] += 1
            counts["waiting"] += 1
        gate.wait()
        with counts_lock:
            counts["waiting"] -= 1
        return os.pread(self.fd, length, offset)

    def write(self, buf, offset):
        return os.pwrite(self.fd, buf, offset)

    def fgetattr(self):
        return os.fstat(self.fd)

    def ftruncate(self, length):
        os.ftruncate(self.fd, length)

    def fsync(self, isfsyncfile):
        os.fsync(self.fd)

    def flush(self):
        return 0

    def release(self, flags):
        os.close(self.fd)


class HeldFiles(fuse.Fuse):
    def getattr(self, path):
        return os.lstat(real(path))

    def readdir(self, path, offset):
        for name in [".", ".."] + os.listdir(real(path)):
            yield fuse.Direntry(name)

    def mkdir(self, path, mode):
        os.mkdir(real(path), mode)

    def rmdir(self, path):
        os.rmdir(real(path))

    def unlink(self, path):
        os.unlink(real(path))

    def rename(self, old, new):
        os.rename(real(old), real(new))

    def truncate(self, path, length):
        os.truncate(real(path), length)

    def chmod(self, path, mode):
        os.chmod(real(path), mode)

    def chown(self, path, user, group):
        os.chown(real(path), user, group)

    def utimens(self, path, accessed, modified):
        os.utime(real(path), ns=(accessed.tv_sec * 10**9 + accessed.tv_nsec,
                                 modified.tv_sec * 10**9 + modified.tv_nsec))

    def access(self, path, mode):
        if not os.access(real(path), mode):
            return -errno.EACCES

    def statfs(self):
        return os.statvfs(backing)


def commands():
    for line in sys.stdin:
        word = line.strip()
        if word == "hold":
            gate.clear()
            answer = "held"
        elif word == "release":
            gate.set()
            answer = "released"
        elif word in counts:
            with counts_lock:
                answer = str(counts[word])
        else:
            answer = "unknown command"
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()
    gate.set()


def main():
    global backing
    backing = os.path.abspath(sys.argv[1])
    threading.Thread(target=commands, daemon=True).start()
    server = HeldFiles(dash_s_do="setsingle")
    server.file_class = HeldFile
    server.multithreaded = True
    server.parse(["held_files", sys.argv[2], "-f", "-o", "fsname=held_files"], errex=1)
    server.main()


if __name__ == "__main__":
    main()
