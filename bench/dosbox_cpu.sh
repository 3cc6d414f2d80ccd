#!/usr/bin/env bash
# CPU of a headless DOSBox while VOK.COM plays a Speed 10 prompt (local mode:
# 70 ms pauses; door mode: 150 ms pauses) and while it waits on a prompt of
# no frames, with cycles=max and cycles=auto; beside the host build playing
# the same prompt in the same run.
#   bench/dosbox_cpu.sh [DOS_BUILD_DIR] [HOST_BUILD_DIR] [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dos_build=${1:-$root/build-dos}
host_build=${2:-$root/build}
seconds=${3:-10}
warmup=3
work=$(mktemp -d "${TMPDIR:-/tmp}/vokbench.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

# CPU seconds (user + system) a process has used, from /proc.
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat" 2>/dev/null || echo 0; }
# Percent of a core PID uses over the measuring window, after the warm-up.
measure() {
  local pid=$1 a b
  sleep "$warmup"
  a=$(cpu_ns "$pid")
  sleep "$seconds"
  b=$(cpu_ns "$pid")
  awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN { printf "%.3f", (b - a) / 1e9 / s * 100 }'
}

# Speed 10, eight frames at row 10; and a prompt with no frames at all.
printf '8\r\n10\r\n10\r\n5\r\n' >"$work/SPEED10.VOK"
for i in 1 2 3 4 5 6 7 8; do printf '@X1%dFrame %d of eight"\r\n' "$i" "$i" >>"$work/SPEED10.VOK"; done
printf '0\r\n10\r\n10\r\n5\r\n' >"$work/WAIT.VOK"

dosbox_case() {  # NAME CYCLES COMMAND [door]
  local name=$1 cycles=$2 command=$3 door=${4:-} c="$work/$1-$2" serial="serial1=disabled"
  mkdir -p "$c"
  cp "$dos_build"/VOK.COM "$dos_build"/dos_target/tools/FOSSIL.COM "$work"/*.VOK "$c"/
  local caller_pid=""
  if [ -n "$door" ]; then
    mkdir -p "$c/BOARD"
    cp "$root/tests/files/dos_target/DORINFO1.DEF" "$c/BOARD/"
    head -c 2363 /dev/zero >"$c/BOARD/EXITINFO.BBS"
    # A caller who stays on the line, never answers, and times each frame.
    python3 "$root/bench/frame_caller.py" "$c/port" $((warmup + seconds)) >"$c/frames" &
    caller_pid=$!
    for _ in $(seq 1 100); do [ -s "$c/port" ] && break; sleep 0.05; done
    serial="serial1=nullmodem server:127.0.0.1 port:$(cat "$c/port") transparent:1"
    command="FOSSIL > NUL
SET RA=C:\\BOARD
$command"
  fi
  cat >"$c/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=auto
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[serial]
$serial
serial2=disabled
[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "$c"
c:
$command
exit
CONF
  HOME=$c SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    dosbox -conf "$c/dosbox.conf" -noconsole >/dev/null 2>&1 &
  local pid=$!
  printf '%-28s %-12s %6s %% of a core\n' "DOSBox $name" "cycles=$cycles" "$(measure $pid)"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  if [ -n "$caller_pid" ]; then
    wait $caller_pid 2>/dev/null || true
    echo "    frame intervals: $(cat "$c/frames") (pause 150 ms, one retrace 14.3 ms)"
  fi
}

host_case() {  # NAME ARGS...
  local name=$1
  shift
  local h="$work/host-$name"
  mkdir -p "$h"
  VOK_PC=$h/pc.img VOK_LOCAL=off "$host_build/vok" "$@" >/dev/null 2>&1 &
  local pid=$!
  printf '%-28s %-12s %6s %% of a core\n' "host $name" "" "$(measure $pid)"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
}

for cycles in max auto; do
  dosbox_case "local, speed 10" "$cycles" "VOK /L SPEED10"
  dosbox_case "door, speed 10" "$cycles" "VOK SPEED10" door
  dosbox_case "local, no frames (waits)" "$cycles" "VOK /L WAIT"
done
host_case "local, speed 10" /L "$work/SPEED10"
host_case "local, no frames (waits)" /L "$work/WAIT"
