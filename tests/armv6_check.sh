#!/usr/bin/env bash
# tests/armv6_check.sh BUILD: every object file, library and program that the
# armhf build in BUILD made, the C and C++ libraries and start files that zig
# built into its zig-cache among them, is for the oldest Raspberry Pi: ARMv6
# with VFPv2 and hard-float calls (arm1176jzf-s). By its build attributes
# (readelf -A), each object, and each member of a library, has no
# architecture newer than ARMv6, no Thumb-2, no floating point beyond VFPv2
# and no NEON, and passes floating-point arguments in VFP registers where it
# says; each program is a hard-float one. Only the unwinder's two register
# files say VFPv3 (see below).
set -euo pipefail
build=$1
fail() { echo "armv6 check: $*" >&2; exit 1; }

# For each object in FILE (a library's members one by one), why its
# attributes are not ARMv6 hard-float's, one reason a line; nothing if they are.
newer_than_armv6() {
  readelf -A "$1" | awk -F': *' -v file="$1" '
    function verdict() {
      if (seen && !arch) print name ": no Tag_CPU_arch"
      seen = arch = 0
    }
    # The unwinder saves and restores d16 to d31 (VFPv3) only for a frame
    # whose unwind table names them, which VFPv2 code never has.
    function unwinder() { return name ~ /\/UnwindRegisters(Save|Restore)\.o\)?$/ }
    BEGIN { name = file }
    /^File: / { verdict(); name = $2; next }
    /^Attribute Section:/ { seen = 1 }
    /Tag_CPU_arch:/ { arch = 1; if ($2 !~ /^(v4|v4T|v5T|v5TE|v5TEJ|v6|v6KZ|v6K)$/) print name ": Tag_CPU_arch " $2 }
    /Tag_THUMB_ISA_use:/ && $2 !~ /^(Thumb-1|No)$/ { print name ": Tag_THUMB_ISA_use " $2 }
    /Tag_FP_arch:/ && $2 !~ /^(No|VFPv1|VFPv2)$/ && !($2 == "VFPv3" && unwinder()) { print name ": Tag_FP_arch " $2 }
    /Tag_Advanced_SIMD_arch:/ && $2 != "No" { print name ": Tag_Advanced_SIMD_arch " $2 }
    /Tag_ABI_VFP_args:/ && $2 != "VFP registers" { print name ": floating-point arguments in " $2 }
    END { verdict() }'
}

# The 32-bit Arm ELF files and the libraries in BUILD.
mapfile -t files < <(find "$build" -type f \( -name '*.o' -o -name '*.a' -o -perm -u+x \) -print0 |
  xargs -0 file -N | sed -n 's/: *ELF 32-bit LSB .*ARM.*//p; s/: *current ar archive.*//p')
programs=0 objects=0 libraries=0 why="" reasons=""
for file in "${files[@]}"; do
  reasons=$(newer_than_armv6 "$file")
  [[ -z $reasons ]] || why+=$reasons$'\n'
  if [[ $file != *.[oa] ]] && ! readelf -h "$file" | grep -q 'hard-float ABI'; then
    why+="$file: not a hard-float program"$'\n'
  fi
  case $file in
    *.a) libraries=$((libraries + 1)) ;;
    *.o) objects=$((objects + 1)) ;;
    *) programs=$((programs + 1)) ;;
  esac
done
[[ -z $why ]] || fail "not for ARMv6 with VFPv2:"$'\n'"$(head -20 <<<"$why")"
((programs && objects && libraries)) ||
  fail "found $programs programs, $objects objects and $libraries libraries for 32-bit Arm in $build"
echo "ARMv6 with VFPv2: $objects objects, $libraries libraries, $programs programs in $build"
