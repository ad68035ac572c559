#!/usr/bin/env bash
# Each libFuzzer target for SECONDS, from a copy of its seed corpus so the
# repository's corpus stays as it is. Findings land in FUZZ_BUILD/artifacts.
# Paths are absolute: the targets change directory.
#   run.sh FUZZ_BUILD SECONDS TARGET...
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 FUZZ_BUILD SECONDS TARGET..." >&2
  exit 2
fi
fuzz_build=$(cd "$1" && pwd) seconds=$2
shift 2
cd "$(dirname "$0")/../.."
mkdir -p "$fuzz_build/artifacts"
for target in "$@"; do
  corpus=$fuzz_build/corpus/$target
  rm -rf "$corpus" && mkdir -p "$corpus" && cp "tests/fuzz/corpus/$target"/* "$corpus/"
  echo "== $target"
  status=0
  "$fuzz_build/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$fuzz_build/artifacts/$target-" 2>"$fuzz_build/$target.log" || status=$?
  grep -E '^#[0-9]+.*DONE' "$fuzz_build/$target.log" || true
  if [ $status -ne 0 ]; then
    tail -n 60 "$fuzz_build/$target.log"
    exit $status
  fi
done
