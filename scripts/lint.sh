#!/usr/bin/env bash
# Runs clang-tidy (with the compile database of a host build) and cppcheck
# over the system, the platform and the tools. Exits non-zero on any finding.
#   bash scripts/lint.sh [build-dir]     (default build-lint)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
build=${1:-build-lint}
folders=(player doorkit exitinfo keeper platform tools)
status=0

cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# clang-tidy: every source of the compile database under the folders.
regex="^$root/($(IFS='|'; echo "${folders[*]}"))/"
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$regex" >"$out/tidy" 2>&1; then
  echo "lint: clang-tidy failed"
  status=1
fi
sed 's/\x1b\[[0-9;]*m//g' "$out/tidy" | grep -E '(warning|error):' | sort -u >"$out/tidy.found"
if [ -s "$out/tidy.found" ]; then
  cat "$out/tidy.found"
  status=1
fi

# cppcheck: every source of the folders, both platforms included.
cppcheck --quiet --enable=warning,performance,portability --std=c++20 --inline-suppr \
  --error-exitcode=1 -j "$(nproc)" -I platform -I platform/host -I platform/host/limits -I . \
  --template='{file}:{line}: {severity}: {message} [{id}]' \
  "${folders[@]}" 2>"$out/cppcheck" || status=1
if [ -s "$out/cppcheck" ]; then
  cat "$out/cppcheck"
  status=1
fi

[ $status -eq 0 ] && echo "lint: clean"
exit $status
