#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# How long each program takes to end (or stop) after a signal while its
# terminal reads nothing: the program runs on a pseudo-terminal of its own,
# every resize makes it draw the picture whole until its output is full,
# then the signal goes and the time to its end is taken. Medians of N runs.
# With --sleep S the terminal goes on reading nothing for S seconds after the
# signal, then reads all: the runs whose last bytes are the whole way out
# (colours reset, cursor shown, the prompt's line; mouse reporting off after
# it was last on) are counted.
# Usage: bench/stall_exit.py BUILD_DIR [RUNS] [--sleep S]
import fcntl, os, signal, statistics, struct, sys, termios, time

from pty_spawn import spawn

def read_all(fd):
    out = b""
    while True:
        try:
            d = os.read(fd, 65536)
        except (BlockingIOError, OSError):
            return out
        if not d:
            return out
        out += d

def whole_way_out(out, rows, mouse):
    if not out.endswith(b"\x1b[0m\x1b[?25h\x1b[%dH\r\r\n" % rows):
        return False
    for k in (b"1000", b"1002", b"1003", b"1006"):
        on, off = out.rfind(b"\x1b[?" + k + b"h"), out.rfind(b"\x1b[?" + k + b"l")
        if mouse and off < on:
            return False
    return True

def queued(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]

def one(path, rows, sig, typed, sleep):
    pid, master, slave = spawn(path, rows)
    end = time.monotonic() + 1.0
    os.set_blocking(master, False)
    asked = b""
    while time.monotonic() < end:  # the picture, and the questions answered as xterm does
        try:
            asked += os.read(master, 65536)
        except BlockingIOError:
            time.sleep(0.01)
        if b"\x1b[c" in asked:
            os.write(master, b"\x1b[?1000;2$y\x1b[?64;1;2;6;9;15;18;21;22c")
            asked = b""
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
    # The reader's side shows at most 4 KB, the kernel holds more: fill it all.
    for i in range(40):
        r, c = (60, 100) if i % 2 == 0 else (rows, 80)
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", r, c, 0, 0))
        time.sleep(0.015)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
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
            return float("inf"), False
        time.sleep(0.0005)
    took = time.monotonic() - t0
    if sleep > 0:
        time.sleep(max(0.0, t0 + sleep - time.monotonic()))
    out = read_all(master)
    os.close(master)
    os.close(slave)
    return took * 1000, whole_way_out(out, rows, rows == 50)

def main():
    args = sys.argv[1:]
    sleep = 0.0
    if "--sleep" in args:
        i = args.index("--sleep")
        sleep = float(args[i + 1])
        del args[i : i + 2]
    build = args[0]
    runs = int(args[1]) if len(args) > 1 else 5
    ways = [("SIGTERM", signal.SIGTERM, None), ("SIGHUP", signal.SIGHUP, None),
            ("SIGQUIT", signal.SIGQUIT, None), ("Ctrl-C", signal.SIGINT, b"\x03")]
    print(f"| program | way | median ms to the end, terminal stalled | whole way out read after {sleep:g} s | runs |")
    print("|---|---|---|---|---|")
    for name, rows in (("reelmatik", 25), ("cizim", 50)):
        for way, sig, typed in ways:
            r = [one(os.path.join(build, name), rows, sig, typed, sleep) for _ in range(runs)]
            t = statistics.median(x[0] for x in r)
            whole = sum(1 for x in r if x[1])
            print(f"| {name} | {way} | {t:.0f} | {whole} of {runs} | {runs} |")

main()
