#!/usr/bin/env bash
# Stops with the one apt-get line to type when a package of the list is
# missing; with `install`, as root, installs it instead. Each NEED is
# PACKAGE:WHAT, WHAT a path that must exist or a command on PATH.
#   needs.sh [install] NEED...
set -euo pipefail
install=""
if [ "${1:-}" = install ]; then
  install=yes
  shift
fi
missing=""
for need in "$@"; do
  what=${need#*:}
  case $what in
    /*) [ -e "$what" ] ;;
    *) command -v "$what" >/dev/null ;;
  esac || missing="$missing ${need%%:*}"
done
[ -n "$missing" ] || exit 0
if [ -n "$install" ] && [ "$(id -u)" = 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
else
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo "
  echo "Missing packages. Type: ${sudo}apt-get install -y$missing"
  exit 1
fi
