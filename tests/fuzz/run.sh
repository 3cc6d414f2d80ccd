#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each
# for a set time, all at once, each on a copy of its seed corpus so that new
# inputs it finds stay in build-fuzz/corpus/. Usage: run.sh [seconds]
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-600}
build=${VOK_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DVOK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# One target per *_fuzz.cpp file, with its seed corpus beside it.
targets=()
for src in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  targets+=("$name")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  cp -n tests/fuzz/corpus/"$t"/* "$build/corpus/$t/" 2>/dev/null || true
  (cd "$build/findings/$t" &&
   exec "../../fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$PWD/" \
     -print_final_stats=1 "../../corpus/$t" >"../../fuzz-$t.log" 2>&1) &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${targets[$i]}: FAILED (see $build/fuzz-${targets[$i]}.log, $build/findings/${targets[$i]})"
    status=1
  fi
done
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$t.log" | grep -o '[0-9]*$' || echo "?")
  echo "$t: $runs executions in ${seconds} s, corpus $(ls "$build/corpus/$t" | wc -l) inputs"
done
exit $status
