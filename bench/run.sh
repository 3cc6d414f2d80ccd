#!/usr/bin/env bash
# Builds the programs (Release) and prints every figure of the door and the
# keeper beside its target: start-up, waiting CPU, frame pacing, memory,
# many nodes; the caller line's figures (line_figures.py: CPU and system
# calls per byte, drain and key wake-ups, other-case prompt look-ups,
# start-up beside /bin/true, 1000 waiting doors); a door's size and start
# beside the least a process of its kind needs (door_size.py: PSS per
# waiting door at 1000, start-up against /bin/true, three runs each); the
# figures of the line, clock and image watched by events (event_figures.py:
# system calls and CPU per byte beside dd, RAINBOW.VOK played by one door
# and by 1000, wake-ups, 1000 waiting doors beside 1000 sleepers, a key's
# reaction beside poll); then the other benchmarks of this folder (flood.sh:
# a caller's 10 MB of typed-ahead bytes before the Enter).
# Usage: bench/run.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target vok brux vokpc bench_bare_waker \
  bench_image_holder bench_poll_echo >/dev/null
unset VOK_CLOCK_RATE VOK_CLOCK_START
python3 "$root/bench/door_figures.py" "$build"
python3 "$root/bench/line_figures.py" "$build"
python3 "$root/bench/door_size.py" "$build"
python3 "$root/bench/event_figures.py" "$build"
for script in keywait.sh keeper_bench.sh idle_wait.sh flood.sh; do
  if [ -f "$root/bench/$script" ]; then
    echo "== $script"
    bash "$root/bench/$script" "$build"
  fi
done
