#!/usr/bin/env bash
# Packs the release archive from the machines' builds: the description, the
# guide as text, each machine's KESTRO.EXE (Linux and Windows) and the sums
# of them all. Every file carries one time and goes in in one order, without
# the owner, so the same sources give the same bytes. The time is
# SOURCE_DATE_EPOCH, else the sources' last commit; a tree without its
# history (an unpacked source archive) takes the newest modification time of
# its sources, which for an archive git made is that same commit's.
#   pack.sh DIST_BUILD VERSION ZIP MACHINE...
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 DIST_BUILD VERSION ZIP MACHINE..." >&2
  exit 2
fi
build=$1 version=$2 zip=$3
shift 3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  stamp=$SOURCE_DATE_EPOCH
elif [ -e "$source_dir/.git" ]; then
  stamp=$(git -C "$source_dir" log -1 --format=%ct)
else
  # The builds' own folders (build*, dist) lie beside the sources: not theirs.
  stamp=$(cd "$source_dir" && find . -mindepth 1 \( -path './build*' -o -path ./dist \) -prune -o \
    -type f -printf '%T@\n' | sort -n | tail -n 1)
  stamp=${stamp%.*}
  echo "No git history here: every file carries the sources' newest time, $(date -u -d "@$stamp" +%F\ %T) UTC" \
    "(set SOURCE_DATE_EPOCH for another)"
fi
# A zip holds local times: one zone, so a packer elsewhere makes the same bytes.
export TZ=UTC LC_ALL=C

stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage"
# BBS file lists read the description as DOS text.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$source_dir/docs/FILE_ID.DIZ.in" >"$stage/FILE_ID.DIZ"
"$build/tools/guide_text" "$source_dir/docs/sysop-guide.md" "$stage/KESTRO.TXT"
chmod 644 "$stage/FILE_ID.DIZ" "$stage/KESTRO.TXT"
files=(FILE_ID.DIZ KESTRO.TXT)
# A Windows build (win32, win64) goes in a folder of its own name, a Linux
# machine's in linux-<machine>.
for machine in "$@"; do
  case $machine in win*) folder=$machine ;; *) folder=linux-$machine ;; esac
  mkdir -p "$stage/$folder"
  cp "$build/$machine/KESTRO.EXE" "$stage/$folder/KESTRO.EXE"
  chmod 755 "$stage/$folder/KESTRO.EXE"
  files+=("$folder/KESTRO.EXE")
done
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS && chmod 644 SHA256SUMS)
files+=(SHA256SUMS)
for file in "${files[@]}"; do
  touch -d "@$stamp" "$stage/$file"
done

mkdir -p "$(dirname "$zip")"
zip_path=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
# zip adds to an archive that is there: start from nothing.
rm -f "$zip_path"
# -X: no owner or extra times; -D: no directory entries, whose times would vary.
(cd "$stage" && zip -q -X -D -9 "$zip_path" "${files[@]}")
echo "Built $zip ($(stat -c %s "$zip_path") bytes)"
