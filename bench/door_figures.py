"""The door's figures against their targets, with the real clock: start-up,
waiting CPU, frame pacing, memory of vok and brux, and 50 nodes at once."""
import os
import re
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
VOK = os.path.join(BUILD, "vok")
BRUX = os.path.join(BUILD, "brux")
TICK = os.sysconf("SC_CLK_TCK")
FRAME_START = b"\x1b[20;28H"  # every frame of the prompts below starts here

DROP = (b"BENCH BOARD\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\n"
        b"CALLER\r\nTestville\r\n1\r\n100\r\n60\r\n")


def prompt(frames, speed):
    body = b"".join(b"@X0%XFrame %d of a waiting prompt\"\r\n" % (1 + i % 14, i)
                    for i in range(max(frames, 1)))
    return b"%d\r\n%d\r\n20\r\n28\r\n" % (frames, speed) + body


class Spawned:
    """A child started by posix_spawn (no Python code runs between fork
    and exec, so the start-up figure is the program's own)."""

    def __init__(self, pid):
        self.pid = pid
        self.code = None

    def poll(self):
        if self.code is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.code = os.waitstatus_to_exitcode(status)
        return self.code

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, 9)

    def wait(self):
        if self.code is None:
            _, status = os.waitpid(self.pid, 0)
            self.code = os.waitstatus_to_exitcode(status)
        return self.code


class Node:
    """One board node: its own image, board directory and caller line."""

    def __init__(self, prompt_bytes, extra_env=None):
        self.dir = tempfile.mkdtemp(prefix="vok-bench-")
        board = os.path.join(self.dir, "board")
        os.mkdir(board)
        open(os.path.join(board, "dorinfo1.def"), "wb").write(DROP)
        open(os.path.join(board, "EXITINFO.BBS"), "wb").write(bytes(702))
        open(os.path.join(self.dir, "BENCH.VOK"), "wb").write(prompt_bytes)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "VOK_PC": os.path.join(self.dir, "pc.img"), "VOK_LOCAL": "off",
                    "RA": board, "FOSSIL": "fd:3"}
        self.env.update(extra_env or {})
        # The node's PC is booted before the board runs the door.
        subprocess.run([os.path.join(BUILD, "vokpc"), "reset"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.proc = None
        self.received = bytearray()
        self.arrivals = []  # (time, offset) of every chunk received

    def start(self):
        self.caller, door = socket.socketpair()
        actions = [(os.POSIX_SPAWN_DUP2, door.fileno(), 3),
                   (os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDWR, 0),
                   (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_RDWR, 0)]
        os.chdir(self.dir)
        self.started = time.perf_counter()
        pid = os.posix_spawn(VOK, [VOK, "BENCH", "/!"], self.env, file_actions=actions)
        self.proc = Spawned(pid)
        door.close()
        self.caller.setblocking(False)

    def read(self):
        try:
            chunk = self.caller.recv(65536)
        except (BlockingIOError, ConnectionResetError):
            return
        if chunk:
            self.arrivals.append((time.perf_counter(), len(self.received)))
            self.received += chunk

    def cpu(self):
        # Time on the CPU in nanoseconds: the clock ticks of /proc/PID/stat
        # lose up to one tick (10 ms) per process and reading, as much as
        # 50 idle nodes spend in 10 s altogether.
        try:
            return int(open("/proc/%d/schedstat" % self.proc.pid).read().split()[0]) / 1e9
        except (OSError, IndexError, ValueError):
            stat = open("/proc/%d/stat" % self.proc.pid).read()
            fields = stat[stat.rindex(")") + 2:].split()
            return (int(fields[11]) + int(fields[12])) / TICK

    def peak_kib(self):
        status = open("/proc/%d/status" % self.proc.pid).read()
        return int(re.search(r"VmHWM:\s+(\d+)", status).group(1))

    def finish(self):
        try:
            self.caller.send(b"\r")
        except OSError:
            pass
        deadline = time.time() + 10
        while self.proc.poll() is None and time.time() < deadline:
            self.read()
            time.sleep(0.005)
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.caller.close()
        subprocess.run([os.path.join(BUILD, "vokpc"), "reset"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def pump(nodes, seconds):
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        socks = [n.caller for n in nodes]
        ready, _, _ = select.select(socks, [], [], 0.05)
        for n in nodes:
            if n.caller in ready:
                n.read()


def line(name, value, target, ok):
    print("%-44s %-22s target %-14s %s" % (name, value, target, "ok" if ok else "MISSED"))


def startup():
    times = []
    for _ in range(15):
        n = Node(prompt(2, 10))
        n.start()
        deadline = time.time() + 10
        while not n.received and n.proc.poll() is None and time.time() < deadline:
            select.select([n.caller], [], [], 1)
            n.read()
        if not n.received:
            sys.exit("vok sent nothing (exit %s)" % n.proc.poll())
        times.append((n.arrivals[0][0] - n.started) * 1000 - 50)
        n.finish()
    ms = statistics.median(times)
    line("start-up (exec to first byte, less 2x25 ms)", "%.2f ms (median of 15)" % ms, "< 5 ms", ms < 5)


def waiting(frames, target_pct, label):
    n = Node(prompt(frames, 10))
    n.start()
    pump([n], 1.0)  # past the start-up
    before, t0 = n.cpu(), time.perf_counter()
    pump([n], 10.0)
    pct = (n.cpu() - before) / (time.perf_counter() - t0) * 100
    line(label, "%.2f %% of a core" % pct, "< %s %%" % target_pct, pct < target_pct)
    return n


def pacing(n):
    starts = []
    data = bytes(n.received)
    offsets = [m.start() for m in re.finditer(re.escape(FRAME_START), data)]
    arrivals = n.arrivals
    j = 0
    for off in offsets:
        while j + 1 < len(arrivals) and arrivals[j + 1][1] <= off:
            j += 1
        starts.append(arrivals[j][0])
    intervals = [(b - a) * 1000 for a, b in zip(starts, starts[1:])][1:]
    wanted = 10 * 5 + 100
    above = statistics.mean(intervals) - wanted
    least = min(intervals) - wanted
    line("frame pacing, Speed 10 (%d ms wanted)" % wanted,
         "%+.1f ms mean, %+.1f min" % (above, least), "<= +15, >= 0", above <= 15 and least >= 0)


def memory(n):
    kib = n.peak_kib()
    line("peak resident size of vok", "%.2f MiB" % (kib / 1024), "< 4 MiB", kib < 4096)
    env = dict(n.env)
    subprocess.run([BRUX], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    resident = None
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink("/proc/%s/exe" % pid)) != "brux":
                continue
            if ("VOK_PC=" + env["VOK_PC"]).encode() in open("/proc/%s/environ" % pid, "rb").read().split(b"\0"):
                resident = pid
        except OSError:
            pass
    if resident is None:
        line("peak resident size of brux", "no resident brux", "< 2 MiB", False)
        return
    time.sleep(1)
    status = open("/proc/%s/status" % resident).read()
    kib = int(re.search(r"VmHWM:\s+(\d+)", status).group(1))
    line("peak resident size of brux", "%.2f MiB" % (kib / 1024), "< 2 MiB", kib < 2048)


def many_nodes():
    nodes = [Node(prompt(0, 10)) for _ in range(50)]
    for n in nodes:
        n.start()
    pump(nodes, 2.0)
    before, t0 = sum(n.cpu() for n in nodes), time.perf_counter()
    pump(nodes, 10.0)
    pct = (sum(n.cpu() for n in nodes) - before) / (time.perf_counter() - t0) * 100
    alive = sum(1 for n in nodes if n.proc.poll() is None)
    line("50 nodes waiting at once (total)", "%.2f %% of a core, %d running" % (pct, alive), "< 5 %",
         pct < 5 and alive == 50)
    for n in nodes:
        n.finish()


if len(sys.argv) > 2 and sys.argv[2] == "nodes":
    many_nodes()
    sys.exit(0)
startup()
n = waiting(8, 1, "waiting CPU, Speed 10 prompt, 10 s")
pacing(n)
memory(n)
n.finish()
waiting(0, 0.5, "waiting CPU, FrameCount 0, 10 s").finish()
many_nodes()
