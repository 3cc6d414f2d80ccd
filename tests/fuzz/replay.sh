#!/usr/bin/env bash
# Builds the fuzz targets and runs each once over every file of its seed
# corpus: a regression check of everything the fuzzers found before.
set -eu
cd "$(dirname "$0")/../.."
build=${VOK_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DVOK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# One target per *_fuzz.cpp file, with its seed corpus beside it.
targets=()
for src in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  targets+=("$name")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null
for t in "${targets[@]}"; do
  files=(tests/fuzz/corpus/"$t"/*)
  if ! "$build/fuzz/${t}_fuzz" -timeout=30 "${files[@]}" >"$build/replay-$t.log" 2>&1; then
    echo "$t: FAILED"
    tail -n 30 "$build/replay-$t.log"
    exit 1
  fi
  echo "$t: ${#files[@]} corpus files replayed"
done
