#!/usr/bin/env bash
# clang and its fuzzer runtime, found by a trial build rather than a path;
# as root, the PACKAGEs are installed when it fails.
#   needs.sh PACKAGE...
set -euo pipefail
if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  exit 0
fi
if [ "$(id -u)" = 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "$@"
else
  echo "Missing clang's fuzzer runtime. Type: sudo apt-get install -y $*"
  exit 1
fi
