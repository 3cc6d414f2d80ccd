"""The caller line's figures, with the real clock, each beside its target:

  bytes     CPU and system calls per byte of one big frame, through the fd,
            stdio and telnet drivers
  drain     a full line: the caller's first read to the door's next byte
  localkey  a key put into the image by another process (futex woken) to
            the door's reaction, beside a caller's key; the waiting door's
            CPU and wake-ups
  lookup    waiting CPU with FrameCount 0, the prompt named in other case,
            among 10, 600 and 10,000 files
  startup   exec to the first byte the caller gets, beside /bin/true
  nodes     1000 doors waiting on 1000 images: CPU and proportional set
            size; one door alone beside a bare process that wakes once a
            second

Usage: python3 bench/line_figures.py BUILD_DIR [figure ...]   (all by default)
"""
import ctypes
import mmap
import os
import random
import re
import resource
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
VOK = os.path.join(BUILD, "vok")
VOKPC = os.path.join(BUILD, "vokpc")
BARE = os.path.join(BUILD, "bench", "bench_bare_waker")

DROP = (b"BENCH BOARD\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\n"
        b"CALLER\r\nTestville\r\n1\r\n100\r\n60\r\n")
RA200_BYTES = 2363

KEYBOARD_HEAD = 0x41A
KEYBOARD_TAIL = 0x41C
SYS_FUTEX = 202
FUTEX_WAKE = 1
libc = ctypes.CDLL(None, use_errno=True)


def line(name, value, target, ok=None):
    mark = "" if ok is None else ("ok" if ok else "MISSED")
    print("%-48s %-34s target %-16s %s" % (name, value, target, mark), flush=True)


def waiting_prompt(frames=0):
    body = b"".join(b"@X0%XFrame %d\"\r\n" % (1 + i % 14, i) for i in range(max(frames, 1)))
    return b"%d\r\n10\r\n20\r\n28\r\n" % frames + body


RUN = 196  # text between two colour codes; a run longer than 255 is cut


def big_prompt(text_bytes):
    """One frame of text_bytes of text, a colour code after every RUN bytes
    (each code writes the run before it), Speed 0."""
    unit = b"The quick brown fox jumps over the lazy dog. 0123456789 " * 4
    run = unit[:RUN - 4] + b"\r\n  "
    runs = text_bytes // RUN
    body = b"".join(run + b"@X0%X" % (1 + i % 15) for i in range(runs))
    return b"1\r\n0\r\n20\r\n1\r\n" + body + b"\"\r\n"


def text_of(text_bytes):
    return text_bytes // RUN * RUN


def cpu_of(pid):
    """CPU of every thread of pid in seconds (schedstat: nanoseconds)."""
    total = 0
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, tid)).read().split()[0])
    except (OSError, ValueError):
        pass
    return total / 1e9


def wakeups_of(pid):
    total = 0
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            status = open("/proc/%d/task/%s/status" % (pid, tid)).read()
            total += int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", status).group(1))
    except (OSError, AttributeError):
        pass
    return total


def pss_kib(pid):
    try:
        text = open("/proc/%d/smaps_rollup" % pid).read()
        return int(re.search(r"^Pss:\s+(\d+)", text, re.M).group(1))
    except (OSError, AttributeError):
        return 0


class Node:
    """One board node: its own image, board directory and caller line."""

    def __init__(self, prompt_bytes, name="BENCH.VOK", exitinfo=702, extra_env=None, files=0):
        self.dir = tempfile.mkdtemp(prefix="vok-line-bench-")
        board = os.path.join(self.dir, "board")
        os.mkdir(board)
        open(os.path.join(board, "dorinfo1.def"), "wb").write(DROP)
        open(os.path.join(board, "EXITINFO.BBS"), "wb").write(bytes(exitinfo))
        open(os.path.join(self.dir, name), "wb").write(prompt_bytes)
        for i in range(files):
            open(os.path.join(self.dir, "F%05d.TXT" % i), "wb").close()
        self.image = os.path.join(self.dir, "pc.img")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "VOK_PC": self.image,
                    "VOK_LOCAL": "off", "RA": board}
        self.env.update(extra_env or {})
        subprocess.run([VOKPC, "reset"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.pid = None
        self.code = None
        self.caller = None
        self.received = 0

    def start(self, kind="fd", argv=("bench", "/!"), sndbuf=None):
        """kind: fd (socket pair on descriptor 3), telnet (the same, spoken
        as telnet) or stdio (two pipes)."""
        os.chdir(self.dir)
        closers = []
        if kind == "stdio":
            door_in, self.caller_out = os.pipe()
            self.caller_in, door_out = os.pipe()
            env = dict(self.env, FOSSIL="stdio")
            actions = [(os.POSIX_SPAWN_DUP2, door_in, 0), (os.POSIX_SPAWN_DUP2, door_out, 1)]
            closers = [door_in, door_out]
            os.set_blocking(self.caller_in, False)
        else:
            self.caller, door = socket.socketpair()
            if sndbuf:
                door.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, sndbuf)
            env = dict(self.env, FOSSIL=("telnet:3" if kind == "telnet" else "fd:3"))
            actions = [(os.POSIX_SPAWN_DUP2, door.fileno(), 3),
                       (os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDWR, 0),
                       (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_RDWR, 0)]
            closers = [door]
            self.caller.setblocking(False)
            self.caller_in = self.caller.fileno()
            self.caller_out = self.caller.fileno()
        self.started = time.perf_counter()
        self.pid = os.posix_spawn(VOK, [VOK] + list(argv), env, file_actions=actions)
        for c in closers:
            c.close() if hasattr(c, "close") else os.close(c)

    def read(self, limit=1 << 20):
        try:
            chunk = os.read(self.caller_in, limit)
        except (BlockingIOError, ConnectionResetError):
            return 0
        self.received += len(chunk)
        return len(chunk)

    def send(self, data):
        os.write(self.caller_out, data)

    def poll(self):
        if self.code is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.code = os.waitstatus_to_exitcode(status)
                self.usage = usage
        return self.code

    def wait(self, seconds=15):
        deadline = time.time() + seconds
        while self.poll() is None and time.time() < deadline:
            self.read()
            time.sleep(0.002)
        if self.poll() is None:
            os.kill(self.pid, signal.SIGKILL)
            _, status, self.usage = os.wait4(self.pid, 0)
            self.code = -9
        return self.code

    def finish(self):
        if self.pid is not None and self.code is None:
            try:
                self.send(b"\r")
            except OSError:
                pass
            self.wait(10)
        if self.caller is not None:
            self.caller.close()
        elif self.pid is not None:
            for fd in (self.caller_in, self.caller_out):
                try:
                    os.close(fd)
                except OSError:
                    pass
        os.chdir("/")
        shutil.rmtree(self.dir, ignore_errors=True)


def pump(nodes, seconds):
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        ready, _, _ = select.select([n.caller_in for n in nodes], [], [], 0.05)
        for n in nodes:
            if n.caller_in in ready:
                n.read()


# ---------------------------------------------------------------- bytes
def frame_through(kind, text_bytes, strace_out=None):
    """Plays one frame of text_bytes to a caller who reads at once; returns
    the door's CPU seconds until the frame was received."""
    n = Node(big_prompt(text_bytes))
    if strace_out:
        global VOK
        real = VOK
        VOK = shutil.which("strace")
        n.start(kind, argv=("-f", "-c", "-o", strace_out, real, "bench", "/!"))
        VOK = real
    else:
        n.start(kind)
    deadline = time.time() + 600
    while n.received < text_of(text_bytes) and time.time() < deadline:
        select.select([n.caller_in], [], [], 0.5)
        n.read()
    cpu = cpu_of(n.pid)
    n.finish()
    return cpu


def strace_calls(path):
    total = 0
    for row in open(path):
        m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(\d+\s+)?(\w+)\s*$", row)
        if m and m.group(3) != "total":
            total += int(m.group(1))
    return total


def figure_bytes():
    size = 10 * 1000 * 1000
    small = 200 * 1000
    have_strace = shutil.which("strace") is not None
    for kind in ("fd", "stdio", "telnet"):
        cpu = frame_through(kind, size)
        us = cpu / size * 1e6
        line("CPU per byte, 10 MB frame, %s" % kind, "%.3f us (%.2f s)" % (us, cpu), "< 0.5 us", us < 0.5)
        if have_strace:
            out = tempfile.mktemp(prefix="vok-strace-")
            frame_through(kind, small, strace_out=out)
            calls = strace_calls(out) / small
            os.unlink(out)
            line("system calls per byte, 200 kB frame, %s" % kind, "%.2f" % calls, "<= 1", calls <= 1)


# ---------------------------------------------------------------- drain
def figure_drain(trials=50):
    n = Node(big_prompt(40 * 1000 * 1000))
    n.start("fd", sndbuf=16384)
    pump([n], 0.5)
    delays = []
    for _ in range(trials):
        time.sleep(random.uniform(0.15, 0.35))  # the door fills the line and stalls
        t0 = time.perf_counter()
        n.read(1 << 22)  # the first read after the full line takes all it holds
        ready, _, _ = select.select([n.caller_in], [], [], 2.0)
        if not ready:
            break
        delays.append((time.perf_counter() - t0) * 1000)
    n.finish()
    if len(delays) < trials:
        line("drain to next byte", "only %d trials" % len(delays), "< 5 ms", False)
        return
    med, worst = statistics.median(delays), max(delays)
    line("drain to next byte (50 trials)", "median %.2f ms, max %.2f ms" % (med, worst),
         "< 5 ms", med < 5 and worst < 5)


# ---------------------------------------------------------------- localkey
def put_key(image_path, char, scan):
    """Types a key into the image as the keyboard interrupt would, and wakes
    the futex on the tail word."""
    fd = os.open(image_path, os.O_RDWR)
    mem = mmap.mmap(fd, 1 << 20)
    os.close(fd)
    head, tail = struct.unpack_from("<HH", mem, KEYBOARD_HEAD)
    nxt = tail + 2
    if nxt >= 0x3E:
        nxt = 0x1E
    struct.pack_into("<H", mem, 0x400 + tail, char | scan << 8)
    struct.pack_into("<H", mem, KEYBOARD_TAIL, nxt)
    addr = ctypes.addressof(ctypes.c_char.from_buffer(mem, KEYBOARD_TAIL))
    libc.syscall(SYS_FUTEX, ctypes.c_void_p(addr), FUTEX_WAKE, 0x7FFFFFFF, None, None, 0)
    return mem


def reaction(local, trials):
    """Key to the door's reaction: the moment the door moves the keyboard
    buffer (takes the local key, or stuffs its answer), watched in the image."""
    times = []
    for _ in range(trials):
        n = Node(waiting_prompt(0))
        n.start("fd")
        pump([n], random.uniform(0.4, 0.9))
        fd = os.open(n.image, os.O_RDWR)
        watch = mmap.mmap(fd, 1 << 20)
        os.close(fd)
        t0 = time.perf_counter()
        if local:
            put_key(n.image, 13, 0x1C).close()
        else:
            n.send(b"\r")
        pointers = bytes(watch[KEYBOARD_HEAD:KEYBOARD_HEAD + 4])
        while (bytes(watch[KEYBOARD_HEAD:KEYBOARD_HEAD + 4]) == pointers and n.poll() is None
               and time.perf_counter() - t0 < 5):
            time.sleep(0.0001)
        times.append((time.perf_counter() - t0) * 1000)
        watch.close()
        n.finish()
    return times


def figure_localkey(trials=50):
    local = reaction(True, trials)
    remote = reaction(False, trials)
    line("local key to the door's answer (50 keys)",
         "median %.1f ms, max %.1f ms" % (statistics.median(local), max(local)), "< 20 ms",
         max(local) < 20)
    line("caller's key to the door's answer (50 keys)",
         "median %.1f ms, max %.1f ms" % (statistics.median(remote), max(remote)), "(reference)")
    n = Node(waiting_prompt(0))
    n.start("fd")
    pump([n], 1.0)
    c0, w0, t0 = cpu_of(n.pid), wakeups_of(n.pid), time.perf_counter()
    pump([n], 10.0)
    wall = time.perf_counter() - t0
    pct = (cpu_of(n.pid) - c0) / wall * 100
    wakes = wakeups_of(n.pid) - w0
    n.finish()
    # A window of T seconds holds at most T + 1 changes of the second.
    line("waiting door with a line, FrameCount 0, %.1f s" % wall,
         "%.4f %% of a core, %d wake-ups" % (pct, wakes), "<= 1 per second",
         wakes <= int(wall) + 1)


# ---------------------------------------------------------------- lookup
def figure_lookup():
    for files in (10, 600, 10000):
        n = Node(waiting_prompt(0), name="BENCH.VOK", files=files)
        n.start("fd", argv=("bench", "/!"))  # named in lower case
        pump([n], 1.5)
        c0, t0 = cpu_of(n.pid), time.perf_counter()
        pump([n], 10.0)
        pct = (cpu_of(n.pid) - c0) / (time.perf_counter() - t0) * 100
        n.finish()
        line("waiting CPU, other-case name, %d files" % files, "%.4f %% of a core" % pct,
             "< 0.3 %", pct < 0.3)


# ---------------------------------------------------------------- startup
def spawn_time(argv, env):
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env)
    _, status, usage = os.wait4(pid, 0)
    return (time.perf_counter() - t0) * 1000, usage.ru_minflt


def figure_startup(runs=30):
    """vok and /bin/true in turn, so both see the same load."""
    firsts, faults, trues = [], [], []
    for _ in range(runs):
        n = Node(waiting_prompt(2), exitinfo=RA200_BYTES)
        n.start("fd")
        while n.received == 0 and n.poll() is None:
            select.select([n.caller_in], [], [], 1)
            n.read()
        firsts.append((time.perf_counter() - n.started) * 1000 - 50)
        n.send(b"\r")
        n.wait()
        faults.append(n.usage.ru_minflt)
        n.finish()
        trues.append(spawn_time(["/bin/true"], {}))
    ms = statistics.median(firsts)
    line("exec to first byte less 2x25 ms (%d runs)" % runs,
         "median %.2f ms, least %.2f ms" % (ms, min(firsts)), "< 1.5 ms", ms < 1.5)
    true_ms = [t for t, _ in trues]
    line("  /bin/true exec to exit, in turn with vok",
         "median %.2f ms, least %.2f ms" % (statistics.median(true_ms), min(true_ms)), "")
    line("  page faults: vok whole run, /bin/true",
         "%d, %d" % (statistics.median(faults), statistics.median([f for _, f in trues])), "")


# ---------------------------------------------------------------- nodes
def figure_nodes(count=1000):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4 * count + 64)), hard))
    nodes = []
    for _ in range(count):
        nodes.append(Node(waiting_prompt(0)))
    for n in nodes:
        n.start("fd")
    pump(nodes, 3.0)
    alive = [n for n in nodes if n.poll() is None]
    c0, t0 = sum(cpu_of(n.pid) for n in alive), time.perf_counter()
    pump(nodes, 10.0)
    wall = time.perf_counter() - t0
    pct = (sum(cpu_of(n.pid) for n in alive) - c0) / wall * 100
    pss = sum(pss_kib(n.pid) for n in alive) / 1024
    line("%d doors waiting (total CPU)" % count, "%.2f %% of a core, %d running" % (pct, len(alive)),
         "< 5 %", pct < 5 and len(alive) == count)
    line("%d doors waiting (proportional set size)" % count, "%.1f MiB in all" % pss, "< 256 MiB",
         pss < 256)
    for n in nodes:
        n.finish()

    one = Node(waiting_prompt(0))
    one.start("fd")
    pump([one], 2.0)
    bare = subprocess.Popen([BARE]) if os.path.exists(BARE) else None
    time.sleep(0.5)
    c0, b0, t0 = cpu_of(one.pid), cpu_of(bare.pid) if bare else 0, time.perf_counter()
    pump([one], 30.0)
    wall = time.perf_counter() - t0
    pct = (cpu_of(one.pid) - c0) / wall * 100
    line("one door waiting alone, 30 s", "%.4f %% of a core" % pct, "< 0.02 %", pct < 0.02)
    if bare:
        bpct = (cpu_of(bare.pid) - b0) / wall * 100
        line("  bare process waking once a second", "%.4f %% of a core" % bpct, "(reference)")
        bare.kill()
        bare.wait()
    one.finish()


FIGURES = {"bytes": figure_bytes, "drain": figure_drain, "localkey": figure_localkey,
           "lookup": figure_lookup, "startup": figure_startup, "nodes": figure_nodes}

if __name__ == "__main__":
    unset = [k for k in ("VOK_CLOCK_RATE", "VOK_CLOCK_START") if k in os.environ]
    for k in unset:
        del os.environ[k]
    chosen = sys.argv[2:] or list(FIGURES)
    for name in chosen:
        FIGURES[name]()
