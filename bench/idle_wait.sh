#!/usr/bin/env bash
# Runs a program that sits in the idle wait with no caller's line (local
# mode) for SECONDS, ends it with SIGTERM, and reports its CPU time over the
# wait beside the target (under 0.2 % of a core).
# Usage: bench/idle_wait.sh [BUILD_DIR] [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j8 --target wait_for_end >/dev/null

work=$(mktemp -d /tmp/idle-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VOK_PC=$work/pc.img VOK_LOCAL=off WAIT=idle MARKER=$work/marker
unset VOK_CLOCK_RATE VOK_CLOCK_START FOSSIL

python3 - "$build/testprograms/wait_for_end" "$seconds" <<'PY'
import os, signal, subprocess, sys, time
program, seconds = sys.argv[1], float(sys.argv[2])
start = time.monotonic()
child = subprocess.Popen([program], stdout=subprocess.PIPE)
child.stdout.readline()  # "ready"
time.sleep(seconds)
child.send_signal(signal.SIGTERM)
_, status, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - start
cpu = usage.ru_utime + usage.ru_stime
share = 100.0 * cpu / wall
print("idle wait: %.1f s, CPU %.4f s = %.3f %% of one core" % (wall, cpu, share))
print("target: under 0.2 %%: %s" % ("met" if share < 0.2 else "MISSED"))
code = os.waitstatus_to_exitcode(status)
if code != 1:
    print("ended with exit code %d, not 1" % code)
    sys.exit(1)
PY
