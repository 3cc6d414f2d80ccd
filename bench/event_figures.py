"""The figures of the line, clock and image watched by events, each beside
its reference in the same run:

  calls     system calls per prompt byte (strace -c, 200 kB frame) on fd:,
            telnet:, stdio on a terminal, connect:
  cpu       CPU per prompt byte of a 10 MB frame against dd bs=196 copying
            the same text to the same kind of line
  rainbow   one door playing samples/RAINBOW.VOK, caller reading
  rainbows  1000 doors playing it at once: CPU, and the frame pacing of one
            of them against a door playing alone
  wakes     a waiting door (FrameCount 0): wake-ups a second, caller reading
            and not reading
  waiting   1000 waiting doors against 1000 processes sleeping a second at a
            time
  key       a caller's key to the waiting door's reaction against a process
            blocked in poll answering a byte

Usage: python3 bench/event_figures.py BUILD_DIR [figure ...]   (all by default;
VOK_BENCH_DOORS sets how many doors the many-door figures start)
Every door runs on the loopback or a local pair, in its own temporary
directory, and is ended and removed when its figure is done.
"""
import os
import pty
import resource
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import line_figures as lf  # noqa: E402  (reads BUILD_DIR from argv)

BUILD = lf.BUILD
ECHO = os.path.join(BUILD, "bench", "bench_poll_echo")
RAINBOW = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples",
                            "RAINBOW.VOK"), "rb").read()
line = lf.line
# How many doors the many-door figures start (1000 unless set, for a short try).
DOORS = int(os.environ.get("VOK_BENCH_DOORS", "1000"))


class Door(lf.Node):
    """A node that also runs on a terminal (stdio on a pty) or connects to
    a listener of ours (connect:)."""

    def start(self, kind="fd", argv=("bench", "/!"), sndbuf=None, program=None):
        program = program or lf.VOK
        if kind not in ("terminal", "connect"):
            real = lf.VOK
            lf.VOK = program
            try:
                super().start(kind, argv, sndbuf)
            finally:
                lf.VOK = real
            return
        os.chdir(self.dir)
        if kind == "terminal":
            master, slave = pty.openpty()
            env = dict(self.env, FOSSIL="stdio")
            actions = [(os.POSIX_SPAWN_DUP2, slave, 0), (os.POSIX_SPAWN_DUP2, slave, 1)]
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(program, [program] + list(argv), env, file_actions=actions)
            os.close(slave)
            os.set_blocking(master, False)
            self.caller_in = self.caller_out = master
            self.master = master
        else:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            env = dict(self.env, FOSSIL="connect:127.0.0.1:%d" % listener.getsockname()[1])
            actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDWR, 0),
                       (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_RDWR, 0)]
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(program, [program] + list(argv), env, file_actions=actions)
            listener.settimeout(10)
            self.caller, _ = listener.accept()
            listener.close()
            self.caller.setblocking(False)
            self.caller_in = self.caller_out = self.caller.fileno()

    def read(self, limit=1 << 20):
        try:
            return super().read(limit)
        except OSError:  # a pty whose door ended
            return 0

    def finish(self):
        master = getattr(self, "master", None)
        super().finish()
        if master is not None:
            try:
                os.close(master)
            except OSError:
                pass


def pump(nodes, seconds, on_read=None):
    """Reads every caller's line as bytes come (poll: more descriptors than
    select takes), for `seconds`; on_read(node, now) after each read."""
    poller = select.poll()
    by_fd = {}
    for n in nodes:
        poller.register(n.caller_in, select.POLLIN)
        by_fd[n.caller_in] = n
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        for fd, _ in poller.poll(50):
            n = by_fd[fd]
            got = n.read()
            if got <= 0:
                poller.unregister(fd)
            elif on_read:
                on_read(n, time.perf_counter())


def finish_all(nodes, seconds=10.0):
    """Enter to every door, ten seconds for all of them to end, SIGKILL to
    the rest; then each node's files are removed."""
    for n in nodes:
        if n.pid is not None and n.code is None:
            try:
                n.send(b"\r")
            except OSError:
                pass
    end = time.time() + seconds
    while time.time() < end and any(n.pid is not None and n.poll() is None for n in nodes):
        for n in nodes:
            if n.pid is not None and n.code is None:
                n.read()
        time.sleep(0.01)
    for n in nodes:
        if n.pid is not None and n.poll() is None:
            os.kill(n.pid, signal.SIGKILL)
            _, status, n.usage = os.wait4(n.pid, 0)
            n.code = -9
        n.finish()


def spread(values, unit=""):
    return "min %.4g / median %.4g / max %.4g%s" % (min(values), statistics.median(values),
                                                   max(values), unit)


# ------------------------------------------------------------------ calls
def frame_run(kind, text_bytes, strace_out=None):
    n = Door(lf.big_prompt(text_bytes))
    if strace_out:
        n.start(kind, argv=("-f", "-c", "-o", strace_out, lf.VOK, "bench", "/!"),
                program=shutil.which("strace"))
    else:
        n.start(kind)
    want = lf.text_of(text_bytes)
    deadline = time.time() + 600
    while n.received < want and time.time() < deadline:
        select.select([n.caller_in], [], [], 0.5)
        n.read()
    cpu = lf.cpu_of(n.pid)
    n.finish()
    return cpu


def figure_calls():
    if not shutil.which("strace"):
        line("system calls per prompt byte", "strace is not installed", "<= 0.05")
        return
    size = 200 * 1000
    for kind in ("fd", "telnet", "terminal", "connect"):
        out = tempfile.mktemp(prefix="vok-strace-")
        frame_run(kind, size, strace_out=out)
        calls = lf.strace_calls(out) / lf.text_of(size)
        os.unlink(out)
        line("system calls per prompt byte, %s" % kind, "%.3f" % calls, "<= 0.05", calls <= 0.05)


# ------------------------------------------------------------------ cpu
def dd_cpu(kind, text):
    """CPU of dd bs=196 copying `text` to the caller over the same kind of
    line, the caller reading at once."""
    path = tempfile.mktemp(prefix="vok-dd-")
    open(path, "wb").write(text)
    argv = ["dd", "if=" + path, "bs=196", "status=none"]
    if kind == "terminal":
        master, slave = pty.openpty()
        pid = os.posix_spawn("/bin/dd", argv, {}, file_actions=[(os.POSIX_SPAWN_DUP2, slave, 1)])
        os.close(slave)
        reader = master
    elif kind == "connect":
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        door = socket.create_connection(listener.getsockname())
        caller, _ = listener.accept()
        listener.close()
        pid = os.posix_spawn("/bin/dd", argv, {},
                             file_actions=[(os.POSIX_SPAWN_DUP2, door.fileno(), 1)])
        door.close()
        reader = caller.detach()
    else:
        caller, door = socket.socketpair()
        pid = os.posix_spawn("/bin/dd", argv, {},
                             file_actions=[(os.POSIX_SPAWN_DUP2, door.fileno(), 1)])
        door.close()
        reader = caller.detach()
    got = 0
    while got < len(text):
        select.select([reader], [], [], 1)
        try:
            chunk = os.read(reader, 1 << 20)
        except OSError:
            break
        if not chunk:
            break
        got += len(chunk)
    _, _, usage = os.wait4(pid, 0)
    os.close(reader)
    os.unlink(path)
    return usage.ru_utime + usage.ru_stime


def figure_cpu():
    size = 10 * 1000 * 1000
    text = lf.text_of(size)
    for kind in ("fd", "telnet", "terminal", "connect"):
        door = frame_run(kind, size)
        dd = dd_cpu(kind, b"x" * text)
        ratio = door / dd if dd > 0 else float("inf")
        line("CPU per byte, 10 MB frame, %s" % kind,
             "%.3f us, dd %.3f us: %.2fx" % (door / text * 1e6, dd / text * 1e6, ratio), "<= 3x",
             ratio <= 3)


# ------------------------------------------------------------------ rainbow
def frame_marker(prompt):
    """The cursor move that starts every frame: to the prompt's row and
    column (the third and fourth numbers of its head)."""
    numbers = prompt.split(b"\r\n")[:4]
    return b"\x1b[%d;%dH" % (int(numbers[2]), int(numbers[3]))


class FrameClock:
    """Arrival times of the frame marker in one caller's bytes."""

    def __init__(self, marker):
        self.marker = marker
        self.tail = b""
        self.starts = []

    def feed(self, chunk, now):
        data = self.tail + chunk
        at = data.find(self.marker)
        while at >= 0:
            self.starts.append(now)
            at = data.find(self.marker, at + 1)
        self.tail = data[-(len(self.marker) - 1):]


def read_chunk(n):
    try:
        chunk = os.read(n.caller_in, 1 << 20)
    except (BlockingIOError, ConnectionResetError, OSError):
        return b""
    n.received += len(chunk)
    return chunk


def frame_starts(n, seconds):
    clock = FrameClock(frame_marker(RAINBOW))
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        select.select([n.caller_in], [], [], 0.05)
        chunk = read_chunk(n)
        if chunk:
            clock.feed(chunk, time.perf_counter())
    return clock.starts


def intervals(starts):
    return [b - a for a, b in zip(starts, starts[1:])]


def figure_rainbow():
    n = Door(RAINBOW)
    n.start("fd")
    pump([n], 1.0)
    c0, t0 = lf.cpu_of(n.pid), time.perf_counter()
    starts = frame_starts(n, 10.0)
    pct = (lf.cpu_of(n.pid) - c0) / (time.perf_counter() - t0) * 100
    n.finish()
    gaps = intervals(starts)
    line("one door playing RAINBOW.VOK, 10 s", "%.4f %% of a core" % pct, "<= 0.03 %", pct <= 0.03)
    if gaps:
        line("  its frame interval", spread([g * 1000 for g in gaps], " ms"), "(reference)")
    return statistics.median(gaps) if gaps else None


def raise_files(count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4 * count + 64)), hard))


def figure_rainbows(count=None):
    count = count or DOORS
    alone = figure_rainbow()
    raise_files(count)
    nodes = []
    try:
        for _ in range(count):
            nodes.append(Door(RAINBOW))
        for n in nodes:
            n.start("fd")
        pump(nodes, 3.0)
        alive = [n for n in nodes if n.poll() is None]
        c0, t0 = sum(lf.cpu_of(n.pid) for n in alive), time.perf_counter()
        # One caller is timed while every other is read as it comes.
        probe = alive[0]
        clock = FrameClock(frame_marker(RAINBOW))
        poller = select.poll()
        by_fd = {}
        for n in alive:
            poller.register(n.caller_in, select.POLLIN)
            by_fd[n.caller_in] = n
        end = time.perf_counter() + 10.0
        while time.perf_counter() < end:
            for fd, _ in poller.poll(50):
                n = by_fd[fd]
                chunk = read_chunk(n)
                if not chunk:
                    poller.unregister(fd)
                elif n is probe:
                    clock.feed(chunk, time.perf_counter())
        starts = clock.starts
        wall = time.perf_counter() - t0
        pct = (sum(lf.cpu_of(n.pid) for n in alive) - c0) / wall * 100
        line("%d doors playing RAINBOW.VOK (total CPU)" % count,
             "%.1f %% of one core, %d running" % (pct, len(alive)), "< 30 %",
             pct < 30 and len(alive) == count)
        gaps = intervals(starts)
        if gaps and alone:
            off = abs(statistics.median(gaps) - alone) * 1000
            line("  frame interval of one of them", spread([g * 1000 for g in gaps], " ms"),
                 "within 14.3 ms of alone", off <= 1000 / 70)
    finally:
        finish_all(nodes)


# ------------------------------------------------------------------ wakes
def figure_wakes():
    for reading in (True, False):
        n = Door(lf.waiting_prompt(0))
        n.start("fd", sndbuf=4096)
        if reading:
            pump([n], 1.0)
        else:
            time.sleep(1.0)
        w0, t0 = lf.wakeups_of(n.pid), time.perf_counter()
        if reading:
            pump([n], 10.0)
        else:
            time.sleep(10.0)
        wall = time.perf_counter() - t0
        rate = (lf.wakeups_of(n.pid) - w0) / wall
        n.finish()
        line("waiting door, caller %s" % ("reading" if reading else "not reading"),
             "%.2f wakes a second" % rate, "<= 1 (+ the window's edge)", rate <= 1.1)


# ------------------------------------------------------------------ waiting
def figure_waiting(count=None):
    count = count or DOORS
    raise_files(count)
    nodes, bare = [], []
    try:
        for _ in range(count):
            nodes.append(Door(lf.waiting_prompt(0)))
        for n in nodes:
            n.start("fd")
        for _ in range(count):
            bare.append(subprocess.Popen([lf.BARE]))
        pump(nodes, 3.0)
        alive = [n for n in nodes if n.poll() is None]
        c0 = sum(lf.cpu_of(n.pid) for n in alive)
        b0 = sum(lf.cpu_of(p.pid) for p in bare)
        t0 = time.perf_counter()
        pump(nodes, 10.0)
        wall = time.perf_counter() - t0
        doors = (sum(lf.cpu_of(n.pid) for n in alive) - c0) / wall * 100
        sleepers = (sum(lf.cpu_of(p.pid) for p in bare) - b0) / wall * 100
        ratio = doors / sleepers if sleepers > 0 else float("inf")
        line("%d waiting doors against %d sleepers" % (count, count),
             "%.3f %% against %.3f %%: %.2fx" % (doors, sleepers, ratio), "<= 1.5x", ratio <= 1.5)
    finally:
        for p in bare:
            p.kill()
            p.wait()
        finish_all(nodes)


# ------------------------------------------------------------------ key
def figure_key(trials=40):
    door = lf.reaction(False, trials)
    times = []
    caller, theirs = socket.socketpair()
    proc = subprocess.Popen([ECHO, str(theirs.fileno())], stdin=subprocess.DEVNULL,
                            pass_fds=[theirs.fileno()])
    theirs.close()
    try:
        for _ in range(trials):
            time.sleep(0.05)
            t0 = time.perf_counter()
            caller.send(b"\r")
            caller.recv(1)
            times.append((time.perf_counter() - t0) * 1000)
    finally:
        proc.kill()
        proc.wait()
        caller.close()
    ratio = statistics.median(door) / statistics.median(times)
    line("caller's key to the waiting door's reaction", spread(door, " ms"), "")
    line("  a process blocked in poll answering a byte", spread(times, " ms"), "")
    line("  ratio of the medians", "%.2fx" % ratio, "<= 1.1x", ratio <= 1.1)


FIGURES = {"calls": figure_calls, "cpu": figure_cpu, "rainbow": figure_rainbow,
           "rainbows": figure_rainbows, "wakes": figure_wakes, "waiting": figure_waiting,
           "key": figure_key}

if __name__ == "__main__":
    for k in ("VOK_CLOCK_RATE", "VOK_CLOCK_START"):
        os.environ.pop(k, None)
    for name in sys.argv[2:] or list(FIGURES):
        FIGURES[name]()
