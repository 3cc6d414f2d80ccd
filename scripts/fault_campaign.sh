#!/usr/bin/env bash
# The whole fault campaign against the board's record: for each of the five
# layouts, a door run killed (SIGKILL) and failed (ENOSPC, EIO, EACCES) at
# every file system call it makes in the board directory, each followed by
# vokpc recover (and, after a kill, by the next door start). Prints one
# summary line per layout; exits non-zero when any trial found a fault.
# The test suite runs a reduced sweep of the same test.
#   bash scripts/fault_campaign.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j"$(nproc)" --target test_record_faults >/dev/null
VOK_FAULT_SWEEP=full "$build/tests/test_record_faults" --gtest_filter='Layouts/FaultCampaign.*' \
  | grep -E '^[A-Za-z0-9]+: [0-9]+ watched calls|FAILED|PASSED|Failure'
