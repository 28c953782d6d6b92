#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# The round of questions at start over a slow link, and a terminal that
# never answers. Each program runs on a pseudo-terminal of its own whose
# other side answers as xterm 379 does (DA2, XTVERSION, DA1, DECRQM,
# DECRQSS), each answer held DELAY ms as a relay over ssh holds it, or not
# at all. The program gets SIGTERM at T ms after its first byte; taken: the
# time from the signal to its end, and the bytes of answers left unread on
# its terminal (what a shell would read next). cizim also gives the time
# from its first byte to its mouse reporting (the round settled). Medians of
# RUNS runs; the unread bytes as their sum over the runs.
# Usage: bench/answers_relay.py BUILD_DIR [RUNS]
import fcntl, os, select, signal, statistics, struct, sys, termios, time

from pty_spawn import spawn

XTERM = {
    b"\x1b[>c": b"\x1b[>41;379;0c",
    b"\x1b[>0q": b"\x1bP>|XTerm(379)\x1b\\",
    b"\x1b[?1000$p": b"\x1b[?1000;2$y",
    b"\x1bP$qm": b"\x1bP1$r0;38:2::1:2:3m\x1b\\",
    b"\x1b[c": b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
}

def answers_to(chunk):
    # In the order the questions came.
    found = []
    for q, a in XTERM.items():
        at = chunk.find(q)
        while at >= 0:
            found.append((at, a))
            at = chunk.find(q, at + 1)
    return b"".join(a for _, a in sorted(found))

def one(path, rows, delay_ms, end_ms):
    pid, master, slave = spawn(path, rows)
    held, start, signalled, mouse_at, ended = [], None, None, None, None
    while ended is None:
        now = time.monotonic()
        if start is not None and signalled is None and now >= start + end_ms / 1000:
            os.kill(pid, signal.SIGTERM)
            signalled = now
        while held and held[0][0] <= now:
            os.write(master, held.pop(0)[1])
        if select.select([master], [], [], 0.002)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if start is None:
                start = time.monotonic()
            if mouse_at is None and b"\x1b[?1000h" in chunk:
                mouse_at = time.monotonic()
            a = answers_to(chunk) if delay_ms >= 0 else b""
            if a:
                held.append((time.monotonic() + delay_ms / 1000, a))
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            ended = time.monotonic()
    time.sleep(max(delay_ms, 0) / 1000 + 0.1)
    for _, a in held:
        os.write(master, a)  # the relay lets the rest through; the shell would read it
    # A shell's line editor reads without lines: a line without its end counts.
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ICANON
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    n = struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"))[0]
    os.close(master)
    os.close(slave)
    settle = (mouse_at - start) * 1000 if mouse_at else float("nan")
    return (ended - signalled) * 1000, n, settle

def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print("| program | answers | ended at | way out, median ms | answer bytes left | mouse on after, median ms |")
    print("|---|---|---|---|---|---|")
    for name, rows in (("reelmatik", 25), ("cizim", 50)):
        for delay, label in ((0, "at once"), (300, "300 ms late"), (-1, "never")):
            for end_ms in (50, 1500):
                r = [one(os.path.join(build, name), rows, delay, end_ms) for _ in range(runs)]
                way = statistics.median(x[0] for x in r)
                left = sum(x[1] for x in r)
                settle = statistics.median(x[2] for x in r)
                print(f"| {name} | {label} | {end_ms} ms | {way:.0f} | {left} | {settle:.0f} |")

if __name__ == "__main__":
    main()
