#!/usr/bin/env bash
# Each Linux KESTRO.EXE of the release archive on its own machine (qemu-user
# for the others), the machines at once: the archive unpacked, then
# kestro_machine_tests for each.
#   run.sh BUILD DIST_BUILD ZIP MACHINE...
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 BUILD DIST_BUILD ZIP MACHINE..." >&2
  exit 2
fi
build=$1 dist_build=$(cd "$2" && pwd) zip=$3
shift 3
rm -rf "$dist_build/unpacked" && mkdir -p "$dist_build/unpacked"
unzip -q "$zip" -d "$dist_build/unpacked"
echo "== each KESTRO.EXE on its own machine"
failed=0
pids=()
for machine in "$@"; do
  KESTRO_RELEASE=$dist_build/unpacked "$build/kestro_machine_tests" \
    --gtest_filter="*/$machine" --gtest_brief=1 >"$dist_build/machine-$machine.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for machine in "$@"; do
  echo "-- linux-$machine"
  grep -v '^Running main' "$dist_build/machine-$machine.log"
done
exit $failed
