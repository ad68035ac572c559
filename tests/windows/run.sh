#!/usr/bin/env bash
# The Windows tier, under wine: KESTRO.EXE, the stand-in BBS and the
# in-process tests built for each machine (the in-process tests of
# tests/unit/ only: the others need POSIX), the in-process tests run, then
# the programs through the stand-in BBS, as a Windows BBS runs them (it hands
# each the caller's socket) and as a sysop's script does, the machines at
# once (a visit spends its time waiting on the game).
#   run.sh WINDOWS_BUILD BUILD JOBS [--release ZIP] MACHINE...
# With --release, the visits are played by the archive's own KESTRO.EXE of
# each machine (stripped, as it ships) instead of the test build's, beside
# the test build's stand-in BBS; the in-process tests are not run again.
# wine's 32-bit half needs Debian's i386 architecture; one prefix, made once,
# and a wineserver kept running make each start a twentieth of a second.
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 WINDOWS_BUILD BUILD JOBS [--release ZIP] MACHINE..." >&2
  exit 2
fi
windows_build=$(mkdir -p "$1" && cd "$1" && pwd) build=$2 jobs=$3
shift 3
release=""
if [ "$1" = --release ]; then
  release=$(realpath "$2")
  shift 2
fi
machines=("$@")
cd "$(dirname "$0")/../.."

if [ ! -e /usr/lib/wine/wine ]; then
  if [ "$(id -u)" = 0 ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y wine32
  else
    echo "Type: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y wine32"
    exit 1
  fi
fi

# Debian has no libvterm for Windows: the tests build it from Debian's
# source package, fetched with a private copy of apt's lists (deb-src).
vterm=$windows_build/libvterm
if [ ! -f "$vterm/include/vterm.h" ]; then
  echo "== libvterm's sources, from Debian's source package"
  apt=$windows_build/apt
  rm -rf "$apt" && mkdir -p "$apt/parts" "$apt/lists/partial"
  for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    case $sources in
      *.sources) to=$(basename "$sources") ;;
      *) to=$(basename "$sources" .list).list ;;
    esac
    sed -e 's/^Types: deb$/Types: deb-src/' -e 's/^deb /deb-src /' "$sources" >"$apt/parts/$to"
  done
  options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists")
  apt-get -qq "${options[@]}" update
  (cd "$apt" && apt-get -qq "${options[@]}" source --download-only libvterm 2>&1 |
    grep -v '^W: Download is performed unsandboxed') || true
  mkdir -p "$vterm"
  tar -xzf "$apt"/libvterm_*.orig.tar.gz -C "$vterm" --strip-components=1
fi

for machine in "${machines[@]}"; do
  echo "== KESTRO.EXE, the stand-in BBS and the in-process tests for $machine"
  log=$windows_build/test-$machine.log
  { cmake --no-warn-unused-cli -S . -B "$windows_build/test-$machine" \
      -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$machine.cmake" -DKESTRO_TESTS=ON \
      -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DKESTRO_GTEST_SOURCE=/usr/src/googletest \
      -DKESTRO_VTERM_SOURCE="$vterm" &&
    cmake --build "$windows_build/test-$machine" -j "$jobs" \
      --target kestro standin_bbs kestro_tests; } >"$log" 2>&1 ||
    { tail -n 40 "$log"; exit 1; }
done
cmake -S . -B "$build" -DKESTRO_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kestro_windows_tests

# The programs the visits are played by: each machine's test build, or the
# archive's KESTRO.EXE beside that build's stand-in BBS.
programs=$windows_build/test-
if [ -n "$release" ]; then
  programs=$windows_build/release-
  rm -rf "$windows_build/release-unpacked"
  mkdir -p "$windows_build/release-unpacked"
  unzip -q "$release" -d "$windows_build/release-unpacked"
  for machine in "${machines[@]}"; do
    rm -rf "$programs$machine" && mkdir -p "$programs$machine"
    cp "$windows_build/release-unpacked/$machine/KESTRO.EXE" "$programs$machine/"
    cp "$windows_build/test-$machine/standin_bbs.exe" "$programs$machine/"
  done
fi

export WINEPREFIX=$windows_build/wine WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== a wine prefix, once"
  # Its status tells of the prefix's extras (Mono, Gecko), none of which the tests use.
  wineboot -i >/dev/null 2>&1 || true
fi
wineserver -p || true
trap 'wineserver -k' EXIT
if [ -z "$release" ]; then
  for machine in "${machines[@]}"; do
    echo "== the in-process tests on $machine, under wine"
    (cd "$windows_build/test-$machine" && wine ./kestro_tests.exe --gtest_brief=1)
  done
  echo "== the Windows programs through the stand-in BBS"
else
  echo "== the release's Windows programs through the stand-in BBS"
fi
failed=0
pids=()
for machine in "${machines[@]}"; do
  KESTRO_WINDOWS_BUILDS=$programs "$build/kestro_windows_tests" \
    --gtest_filter="*/$machine" --gtest_brief=1 >"$programs$machine.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for machine in "${machines[@]}"; do
  echo "-- $machine"
  grep -v '^Running main' "$programs$machine.log"
done
exit $failed
