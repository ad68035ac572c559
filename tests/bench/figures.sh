#!/usr/bin/env bash
# make bench: runs every benchmark of BUILD, keeps each one's own report in
# BUILD/bench/, then prints one table of their figures (the lines they mark
# FIGURE) under the date and the machine, as the README shows it.
#   tests/bench/figures.sh BUILD
set -uo pipefail
build=${1:-build}
logs=$build/bench
mkdir -p "$logs"

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
optimised=$(grep -o -- '-O[0-3sg]' "$build/CMakeFiles/kestro.dir/flags.make" | head -n 1)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
machine="$(uname -srm), ${cpu:-unknown CPU}, $(nproc) CPUs"
vm=$(systemd-detect-virt --vm 2>/dev/null)
if [ -z "$vm" ] && grep -qw hypervisor /proc/cpuinfo; then vm=yes; fi
[ -n "$vm" ] && [ "$vm" != none ] && machine="$machine, a virtual machine ($vm)"
container=$(systemd-detect-virt --container 2>/dev/null)
[ -n "$container" ] && [ "$container" != none ] && machine="$machine, in a container ($container)"
os=$( (. /etc/os-release && echo "$PRETTY_NAME") 2>/dev/null || echo unknown)
load=$(cut -d ' ' -f 1 /proc/loadavg)

failed=""
run() {
    local name=$1
    shift
    echo "== $name: $*" >&2
    if ! "$@" >"$logs/$name.log" 2>&1; then failed="$failed $name"; fi
    grep -v '^FIGURE' "$logs/$name.log" >&2
}
run door "$build/kestro_bench"
run line "$build/kestro_line_bench"
run nodes "$build/kestro_nodes_bench" 64
run shared "$build/kestro_shared_bench" 64

echo
echo "Measured on $(date +%Y-%m-%d) on $machine; $os, $("$compiler" --version | head -n 1)" \
    "${optimised:+with $optimised}; load average $load at the start; by \`make bench\`, not by" \
    "the tests:"
echo
echo "| figure | measured | bound |"
echo "|---|---|---|"
cat "$logs/line.log" "$logs/door.log" "$logs/nodes.log" "$logs/shared.log" |
    awk -F '\t' '$1 == "FIGURE" { printf "| %s | %s | %s |\n", $2, $3, $4 }'
if [ -n "$failed" ]; then
    echo
    echo "failed:$failed (their reports: $logs/)"
    exit 1
fi
