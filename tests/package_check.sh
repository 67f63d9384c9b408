#!/usr/bin/env bash
# Checks a package as a user meets it.
#   tests/package_check.sh [BUILD]            the Debian package in BUILD
#     (default build-package): lintian finds no warning and no error, the
#     manual page is lint-clean, the program is /usr/games/tovamir, stripped,
#     and unpacked it runs a menu pass.
#   tests/package_check.sh --windows [BUILD]  the Windows ZIP in BUILD
#     (default build-package-windows): exactly a folder with tovamir.exe and
#     README.txt, the program stripped, the README plain text with CR LF line
#     ends, and the unpacked program draws the GBK menu and quits under Wine.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

check_deb() {
  local build=$1 deb root output menus
  deb=$(ls "$build"/tovamir_*_amd64.deb)
  echo "== lintian $deb"
  lintian --fail-on error,warning "$deb"
  echo "== mandoc -Tlint"
  mandoc -Tlint -W warning "$build/tovamir.6"
  echo "== contents"
  root=$scratch/root
  dpkg-deb -x "$deb" "$root"
  [[ -f $root/usr/games/tovamir && ! -L $root/usr/games/tovamir && -x $root/usr/games/tovamir ]] ||
    fail "the program is not /usr/games/tovamir"
  [[ ! -e $root/usr/bin ]] || fail "the package has /usr/bin"
  [[ -f $root/usr/share/man/man6/tovamir.6.gz ]] || fail "no manual page in section 6"
  ! readelf -S "$root/usr/games/tovamir" | grep -Eq '\.(symtab|debug)' || fail "the program is not stripped"
  local installed program
  installed=$(dpkg-deb -f "$deb" Installed-Size)
  program=$(stat -c %s "$root/usr/games/tovamir")
  echo "Installed-Size: $installed KiB; program $program bytes"
  # The bounds the README states.
  ((installed <= 100)) || fail "Installed-Size is $installed KiB"
  ((program < 64 * 1024)) || fail "the program is $program bytes"
  echo "== unpacked run"
  output=$(cd "$scratch" && printf '4\n3\n' | "$root/usr/games/tovamir")
  menus=$(grep -c '请选择：' <<<"$output" || true)
  [[ $menus == 2 ]] || fail "expected two menus, got: $output"
  echo "package: lintian clean, manual page clean, /usr/games/tovamir stripped and runs"
}

check_zip() {
  local build=$1 zip name listing expected exe readme menu prefix status size
  zip=$(realpath "$(ls "$build"/tovamir-*-win64.zip)")
  name=$(basename "$zip" .zip)
  echo "== contents of $zip"
  listing=$(cmake -E tar tf "$zip" | LC_ALL=C sort)
  expected=$(printf '%s\n' "$name/README.txt" "$name/tovamir.exe")
  [[ $listing == "$expected" ]] || fail "expected $(tr '\n' ' ' <<<"$expected"), got: $listing"
  (cd "$scratch" && cmake -E tar xf "$zip")
  exe=$scratch/$name/tovamir.exe
  readme=$scratch/$name/README.txt
  echo "== stripped program"
  x86_64-w64-mingw32-objdump -t "$exe" | grep -qx 'no symbols' || fail "tovamir.exe has a symbol table"
  ! x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug' || fail "tovamir.exe has debug sections"
  size=$(stat -c %s "$exe")
  ((size < 100000)) || fail "tovamir.exe is $size bytes"
  echo "tovamir.exe: $size bytes"
  echo "== README.txt"
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$readme" && fail "README.txt is not plain ASCII"
  [[ $(grep -c $'\r$' "$readme") == $(wc -l <"$readme") && -z $(tail -c 1 "$readme") ]] ||
    fail "README.txt does not end every line with CR LF"
  grep -q 'ranking\.txt' "$readme" && grep -q 'font' "$readme" || fail "README.txt misses ranking.txt or the console's font"
  echo "== unpacked run under Wine"
  # The menu as the program writes it: GBK, each line feed as CR LF.
  menu=$'\t\t\t\t****Tovamir****\t\t\t\t\r\n'
  menu+=$'\t\t\t\t1.\xbf\xaa\xca\xbc\xb2\xe2\xd1\xe9\r\n'
  menu+=$'\t\t\t\t2.\xc5\xc5\xd0\xd0\xb0\xf1\r\n'
  menu+=$'\t\t\t\t3.\xcd\xcb\xb3\xf6\r\n'
  menu+=$'\t\t\t\t\xc7\xeb\xd1\xa1\xd4\xf1\xa3\xba'
  prefix=$(realpath -m "$build/wineprefix")
  mkdir "$scratch/run"
  status=0
  (cd "$scratch/run" && printf '3\n' | WINEPREFIX=$prefix WINEDEBUG=-all wine "$exe" >"$scratch/output") || status=$?
  ((status == 0)) || fail "tovamir.exe under Wine ended with status $status"
  cmp -s <(printf '%s' "$menu") "$scratch/output" ||
    fail "expected the GBK menu once, got: $(od -c "$scratch/output" | head -20)"
  [[ -z $(ls -A "$scratch/run") ]] || fail "quitting at the menu left files: $(ls -A "$scratch/run")"
  echo "package: $name.zip holds a stripped tovamir.exe that runs under Wine and a CR LF README"
}

if [[ ${1:-} == --windows ]]; then
  check_zip "${2:-build-package-windows}"
else
  check_deb "${1:-build-package}"
fi
