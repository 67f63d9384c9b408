#!/usr/bin/env bash
# Makes the program's icons from their one source, docs/tovamir.svg, and keeps
# them in the source, so that a build needs no renderer:
#   docs/icons/NxN.png  the hicolor sizes that the desktop entry's Icon=tovamir
#                       is found in (installed as share/icons/hicolor/NxN/apps/tovamir.png)
#   docs/tovamir.ico    the Windows program's icon, of the same PNGs, which an
#                       icon file may hold since Windows Vista
# Needs: librsvg2-bin (rsvg-convert)
# Usage: docs/icons.sh          make them
#        docs/icons.sh --check  fail unless the kept files are what the source makes
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The sizes of the desktop's panels and menus (16 to 48, the theme's own
# being 48) and of its large views (256), which Explorer's views use too;
# other sizes are drawn from the nearest or from the drawing itself.
sizes=(16 24 32 48 256)

command -v rsvg-convert >/dev/null || { echo "icons: rsvg-convert is missing; install librsvg2-bin" >&2; exit 2; }

# A little-endian number of 2 or 4 bytes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }

# An icon file of the PNGs of SIZES from the folder DIR: the header, one
# directory entry each (256 written as 0), then the PNGs.
make_ico() {
  local dir=$1 size bytes offset
  shift
  le16 0; le16 1; le16 $#
  offset=$((6 + 16 * $#))
  for size in "$@"; do
    bytes=$(stat -c %s "$dir/${size}x${size}.png")
    printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size & 255)))\\x00\\x00"
    le16 1; le16 32; le32 "$bytes"; le32 "$offset"
    offset=$((offset + bytes))
  done
  for size in "$@"; do cat "$dir/${size}x${size}.png"; done
}

# Renders every size into the folder DIR, and the icon file beside them.
make_all() {
  local dir=$1 size
  for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" -o "$dir/${size}x${size}.png" "$here/tovamir.svg"
  done
  make_ico "$dir" "${sizes[@]}" >"$dir/tovamir.ico"
}

if [[ ${1:-} == --check ]]; then
  made=$(mktemp -d)
  trap 'rm -rf "$made"' EXIT
  make_all "$made"
  kept=$(cd "$here/icons" && ls)
  expected=$(cd "$made" && ls ./*.png | sed 's|^\./||')
  [[ $kept == "$expected" ]] || { echo "icons: docs/icons/ holds $(tr '\n' ' ' <<<"$kept"), the source makes $(tr '\n' ' ' <<<"$expected")" >&2; exit 1; }
  for size in "${sizes[@]}"; do
    cmp -s "$made/${size}x${size}.png" "$here/icons/${size}x${size}.png" ||
      { echo "icons: docs/icons/${size}x${size}.png is not what docs/tovamir.svg makes: run docs/icons.sh" >&2; exit 1; }
  done
  cmp -s "$made/tovamir.ico" "$here/tovamir.ico" ||
    { echo "icons: docs/tovamir.ico is not what docs/tovamir.svg makes: run docs/icons.sh" >&2; exit 1; }
  echo "icons: docs/icons/ and docs/tovamir.ico are what docs/tovamir.svg makes"
else
  make_all "$here/icons"
  mv "$here/icons/tovamir.ico" "$here/tovamir.ico"
fi
