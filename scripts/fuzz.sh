#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz: clang 16 with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each one for a
# fixed time:
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     (default: 60 s, every target)
#
# VELQ_FUZZ_JOBS targets run at a time (default 1). Inputs that reach new
# code are kept in build/fuzz/corpus/<target>/ (the seeds in fuzz/corpus/
# stay as they are), each run's log in build/fuzz/logs/<target>.log; an
# input that fails a target is saved in build/fuzz/crashes/<target>/ and
# the script fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build/fuzz"
seconds="${1:-60}"
[ "$#" -gt 0 ] && shift
parallel="${VELQ_FUZZ_JOBS:-1}"

for tool in clang-16 clang++-16; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing: run scripts/setup.sh" >&2
    exit 1
  fi
done
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DVELQ_FUZZ=ON -DVELQ_BUILD_TESTS=OFF -DVELQ_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$dir" --target fuzz_targets --parallel "$(nproc)"

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for seeds in "$root"/fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
  done
fi

# One target's run; its last line says what it did.
run() {
  local name="$1" log="$dir/logs/$1.log"
  local dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  mkdir -p "$dir/corpus/$name" "$dir/crashes/$name" "$dir/logs"
  local status=0
  "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$name/" "${dict[@]}" \
    "$dir/corpus/$name" "$root/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  local runs cov ft corpus
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  read -r cov ft corpus < <(grep -E '^#[0-9]+' "$log" | tail -n 1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 \2 \3/') || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz: $name FAILED after ${runs:-?} runs (input in build/fuzz/crashes/$name/, log in build/fuzz/logs/$name.log)"
    return 1
  fi
  echo "fuzz: $name: ${runs:-?} runs in $seconds s, ${cov:-?} edges, ${ft:-?} features, ${corpus:-?} inputs in the corpus"
}

status=0
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$dir/fuzz/$name" ]; then
    echo "fuzz: no target $name" >&2
    status=1
    continue
  fi
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
