#!/usr/bin/env bash
# The release archive as a BBS and a sysop want it: its files by name and in
# order, a description a file list can show, the guide as the build makes it
# from the sources now, each KESTRO.EXE static and for its machine (Linux or
# Windows), the sums right, one time on every file. Each fault is said; the status is 1 if any.
#   check-archive.sh ZIP GUIDE_TEXT
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 ZIP GUIDE_TEXT" >&2
  exit 2
fi
zip=$1 guide_text=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C
failed=0
fault() {
  echo "check-archive: $*" >&2
  failed=1
}

machines=(x86_64 i386 aarch64 armhf)
windows=(win32 win64)
expected=(FILE_ID.DIZ KESTRO.TXT)
for machine in "${machines[@]}"; do
  expected+=("linux-$machine/KESTRO.EXE")
done
for machine in "${windows[@]}"; do
  expected+=("$machine/KESTRO.EXE")
done
expected+=(SHA256SUMS)
names=$(zipinfo -1 "$zip")
if [ "$names" != "$(printf '%s\n' "${expected[@]}")" ]; then
  fault "the archive holds, in this order:" $names
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"

diz=$unpacked/FILE_ID.DIZ
if [ -f "$diz" ]; then
  lines=$(wc -l <"$diz")
  [ "$lines" -ge 1 ] && [ "$lines" -le 10 ] || fault "FILE_ID.DIZ has $lines lines, not 1 to 10"
  tr -d '\r' <"$diz" | awk 'length > 45 { print "FILE_ID.DIZ line " NR " is " length " columns"; bad = 1 }
                            END { exit bad }' >&2 || failed=1
  if tr -d '\r' <"$diz" | grep -q '[^ -~]'; then fault "FILE_ID.DIZ is not plain ASCII"; fi
  if grep -q '@VERSION@' "$diz"; then fault "FILE_ID.DIZ does not name the version"; fi
  if [ "$(grep -c $'\r$' "$diz")" != "$lines" ]; then fault "FILE_ID.DIZ lines do not end in CR LF"; fi
fi

if [ -f "$unpacked/KESTRO.TXT" ]; then
  "$guide_text" "$source_dir/docs/sysop-guide.md" "$unpacked/guide-now.txt"
  cmp -s "$unpacked/KESTRO.TXT" "$unpacked/guide-now.txt" ||
    fault "KESTRO.TXT is not the guide as the sources make it now"
fi

# What file(1) says of each machine's program.
declare -A kind=(
  [x86_64]="ELF 64-bit LSB executable, x86-64"
  [i386]="ELF 32-bit LSB executable, Intel 80386"
  [aarch64]="ELF 64-bit LSB executable, ARM aarch64"
  [armhf]="ELF 32-bit LSB executable, ARM, EABI5"
)
for machine in "${machines[@]}"; do
  program=$unpacked/linux-$machine/KESTRO.EXE
  [ -f "$program" ] || continue
  said=$(file -b "$program")
  case $said in "${kind[$machine]}"*) ;; *) fault "linux-$machine/KESTRO.EXE is $said" ;; esac
  case $said in *"statically linked"*) ;; *) fault "linux-$machine/KESTRO.EXE is not static: $said" ;; esac
  if readelf -l "$program" | grep -q INTERP; then fault "linux-$machine/KESTRO.EXE asks for an interpreter"; fi
  if readelf -d "$program" 2>/dev/null | grep -q NEEDED; then fault "linux-$machine/KESTRO.EXE needs a shared library"; fi
  [ -x "$program" ] || fault "linux-$machine/KESTRO.EXE is not executable"
done
if [ -f "$unpacked/linux-armhf/KESTRO.EXE" ] &&
  ! readelf -h "$unpacked/linux-armhf/KESTRO.EXE" | grep -q 'hard-float ABI'; then
  fault "linux-armhf/KESTRO.EXE is not built for hardware floating point"
fi

# Each Windows program: the kind a Windows BBS starts, asking for none but
# the system's own DLLs (no MinGW runtime beside it), no debugging sections.
declare -A windows_kind=(
  [win32]="PE32 executable (console) Intel 80386*for MS Windows"
  [win64]="PE32+ executable (console) x86-64*for MS Windows"
)
for machine in "${windows[@]}"; do
  program=$unpacked/$machine/KESTRO.EXE
  [ -f "$program" ] || continue
  said=$(file -b "$program")
  # shellcheck disable=SC2254 # the kind is a pattern
  case $said in ${windows_kind[$machine]}*) ;; *) fault "$machine/KESTRO.EXE is $said" ;; esac
  dlls=$(objdump -p "$program" | awk '/DLL Name:/ { print toupper($3) }' | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in KERNEL32.DLL | MSVCRT.DLL | WS2_32.DLL) ;;
    *) fault "$machine/KESTRO.EXE needs $dll, which no Windows has of its own" ;;
    esac
  done
  if objdump -h "$program" | grep -q '\.debug_'; then fault "$machine/KESTRO.EXE is not stripped"; fi
done

if [ -f "$unpacked/SHA256SUMS" ]; then
  summed=$(awk '{ print $2 }' "$unpacked/SHA256SUMS")
  [ "$summed" = "$(printf '%s\n' "${expected[@]:0:${#expected[@]}-1}")" ] ||
    fault "SHA256SUMS sums, in this order:" $summed
  (cd "$unpacked" && sha256sum --quiet -c SHA256SUMS) >&2 || fault "a sum in SHA256SUMS is wrong"
fi

times=$(zipinfo -T "$zip" | awk '/^[-d]/ { print $7 }' | sort -u)
[ "$(echo "$times" | wc -l)" = 1 ] || fault "the files carry more than one time:" $times

[ "$failed" = 0 ] && echo "check-archive: $zip is sound"
exit "$failed"
