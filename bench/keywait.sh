#!/usr/bin/env bash
# Runs a door of the kit that waits in GetKey for a remote caller on a
# socket pair (FOSSIL=fd:N), sends it a key after SECONDS, and reports the
# door's CPU time over the wait beside its target (under 0.2 % of a core).
# Usage: bench/keywait.sh [BUILD_DIR] [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j8 --target bench_keywait >/dev/null

work=$(mktemp -d /tmp/keywait-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VOK_PC=$work/pc.img VOK_LOCAL=off
unset VOK_CLOCK_RATE VOK_CLOCK_START

python3 - "$build/bench/bench_keywait" "$seconds" <<'PY'
import os, socket, sys, time
program, seconds = sys.argv[1], float(sys.argv[2])
board, door = socket.socketpair()
env = dict(os.environ, FOSSIL="fd:%d" % door.fileno())
start = time.monotonic()
pid = os.fork()
if pid == 0:
    board.close()
    os.set_inheritable(door.fileno(), True)
    os.execve(program, [program], env)
door.close()
time.sleep(seconds)
board.sendall(b"k")
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
cpu = usage.ru_utime + usage.ru_stime
code = os.waitstatus_to_exitcode(status)
share = 100.0 * cpu / wall
print("key wait: %.1f s, door CPU %.4f s (user %.4f, system %.4f) = %.3f %% of one core"
      % (wall, cpu, usage.ru_utime, usage.ru_stime, share))
print("target: under 0.2 %%: %s" % ("met" if share < 0.2 else "MISSED"))
if code != ord("k"):
    print("door ended with exit code %d, not the key" % code)
    sys.exit(1)
PY
