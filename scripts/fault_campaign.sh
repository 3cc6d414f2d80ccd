#!/usr/bin/env bash
# The whole fault campaign against the board's record: for each of the five
# layouts, a door run killed (SIGKILL) and failed (ENOSPC, EIO, EACCES) at
# every file system call it makes in the board directory, each followed by
# vokpc recover (and, after a kill, by the next door start). Prints one
# summary line per layout; exits non-zero when any trial found a fault.
# Then the machine image's rows: its making on a full file system and
# stopped (full disk, kill) at each of its steps, two doors on one image,
# two answer takers at once, the keeper killed around its restore.
# The test suite runs a reduced sweep of the same tests.
#   bash scripts/fault_campaign.sh [BUILD_DIR]
set -eu -o pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
summary='^[A-Za-z0-9]+: [0-9]+ watched calls|^[a-z][a-z ()A-Z-]*: [0-9]+ runs|FAILED|PASSED|Failure|SKIPPED'

record_rows() {
  cmake --build "$build" -j"$(nproc)" --target test_record_faults >/dev/null
  VOK_FAULT_SWEEP=full "$build/tests/test_record_faults" --gtest_filter='Layouts/FaultCampaign.*' \
    | grep -E "$summary"
}

# The image on a full file system (made, sparse, filling during use) and its
# making failed or killed at each call.
image_making_rows() {
  cmake --build "$build" -j"$(nproc)" --target test_acceptance >/dev/null
  VOK_FAULT_SWEEP=full "$build/tests/test_acceptance" \
    --gtest_filter='Programs/ImageOnAFullDisk.*:SparseImage.*:ImageMade.*:Faults/ImageMaking.*' \
    | grep -E "$summary"
}

two_doors_rows() {
  cmake --build "$build" -j"$(nproc)" --target test_acceptance >/dev/null
  VOK_FAULT_SWEEP=full "$build/tests/test_acceptance" --gtest_filter='TwoDoors.*' \
    | grep -E "$summary"
}

two_takers_rows() {
  cmake --build "$build" -j"$(nproc)" --target test_vokpc >/dev/null
  VOK_FAULT_SWEEP=full "$build/tests/test_vokpc" \
    --gtest_filter='VokpcAnswer.TwoTakersAtOnceHandTheKeysToExactlyOne' | grep -E "$summary"
}

killed_keeper_rows() {
  cmake --build "$build" -j"$(nproc)" --target test_vok >/dev/null
  VOK_FAULT_SWEEP=full "$build/tests/test_vok" --gtest_filter='KeeperRestore.*Killed*' \
    | grep -E "$summary"
}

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

failed=0
for rows in record_rows crash_backup_rows image_making_rows two_doors_rows two_takers_rows killed_keeper_rows; do
  "$rows" || failed=1
done
exit "$failed"
