# SPDX-License-Identifier: GPL-2.0-or-later
# The benches' programs started on a pseudo-terminal of 80 columns: as the
# session leader with the terminal as its own, TERM=xterm-256color, a UTF-8
# locale. The slave stays open in the bench too, so that what the terminal
# has not read outlives the program.
import fcntl, os, struct, termios

def spawn(path, rows):
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        env = {"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}
        os.execve(path, [path], env)
    return pid, master, slave
