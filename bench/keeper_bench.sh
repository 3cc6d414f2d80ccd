#!/usr/bin/env bash
# Runs brux on a fresh machine image at the PC's real tick rate and reports,
# over 10 s, its tick rate, the delay from a restore request to the restored
# screen, and its CPU time, each beside its target.
# Usage: bench/keeper_bench.sh [BUILD_DIR] [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j8 --target brux keeper_probe >/dev/null

work=$(mktemp -d /tmp/keeper-bench-XXXXXX)
# Removing the image also ends a keeper left behind.
trap 'rm -rf "$work"' EXIT
export VOK_PC=$work/pc.img VOK_LOCAL=off
unset VOK_CLOCK_RATE VOK_CLOCK_START
"$build/brux" >"$work/brux.out" </dev/null
"$build/bench/keeper_probe" "$VOK_PC" "$seconds"
