#!/usr/bin/env bash
# Checks a package as a user meets it.
#   tests/package_check.sh [BUILD]            the Debian package in BUILD
#     (default build-package), of whichever architecture: lintian finds no
#     warning and no error, the manual page is lint-clean, the program is
#     /usr/games/tovamir, stripped, hardened, built for the package's
#     architecture, asks no more of the C library than the package's Depends
#     and the README's glibc 2.34, and unpacked it runs a menu pass (a
#     cross-built one through the kernel's binfmt handler for qemu). The
#     desktop entry is valid and starts the program in a terminal from the
#     Game and Education menus. The README for players and teachers is
#     installed in place of the developers' and names /usr/games/tovamir
#     wherever it speaks of root. The manual page gives every Chinese text of
#     the program with its English meaning: with man in the POSIX locale the
#     meanings alone, in ASCII, with no warning.
#   tests/package_check.sh --windows [BUILD]  the Windows ZIP in BUILD
#     (default build-package-windows): exactly a folder with tovamir.exe and
#     README.txt, the program stripped, the README plain text with CR LF line
#     ends, and the unpacked program draws the GBK menu and quits under Wine.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

# The runs of Chinese text (with their full-width punctuation) in standard
# input, one a line, sorted.
chinese_runs() {
  LC_ALL=C.UTF-8 grep -aoP '[\p{Han}\x{3000}-\x{303f}\x{ff00}-\x{ffef}]*\p{Han}[\p{Han}\x{3000}-\x{303f}\x{ff00}-\x{ffef}]*' |
    LC_ALL=C sort -u || true
}

# The texts of PROGRAM: the Chinese runs of its read-only data, cut out where
# readelf, which reads the ELF files of every architecture, says it lies.
program_runs() {
  local offset size
  read -r offset size < <(readelf -SW "$1" |
    awk '{ for (i = 1; i < NF; i++) if ($i == ".rodata") print $(i + 3), $(i + 4) }')
  [[ -n $offset && -n $size ]] || fail "no .rodata in $1"
  tail -c +$((16#$offset + 1)) "$1" | head -c $((16#$size)) | chinese_runs
}

# Each Chinese run in FILE is one of the program's (PROGRAM_RUNS).
only_program_texts() {
  local file=$1 program_runs=$2 stray
  stray=$(LC_ALL=C comm -23 <(chinese_runs <"$file") <(printf '%s\n' "$program_runs"))
  [[ -z $stray ]] || fail "$file has Chinese texts the program does not show: $stray"
}

# The applications menu's entry: valid, a terminal program in the Game and
# Education menus, named in English and in Chinese, starting the program the
# package holds.
check_desktop() {
  local root=$1 entry=$1/usr/share/applications/tovamir.desktop report
  [[ -f $entry ]] || fail "no /usr/share/applications/tovamir.desktop"
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  ! grep -Eq '(error|warning): ' <<<"$report" || fail "desktop-file-validate: $report"
  key() { sed -n "s/^$1=//p" "$entry"; }
  [[ $(key Type) == Application && $(key Terminal) == true ]] || fail "the desktop entry is not a terminal application"
  [[ ";$(key Categories)" == *";Game;"* && ";$(key Categories)" == *";Education;"* ]] ||
    fail "the desktop entry is not in Game and Education: $(key Categories)"
  [[ -n $(key Name) ]] && LC_ALL=C grep -q '^Name\[zh_CN\]=.*[^ -~]' "$entry" ||
    fail "the desktop entry lacks Name or a Chinese Name[zh_CN]"
  [[ $(key Exec) == tovamir && -x $root/usr/games/tovamir ]] || fail "the desktop entry runs $(key Exec)"
  echo "desktop entry: valid, Terminal=true, Categories=$(key Categories)"
}

# The README for players and teachers, in place of the developers' README.md.
check_readme() {
  local root=$1 program_runs=$2 readme=$1/usr/share/doc/tovamir/README size
  [[ -f $readme ]] || fail "no /usr/share/doc/tovamir/README"
  [[ ! -e $root/usr/share/doc/tovamir/README.md ]] || fail "the developers' README.md is installed"
  # Debian keeps documentation over 4 KiB compressed.
  size=$(stat -c %s "$readme")
  ((size <= 4096)) || fail "README is $size bytes: shorten it or install it compressed"
  only_program_texts "$readme" "$program_runs"
  # /usr/games is not on root's PATH: each paragraph or list item that speaks
  # of root says where the program is.
  local without
  without=$(sed 's/^- /\n- /' "$readme" |
    awk -v RS= '/(^|[^[:alnum:]])root([^[:alnum:]]|$)/ && !/\/usr\/games\/tovamir/')
  [[ -z $without ]] || fail "README speaks of root without /usr/games/tovamir: $without"
  echo "README: $size bytes, the program's texts, /usr/games/tovamir for root"
}

# The arguments of each `.ZH CHINESE ENGLISH` line of the page, a tab between them.
glossed_texts() {
  local line first rest
  while IFS= read -r line; do
    [[ $line =~ ^\.ZH\ +(\"[^\"]*\"|[^ \"]+)\ +(\"[^\"]*\"|[^ \"]+)\ *$ ]] || fail "cannot read: $line"
    first=${BASH_REMATCH[1]} rest=${BASH_REMATCH[2]}
    first=${first#\"} first=${first%\"} rest=${rest#\"} rest=${rest%\"}
    printf '%s\t%s\n' "$first" "$rest"
  done < <(grep '^\.ZH ' "$1")
}

# `man -l PAGE` in LOCALE, wide enough that nothing wraps, with its warnings in WARNINGS.
man_in() {
  LC_ALL=$1 LANG=$1 MANWIDTH=1000 man --warnings -l "$2" 2>"$3" | tr -s ' \t\n' ' '
}

# The manual page: each Chinese text of the program beside its English meaning
# in a UTF-8 locale; in the POSIX locale (LANG=C, as su - gives) the meanings
# alone, in ASCII; no warning in either.
check_manual() {
  local page=$1 program_runs=$2 source=$scratch/tovamir.6 plain utf8 chinese english glossed
  zcat "$page" >"$source"
  plain=$(man_in C "$page" "$scratch/plain.warnings")
  [[ ! -s $scratch/plain.warnings ]] || fail "man in the POSIX locale warns: $(head -5 "$scratch/plain.warnings")"
  ! LC_ALL=C grep -q '[^ -~]' <<<"$plain" || fail "man in the POSIX locale shows bytes outside ASCII"
  utf8=$(man_in C.UTF-8 "$page" "$scratch/utf8.warnings")
  [[ ! -s $scratch/utf8.warnings ]] || fail "man in a UTF-8 locale warns: $(head -5 "$scratch/utf8.warnings")"
  glossed=$(glossed_texts "$source")
  [[ -n $glossed ]] || fail "the manual page glosses no Chinese text"
  while IFS=$'\t' read -r chinese english; do
    [[ $plain == *" $english "* ]] || fail "man in the POSIX locale does not show '$english'"
    [[ $utf8 == *" $chinese ($english) "* ]] || fail "man in a UTF-8 locale does not show '$chinese ($english)'"
  done <<<"$glossed"
  # Every Chinese text of the program is glossed, and the page has no other.
  local missing
  missing=$(LC_ALL=C comm -13 <(cut -f1 <<<"$glossed" | chinese_runs) <(printf '%s\n' "$program_runs"))
  [[ -z $missing ]] || fail "the manual page does not gloss: $missing"
  only_program_texts "$source" "$program_runs"
  echo "manual page: $(wc -l <<<"$glossed") Chinese texts glossed, clean in the POSIX and a UTF-8 locale"
}

check_deb() {
  local build=$1 deb root output menus
  deb=$(ls "$build"/tovamir_*.deb)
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
  check_architecture "$deb" "$root/usr/games/tovamir"
  check_glibc "$deb" "$root/usr/games/tovamir"
  check_hardening "$build" "$root/usr/games/tovamir"
  local installed program
  installed=$(dpkg-deb -f "$deb" Installed-Size)
  program=$(stat -c %s "$root/usr/games/tovamir")
  echo "Installed-Size: $installed KiB; program $program bytes"
  # The bounds the README states.
  ((installed <= 100)) || fail "Installed-Size is $installed KiB"
  ((program < 64 * 1024)) || fail "the program is $program bytes"
  local runs
  runs=$(program_runs "$root/usr/games/tovamir")
  [[ -n $runs ]] || fail "no Chinese text found in the program"
  echo "== desktop entry"
  check_desktop "$root"
  echo "== README"
  check_readme "$root" "$runs"
  echo "== manual page in the POSIX and a UTF-8 locale"
  check_manual "$root/usr/share/man/man6/tovamir.6.gz" "$runs"
  echo "== unpacked run"
  output=$(cd "$scratch" && printf '4\n3\n' | "$root/usr/games/tovamir")
  menus=$(grep -c '请选择：' <<<"$output" || true)
  [[ $menus == 2 ]] || fail "expected two menus, got: $output"
  echo "package: lintian clean, manual page clean, /usr/games/tovamir stripped, hardened and runs"
}

# The Debian architecture the program was built for, from its ELF header.
check_architecture() {
  local deb=$1 program=$2 header built
  header=$(readelf -h "$program")
  case $(sed -n 's/^ *Machine: *//p' <<<"$header") in
    "Advanced Micro Devices X86-64") built=amd64 ;;
    "Intel 80386") built=i386 ;;
    AArch64) built=arm64 ;;
    ARM) grep -q 'hard-float ABI' <<<"$header" && built=armhf || built=armel ;;
    *) fail "a program for an unknown machine: $header" ;;
  esac
  [[ $(dpkg-deb -f "$deb" Architecture) == "$built" ]] ||
    fail "the package says Architecture $(dpkg-deb -f "$deb" Architecture), the program is for $built"
  echo "Architecture: $built"
}

# PROGRAM has no loader: a static program.
is_static() { ! readelf -lW "$1" | grep -q 'INTERP'; }

# The newest glibc symbol version the program asks for is at most the one its
# Depends names, and at most 2.34, which the README promises is enough.
check_glibc() {
  local deb=$1 program=$2 depends needed named
  depends=$(dpkg-deb -f "$deb" Depends)
  # A static program (the ARMv6 one) has no loader and needs no C library.
  if is_static "$program"; then
    ! readelf -dW "$program" | grep -q '(NEEDED)' || fail "a static program that needs shared libraries"
    [[ $depends != *libc6* ]] || fail "a static program, and Depends names the C library: $depends"
    echo "static: no loader, no shared library, Depends: ${depends:-none}"
    return
  fi
  named=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")
  [[ -n $named ]] || fail "Depends names no libc6 version: $depends"
  needed=$(readelf -V -W "$program" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  newest() { printf '%s\n' "$@" | sort -V | tail -n 1; }
  [[ $(newest "$needed" "$named") == "$named" ]] || fail "the program needs glibc $needed, Depends says $depends"
  [[ $(newest "$needed" 2.34) == 2.34 ]] || fail "the program needs glibc $needed, the README says 2.34"
  echo "Depends: $depends; the program needs glibc $needed"
}

# Built as Debian hardens its packages. hardening-check does not require the
# control-flow marking, which no program linked on Debian 12 can carry (its C
# library's start files lack it): on x86 the program's own objects are read
# for it instead. Stack-clash probes appear only in a function with a large
# frame, which the program has none of; hardening-check calls that unknown.
check_hardening() {
  local build=$1 program=$2 objects object
  echo "== hardening"
  if is_static "$program"; then
    check_static_hardening "$build" "$program"
    return
  fi
  hardening-check --nocfprotection "$program" 2>/dev/null || fail "the program is not hardened"
  if [[ $(readelf -h "$program") =~ (X86-64|80386) ]]; then
    mapfile -t objects < <(find "$build/CMakeFiles" -path '*/tovamir*.dir/*' -name '*.o')
    ((${#objects[@]})) || fail "no object files of the program in $build"
    for object in "${objects[@]}"; do
      readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || fail "$object has no control-flow marking"
    done
    echo "control-flow marking in all ${#objects[@]} objects"
  fi
}

# The static ARMv6 program, hardened as far as its toolchain can: position
# independent, its relocations read-only and bound at start (hardening-check),
# and the stack protector, which hardening-check cannot see in a stripped
# static program: the program's own objects call it. musl has no checked
# calls (_FORTIFY_SOURCE), clang probes no stack on 32-bit Arm, and ARMv6 has
# no control-flow marking: the README says so.
check_static_hardening() {
  local build=$1 program=$2 objects object guarded=0
  hardening-check --nocfprotection --nostackprotector --nofortify "$program" 2>/dev/null ||
    fail "the program is not position independent, or its relocations are not read-only and bound at start"
  mapfile -t objects < <(find "$build/CMakeFiles" -path '*/tovamir*.dir/*' -name '*.o')
  ((${#objects[@]})) || fail "no object files of the program in $build"
  for object in "${objects[@]}"; do
    readelf -sW "$object" | grep -q ' UND __stack_chk_fail$' && guarded=$((guarded + 1))
  done
  # -fstack-protector-strong guards the functions that have arrays or take addresses of locals.
  ((guarded)) || fail "none of the program's ${#objects[@]} objects calls the stack protector"
  echo "static, position independent, bound at start; the stack protector in $guarded of ${#objects[@]} objects"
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
