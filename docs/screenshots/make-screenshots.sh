#!/usr/bin/env bash
# Regenerates the README's screenshots from scratch: two real visits of the
# built KESTRO.EXE keep the caller's screen as ANSI art (CP437, 80 x 25), and
# ansilove renders each in the IBM VGA font, nine pixels a column as on a VGA
# text screen: 720 x 400.
#   make-screenshots.sh [BUILD_DIR [OUT_DIR]]    (defaults: build, docs/screenshots)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/screenshots}"

command -v ansilove >/dev/null || { echo "ansilove is missing. Type: sudo apt-get install -y ansilove" >&2; exit 1; }
[ -x "$build/kestro_screenshots" ] || { echo "no $build/kestro_screenshots: run make all first" >&2; exit 1; }

# A whole new set or none: the old pictures stay until every new one is made.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/kestro_screenshots" "$work"
for art in "$work"/*.ans; do
  ansilove -q -f 80x25 -b 9 -c 80 -o "${art%.ans}.png" "$art"
done
mkdir -p "$out"
cp "$work"/*.ans "$work"/*.png "$out"/
ls "$out"
