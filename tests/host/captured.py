"""Runs a command as a script captures it: stdin, stdout and stderr pipes, from a
directory of its own, read until the command has exited and both output pipes
have ended. Prints one line per fact, for the shell test to check:

  status N            the command's exit status (or "status timeout")
  closed yes|no       whether stdout and stderr ended within GRACE seconds of the exit
  holders ...         processes holding a pipe or the directory once the command
                      has exited (pid and program)

    captured.py OUT_PREFIX DIRECTORY TIMEOUT GRACE COMMAND ARGS...

stdout and stderr are written to OUT_PREFIX.out and OUT_PREFIX.err.
"""
import os
import select
import subprocess
import sys
import time

out_prefix, directory, timeout, grace = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
command = sys.argv[5:]

stdin_read, stdin_write = os.pipe()
out_read, out_write = os.pipe()
err_read, err_write = os.pipe()
child = subprocess.Popen(command, cwd=directory, stdin=stdin_read, stdout=out_write, stderr=err_write)
for fd in (stdin_read, out_write, err_write):
    os.close(fd)


def held():
    """Processes other than this one holding one of the pipes or the directory."""
    pipes = {"pipe:[%d]" % os.fstat(fd).st_ino for fd in (stdin_write, out_read, err_read)}
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            links = [os.readlink("/proc/%s/cwd" % pid)]
            links += [os.readlink("/proc/%s/fd/%s" % (pid, fd)) for fd in os.listdir("/proc/%s/fd" % pid)]
            name = open("/proc/%s/cmdline" % pid, "rb").read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if any(link in pipes or link == directory for link in links):
            found.append("%s:%s" % (pid, name))
    return found


chunks = {out_read: [], err_read: []}
open_pipes = set(chunks)
status = None
holders = []
deadline = time.time() + timeout
while time.time() < deadline:
    if status is None and child.poll() is not None:
        status = child.returncode
        holders = held()
        deadline = min(deadline, time.time() + grace)
    if status is not None and not open_pipes:
        break
    if not open_pipes:
        time.sleep(0.05)
        continue
    for fd in select.select(list(open_pipes), [], [], 0.05)[0]:
        data = os.read(fd, 65536)
        if data:
            chunks[fd].append(data)
        else:
            open_pipes.discard(fd)

with open(out_prefix + ".out", "wb") as f:
    f.write(b"".join(chunks[out_read]))
with open(out_prefix + ".err", "wb") as f:
    f.write(b"".join(chunks[err_read]))


print("status", "timeout" if status is None else status)
print("closed", "no" if open_pipes else "yes")
print("holders", " ".join(holders))
if status is None:
    child.kill()
