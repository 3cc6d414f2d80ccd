#!/usr/bin/env bash
# A caller's flood of typed-ahead bytes: the door (a 60-minute call on a
# socket pair, FOSSIL=fd:N) gets BYTES bytes that are no key it reacts to,
# then Enter; reports how long it took to reach the Enter (the door's exit)
# and the bytes taken per second.
# Usage: bench/flood.sh [BUILD_DIR] [BYTES]   (BYTES default 10 MB)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-bench}")
bytes=${2:-10485760}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target vok >/dev/null

work=$(mktemp -d /tmp/flood-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/board"
cp "$root/tests/files/dos_target/DORINFO1.DEF" "$work/board/dorinfo1.def"
head -c 2363 /dev/zero >"$work/board/EXITINFO.BBS"
printf '2\r\n0\r\n10\r\n5\r\n@X1EHello"\r\n@X02Bye"\r\n' >"$work/TWO.VOK"
export VOK_PC=$work/pc.img VOK_LOCAL=off RA=$work/board
unset VOK_CLOCK_RATE VOK_CLOCK_START

python3 - "$build/vok" "$bytes" "$work" <<'PY'
import os, socket, sys, threading, time
program, count, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
board, door = socket.socketpair()
env = dict(os.environ, FOSSIL="fd:%d" % door.fileno())
pid = os.fork()
if pid == 0:
    board.close()
    os.chdir(work)
    os.set_inheritable(door.fileno(), True)
    devnull = os.open(os.devnull, os.O_RDWR)
    os.dup2(devnull, 0)
    os.dup2(devnull, 1)
    os.execve(program, [program, "TWO", "/!"], env)
door.close()
# Bytes no prompt reacts to (letters, digits, escape sequences of arrows),
# then Enter, then what the board's own prompt is to find.
pattern = b"abcdefghijklmnopqrstuvwxyz0123456789\x1b[A\x1b[B"
flood = (pattern * (count // len(pattern) + 1))[:count]
received = bytearray()
def drain():
    while True:
        try:
            chunk = board.recv(65536)
        except OSError:
            return
        if not chunk:
            return
        received.extend(chunk)
reader = threading.Thread(target=drain, daemon=True)
reader.start()
start = time.monotonic()
board.sendall(flood + b"\r")
sent = time.monotonic()
_, status, usage = os.wait4(pid, 0)
end = time.monotonic()
code = os.waitstatus_to_exitcode(status)
wall = end - start
print("flood of %d bytes and Enter: exit %d after %.2f s (all sent after %.2f s), %.0f bytes/s, door CPU %.2f s"
      % (count, code, wall, sent - start, count / wall, usage.ru_utime + usage.ru_stime))
PY
