#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# How long each program takes to end (or stop) after a signal while its
# terminal reads nothing: the program runs on a pseudo-terminal of its own,
# every resize makes it draw the picture whole until its output is full,
# then the signal goes and the time to its end is taken. Medians of N runs.
# Usage: bench/stall_exit.py BUILD_DIR [RUNS]
import fcntl, os, signal, statistics, struct, sys, termios, time

def spawn(path, rows):
    pid, master = os.forkpty()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(path, [path])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    return pid, master

def queued(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]

def one(path, rows, sig, typed):
    pid, master = spawn(path, rows)
    end = time.monotonic() + 1.0
    os.set_blocking(master, False)
    while time.monotonic() < end:  # the picture and the answers' wait
        try:
            os.read(master, 65536)
        except BlockingIOError:
            time.sleep(0.01)
    last, same = -1, 0
    for i in range(400):
        if same >= 6:
            break
        r, c = (60, 100) if i % 2 == 0 else (rows, 80)
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", r, c, 0, 0))
        time.sleep(0.015)
        q = queued(master)
        same = same + 1 if q == last else 0
        last = q
    t0 = time.monotonic()
    if typed:
        os.write(master, typed)
    else:
        os.kill(pid, sig)
    while True:
        p, _ = os.waitpid(pid, os.WNOHANG)
        if p == pid:
            break
        if time.monotonic() - t0 > 10:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return float("inf")
        time.sleep(0.0005)
    took = time.monotonic() - t0
    os.close(master)
    return took * 1000

def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    ways = [("SIGTERM", signal.SIGTERM, None), ("SIGHUP", signal.SIGHUP, None),
            ("SIGQUIT", signal.SIGQUIT, None), ("Ctrl-C", signal.SIGINT, b"\x03")]
    print("| program | way | median ms to the end, terminal stalled | runs |")
    print("|---|---|---|---|")
    for name, rows in (("reelmatik", 25), ("cizim", 50)):
        for way, sig, typed in ways:
            t = [one(os.path.join(build, name), rows, sig, typed) for _ in range(runs)]
            print(f"| {name} | {way} | {statistics.median(t):.0f} | {runs} |")

main()
