#!/usr/bin/env bash
# The in-process tier built for other machines and run there under qemu-user,
# by its absolute path (qemu keeps the path it is given as the program's
# /proc/self/exe, which a change of directory would break). Its terminal
# library comes from Debian's package of that architecture, unpacked here and
# never installed (so the machine's own C library stays as it is);
# GoogleTest is built from Debian's sources.
#   foreign.sh DIST_BUILD JOBS MACHINE:DEBIAN_ARCH...
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 DIST_BUILD JOBS MACHINE:DEBIAN_ARCH..." >&2
  exit 2
fi
dist_build=$(mkdir -p "$1" && cd "$1" && pwd) jobs=$2
shift 2
cd "$(dirname "$0")/../.."
for pair in "$@"; do
  machine=${pair%%:*} arch=${pair#*:}
  vterm=$dist_build/vterm-$arch
  if [ ! -f "$vterm/libvterm.a" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      if [ "$(id -u)" = 0 ]; then
        dpkg --add-architecture "$arch" && apt-get update -qq
      else
        echo "Type: sudo dpkg --add-architecture $arch && sudo apt-get update"
        exit 1
      fi
    fi
    rm -rf "$vterm" && mkdir -p "$vterm/deb"
    (cd "$vterm/deb" && apt-get download -q "libvterm-dev:$arch" 2>&1 |
      grep -v '^W: Download is performed unsandboxed') || true
    dpkg-deb -x "$vterm"/deb/libvterm-dev_*_"$arch".deb "$vterm/deb/root"
    cp "$vterm"/deb/root/usr/lib/*/libvterm.a "$vterm/"
  fi
  echo "== the in-process tests on $machine"
  log=$dist_build/unit-$machine.log
  { cmake --no-warn-unused-cli -S . -B "$dist_build/unit-$machine" \
      -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$machine.cmake" -DKESTRO_TESTS=ON -DKESTRO_STATIC=ON \
      -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DKESTRO_GTEST_SOURCE=/usr/src/googletest \
      -DVTERM_INCLUDE=/usr/include -DVTERM_LIBRARY="$vterm/libvterm.a" &&
    cmake --build "$dist_build/unit-$machine" -j "$jobs" --target kestro_tests; } >"$log" 2>&1 ||
    { tail -n 40 "$log"; exit 1; }
  emulator=$(sed -n 's/^set(KESTRO_EMULATOR \(.*\))$/\1/p' "cmake/toolchain-$machine.cmake")
  $emulator "$dist_build/unit-$machine/kestro_tests" --gtest_brief=1
done
