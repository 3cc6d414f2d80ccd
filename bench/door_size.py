"""A door's size and start beside the least a process of its kind needs,
each figure as min/median/max of three runs:

  pss      proportional set size per waiting door (FrameCount 0) with 1000
           of them waiting, each on its own image, beside 1000 processes
           that each map a 1 MiB file of their own, read a page and sleep
           (the reference), and beside 1000 that map it page by page as
           the door does (what a door holds beyond those, by kind of
           mapping, is what it could still shed)
  startup  exec to the first byte the caller gets, less the door's two
           25 ms pauses, beside /bin/true from exec to exit; and the CPU
           time both took (the door's up to its first byte), which the
           load of a shared machine does not stretch. On an image just
           made (its pages are read from the disk: a booted image is
           dropped from the cache), and on one a door has used before

Usage: python3 bench/door_size.py BUILD_DIR [figure ...]   (all by default)
"""
import os
import select
import shutil
import signal
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import line_figures as lf  # noqa: E402  (its Node plays the caller's side)

HOLDER = os.path.join(lf.BUILD, "bench", "bench_image_holder")
RUNS = 3


def spread(values, fmt):
    return "/".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def mapping_kinds(pid):
    """Pss in KiB of one process by kind: image, anonymous, other file."""
    kinds = {"image": 0, "anon": 0, "file": 0}
    kind = "anon"
    try:
        for text in open("/proc/%d/smaps" % pid):
            head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", text)
            if head:
                name = head.group(1)
                kind = "image" if name.endswith(".img") else "file" if name.startswith("/") else "anon"
            elif text.startswith("Pss:"):
                kinds[kind] += int(text.split()[1])
    except OSError:
        pass
    return kinds


def pss_run(count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4 * count + 64)), hard))
    nodes = [lf.Node(lf.waiting_prompt(0)) for _ in range(count)]
    for n in nodes:
        n.start("fd")
    lf.pump(nodes, 3.0)
    alive = [n for n in nodes if n.poll() is None]
    doors = [mapping_kinds(n.pid) for n in alive]
    for n in nodes:
        n.finish()

    refs = holders_run(count)
    lean = holders_run(count, "single")

    def mean(rows, key=None):
        return sum(sum(r.values()) if key is None else r[key] for r in rows) / max(len(rows), 1)

    parts = {k: mean(doors, k) - mean(lean, k) for k in ("image", "anon", "file")}
    return len(alive), mean(doors), mean(refs), mean(lean), parts


def holders_run(count, *mode):
    holders, files = [], tempfile.mkdtemp(prefix="vok-size-bench-")
    for i in range(count):
        path = os.path.join(files, "%d.img" % i)
        with open(path, "wb") as f:
            f.truncate(1 << 20)
        holders.append(subprocess.Popen([HOLDER, path] + list(mode)))
    time.sleep(2.0)
    rows = [mapping_kinds(h.pid) for h in holders]
    for h in holders:
        h.kill()
        h.wait()
    shutil.rmtree(files, ignore_errors=True)
    return rows


def figure_pss(count=1000):
    ratios, doors, refs, leans = [], [], [], []
    parts = {"image": [], "anon": [], "file": []}
    for _ in range(RUNS):
        alive, door, ref, lean, extra = pss_run(count)
        if alive != count:
            lf.line("%d doors waiting" % count, "only %d running" % alive, "", False)
        doors.append(door)
        refs.append(ref)
        leans.append(lean)
        ratios.append(door / ref)
        for k in parts:
            parts[k].append(extra[k])
    lf.line("PSS per waiting door at %d, min/med/max" % count, spread(doors, "%.0f") + " KiB", "")
    lf.line("  process mapping a 1 MiB file, at %d" % count, spread(refs, "%.0f") + " KiB",
            "(reference)")
    lf.line("  the same, mapping its file page by page", spread(leans, "%.0f") + " KiB",
            "(floor)")
    lf.line("  door beyond the floor: image, anon, file",
            ", ".join("%.0f" % statistics.median(parts[k]) for k in ("image", "anon", "file"))
            + " KiB", "")
    lf.line("  door against the reference", spread(ratios, "%.2f") + " x", "<= 1.3 x",
            statistics.median(ratios) <= 1.3)


def cpu_ms(usage):
    return (usage.ru_utime + usage.ru_stime) * 1000


def first_byte(n):
    n.start("fd")
    while n.received == 0 and n.poll() is None:
        select.select([n.caller_in], [], [], 1)
        n.read()


def startup_run(used, runs=30):
    """The door and /bin/true in turn, so both see the same load. The door
    is ended at its first byte, so its CPU time is that of its start."""
    firsts, door_cpu, trues, true_cpu = [], [], [], []
    for _ in range(runs):
        n = lf.Node(lf.waiting_prompt(2), exitinfo=lf.RA200_BYTES)
        if used:
            first_byte(n)
            n.send(b"\r")
            n.wait()
            n.caller.close()
            n.code, n.received = None, 0
        first_byte(n)
        firsts.append((time.perf_counter() - n.started) * 1000 - 50)
        if n.poll() is None:
            os.kill(n.pid, signal.SIGKILL)
        n.wait()
        door_cpu.append(cpu_ms(n.usage))
        n.finish()
        t0 = time.perf_counter()
        pid = os.posix_spawn("/bin/true", ["/bin/true"], {})
        _, _, usage = os.wait4(pid, 0)
        trues.append((time.perf_counter() - t0) * 1000)
        true_cpu.append(cpu_ms(usage))
    return [statistics.median(v) for v in (firsts, trues, door_cpu, true_cpu)]


def figure_startup():
    for used in (False, True):
        startup_figures(used)


def startup_figures(used):
    rows = [startup_run(used) for _ in range(RUNS)]
    doors, trues, door_cpu, true_cpu = ([r[i] for r in rows] for i in range(4))
    ratios = [d / t for d, t in zip(doors, trues)]
    cpu_ratios = [d / t for d, t in zip(door_cpu, true_cpu)]
    lf.line("image %s: exec to first byte less 2x25 ms" % ("used before" if used else "just made"),
            spread(doors, "%.2f") + " ms", "")
    lf.line("  /bin/true exec to exit, in turn", spread(trues, "%.2f") + " ms", "(reference)")
    lf.line("  door against /bin/true", spread(ratios, "%.2f") + " x", "<= 1.5 x",
            statistics.median(ratios) <= 1.5)
    lf.line("  CPU: door to first byte, /bin/true",
            spread(door_cpu, "%.2f") + ", " + spread(true_cpu, "%.2f") + " ms", "")
    lf.line("  CPU: door against /bin/true", spread(cpu_ratios, "%.2f") + " x", "")


FIGURES = {"pss": figure_pss, "startup": figure_startup}

if __name__ == "__main__":
    for name in sys.argv[2:] or list(FIGURES):
        FIGURES[name]()
