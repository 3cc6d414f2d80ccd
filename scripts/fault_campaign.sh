#!/usr/bin/env bash
# The whole fault campaign against the board's record: for each of the five
# layouts, a door run killed (SIGKILL) and failed (ENOSPC, EIO, EACCES) at
# every file system call it makes in the board directory, each followed by
# vokpc recover (and, after a kill, by the next door start). Prints one
# summary line per layout; exits non-zero when any trial found a fault.
# The test suite runs a reduced sweep of the same test.
#   bash scripts/fault_campaign.sh [BUILD_DIR]
set -eu -o pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j"$(nproc)" --target test_record_faults >/dev/null
VOK_FAULT_SWEEP=full "$build/tests/test_record_faults" --gtest_filter='Layouts/FaultCampaign.*' \
  | grep -E '^[A-Za-z0-9]+: [0-9]+ watched calls|FAILED|PASSED|Failure'

# What a door must never destroy nor take for its own, under the same
# sweep: a backup a crashed run left beside the board's new record (both
# records looked at after the run, vokpc recover and the next start), and
# files that are not the door's (another program's EXITINFO.$$$, a running
# door's new file, the debug log through the sysop's own link). One line
# per layout and row: runs, faults, records checked and lost.
crash_backup_rows() {
  VOK_FAULT_SWEEP=full "$build/tests/test_record_faults" \
    --gtest_filter='Layouts/CrashBackupCampaign.*' \
    | grep -E '^[A-Za-z0-9]+ (crash backup|foreign files): |FAILED|PASSED|Failure'
}
crash_backup_rows
