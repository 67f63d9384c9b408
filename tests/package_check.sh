#!/usr/bin/env bash
# Checks a package as a user meets it.
#   tests/package_check.sh [BUILD]            the Debian package in BUILD
#     (default build-package), of whichever architecture: lintian finds no
#     error, warning or info tag, the manual page is lint-clean, the program is
#     /usr/games/tovamir, stripped, hardened, built for the package's
#     architecture, asks no more of the C library than the package's Depends
#     and the README's glibc 2.34, and unpacked it runs a menu pass (a
#     cross-built one through the kernel's binfmt handler for qemu). The
#     desktop entry is valid and starts the program in a terminal from the
#     Game and Education menus, with its icon in the hicolor sizes, each the
#     drawing's own rendering; the sizes of the amd64 package and of the
#     Windows program are the README's. The README for players and teachers is
#     installed in place of the developers' and names /usr/games/tovamir
#     wherever it speaks of root. The manual pages, read through man as a
#     user reads them (a scratch cache, the machine's left alone): the
#     English one, man6/tovamir.6, in plain ASCII, the same in the POSIX and
#     a UTF-8 locale, with every message's English meaning; the zh_CN one
#     with every Chinese text of the program beside its meaning; no warning;
#     and each reader still gets their own after a read in another locale
#     filled the cache. The install line of the README and the manual page
#     names the package and apt-get takes it.
#   tests/package_check.sh --windows [BUILD]  the Windows ZIP in BUILD
#     (default build-package-windows): exactly a folder with tovamir.exe and
#     README.txt, the program stripped, the README in UTF-8 with a byte-order
#     mark and CR LF line ends, where a lab puts the board on its first
#     screen, every message beside its meaning and no Chinese text but the
#     program's; the unpacked program draws the GBK menu and quits under Wine.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/.." && pwd)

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
  head -c $((16#$offset + 16#$size)) "$1" | tail -c $((16#$size)) | chinese_runs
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
  [[ $(key Icon) == tovamir ]] || fail "the desktop entry's icon is '$(key Icon)', not tovamir"
  check_icons "$root"
  echo "desktop entry: valid, Terminal=true, Categories=$(key Categories), Icon=tovamir"
}

# The icon in the hicolor theme: the drawing, and the sizes docs/icons.sh
# makes (48x48, the theme's own, among them), each of its folder's size and
# what the drawing renders at it.
check_icons() {
  local theme=$1/usr/share/icons/hicolor png size installed expected
  [[ -f $theme/scalable/apps/tovamir.svg ]] || fail "no hicolor/scalable/apps/tovamir.svg"
  installed=$(cd "$theme" && find . -name '*.png' | sed 's|^\./||' | LC_ALL=C sort)
  expected=$(cd "$source_root/docs/icons" && ls | sed 's|\(.*\)\.png$|\1/apps/tovamir.png|' | LC_ALL=C sort)
  [[ $installed == "$expected" ]] || fail "the icons are $(tr '\n' ' ' <<<"$installed"), expected $(tr '\n' ' ' <<<"$expected")"
  grep -qx '48x48/apps/tovamir.png' <<<"$installed" || fail "no 48x48 icon"
  while read -r png; do
    size=${png%%/*}
    [[ $(file -b "$theme/$png") == "PNG image data, ${size/x/ x }, "* ]] || fail "$png is $(file -b "$theme/$png")"
    rsvg-convert -w "${size%x*}" -h "${size#*x}" -o "$scratch/icon.png" "$theme/scalable/apps/tovamir.svg"
    cmp -s "$scratch/icon.png" "$theme/$png" || fail "$png is not the drawing's rendering at $size"
  done <<<"$installed"
  echo "icons: $(tr '\n' ' ' <<<"$installed" | sed 's|/apps/tovamir.png||g')and scalable, rendered from the drawing"
  # The Windows icon too is made of them.
  "$source_root/docs/icons.sh" --check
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

# man as a reader meets it: `man tovamir` with LANG=LOCALE over the package's
# manual pages, formatted COLUMNS wide, the formatted copies kept in the cache
# folder CACHE (as the machine's are in /var/cache/man, which is left alone),
# the warnings in WARNINGS. man keeps a formatted copy only at 80 columns, and
# only in a cat folder that exists.
man_as() {
  local locale=$1 columns=$2 cache=$3 warnings=$4
  [[ -f $cache/man.conf ]] || { mkdir -p "$cache" && printf 'MANDB_MAP %s %s\n' "$man_root" "$cache" >"$cache/man.conf"; }
  env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LOCPATH="$scratch/locales" LANG="$locale" MANPATH="$man_root" \
    MANWIDTH="$columns" MANPAGER=cat PAGER=cat man --warnings -C "$cache/man.conf" tovamir 2>"$warnings"
}

# The page that LOCALE's reader gets, all on one line, wide enough that nothing wraps.
page_in() {
  man_as "$1" 1000 "$scratch/uncached" "$2" | tr -s ' \t\n' ' '
}

# The manual pages: man6/tovamir.6 in English and plain ASCII, each message by
# its English meaning, the same in the POSIX and a UTF-8 locale;
# zh_CN/man6/tovamir.6 with each Chinese text of the program beside its English
# meaning; no warning from either.
check_manual() {
  local root=$1 program_runs=$2 english=$1/usr/share/man/man6/tovamir.6.gz chinese_page=$1/usr/share/man/zh_CN/man6/tovamir.6.gz
  local source=$scratch/tovamir.zh_CN.6 plain utf8 zh chinese english_text glossed locale
  man_root=$root/usr/share/man
  [[ -f $english ]] || fail "no manual page in section 6"
  [[ -f $chinese_page ]] || fail "no zh_CN manual page in section 6"
  ! zcat "$english" | LC_ALL=C grep -q '[^[:print:][:space:]]' || fail "man6/tovamir.6 is not plain ASCII"
  # The machine may lack the Chinese locale: one of its own, as a reader has it installed.
  mkdir -p "$scratch/locales"
  localedef -i zh_CN -f UTF-8 "$scratch/locales/zh_CN.UTF-8" || fail "cannot make the zh_CN.UTF-8 locale (package locales)"
  for locale in C C.UTF-8 zh_CN.UTF-8; do
    page_in "$locale" "$scratch/warnings" >"$scratch/page.$locale"
    [[ ! -s $scratch/warnings ]] || fail "man in $locale warns: $(head -5 "$scratch/warnings")"
  done
  plain=$(<"$scratch/page.C") utf8=$(<"$scratch/page.C.UTF-8") zh=$(<"$scratch/page.zh_CN.UTF-8")
  ! LC_ALL=C grep -q '[^ -~]' <<<"$plain" || fail "man in the POSIX locale shows bytes outside ASCII"
  [[ $utf8 == "$plain" ]] || fail "the English page reads otherwise in C.UTF-8 than in the POSIX locale"
  zcat "$chinese_page" >"$source"
  glossed=$(glossed_texts "$source")
  [[ -n $glossed ]] || fail "the manual page glosses no Chinese text"
  while IFS=$'\t' read -r chinese english_text; do
    [[ $plain == *" $english_text "* ]] || fail "the English page does not show '$english_text'"
    [[ $zh == *" $chinese ($english_text) "* ]] || fail "the zh_CN page does not show '$chinese ($english_text)'"
  done <<<"$glossed"
  # Every Chinese text of the program is glossed, and the pages have no other.
  local missing
  missing=$(LC_ALL=C comm -13 <(cut -f1 <<<"$glossed" | chinese_runs) <(printf '%s\n' "$program_runs"))
  [[ -z $missing ]] || fail "the manual page does not gloss: $missing"
  only_program_texts "$source" "$program_runs"
  echo "manual pages: $(wc -l <<<"$glossed") Chinese texts glossed, the English page ASCII in C and C.UTF-8"
  check_manual_cache
}

# Each reader gets the page for their locale after a reader in another locale
# had man keep a formatted copy (80 columns wide, as man keeps one): in a
# fresh cache, a read in the first locale of each pair, then the second's
# shows what the second's shows with no cache at all.
check_manual_cache() {
  local pair first second cache got expected
  mkdir -p "$scratch/bare"
  for pair in "C zh_CN.UTF-8" "zh_CN.UTF-8 C" "C.UTF-8 C"; do
    read -r first second <<<"$pair"
    cache=$scratch/cache.$first.$second
    mkdir -p "$cache/cat6" "$cache/zh_CN/cat6"
    man_as "$first" 80 "$cache" /dev/null >/dev/null
    [[ -n $(find "$cache" -path '*/cat6/tovamir.6*') ]] || fail "man kept no formatted copy in $first"
    got=$(man_as "$second" 80 "$cache" /dev/null)
    expected=$(man_as "$second" 80 "$scratch/bare" /dev/null)
    [[ $got == "$expected" ]] ||
      fail "after a read in $first, man in $second shows another page: $(diff <(echo "$expected") <(echo "$got") | head -6)"
  done
  echo "manual pages: each locale's own, after a read in another filled the cache"
}

# The line that the README and the manual page's FILES give to install a
# package of this architecture names exactly this package, from the project's
# folder, and apt-get takes it (simulated: nothing is installed). The package
# has no maintainer scripts, so that removing it removes all it brought.
check_install_line() {
  local deb=$1 root=$2 architecture pattern where found
  architecture=$(dpkg-deb -f "$deb" Architecture)
  for where in README.md page; do
    if [[ $where == README.md ]]; then
      found=$(cat "$source_root/README.md")
    else
      found=$(zcat "$root/usr/share/man/man6/tovamir.6.gz" | sed 's/\\-/-/g')
    fi
    pattern=$(grep -oE "\\\$\(command -v sudo\) apt-get install \./[^ ]*/tovamir_\*_$architecture\.deb" <<<"$found" | head -1 || true)
    [[ -n $pattern ]] || fail "$where gives no install line for $architecture"
    pattern=${pattern##* }
    found=$(cd "$source_root" && compgen -G "$pattern") || fail "$where's $pattern matches no package"
    [[ $(cd "$source_root" && realpath "$found") == "$(realpath "$deb")" ]] ||
      fail "$where's $pattern matches $found, not $deb"
  done
  if [[ $architecture == "$(dpkg --print-architecture)" ]]; then
    # The pattern unquoted, expanded as the reader's shell expands it.
    # shellcheck disable=SC2086
    found=$(cd "$source_root" && apt-get install -s $pattern 2>&1) || fail "apt-get install -s $pattern: $found"
    grep -q "^Inst tovamir " <<<"$found" || fail "apt-get install -s $pattern would not install tovamir: $found"
  fi
  [[ -z $(dpkg-deb --ctrl-tarfile "$deb" | tar t | grep -vxE '\./|\./(control|md5sums)') ]] ||
    fail "the package has maintainer scripts or conffiles: $(dpkg-deb --ctrl-tarfile "$deb" | tar t | tr '\n' ' ')"
  grep -qF "apt-get install ./tovamir_*_amd64.deb (or _arm64," "$root/usr/share/doc/tovamir/README" &&
    grep -qF "apt-get purge tovamir" "$root/usr/share/doc/tovamir/README" ||
    fail "the README for players and teachers does not say how to install and remove the package"
  echo "install line: $pattern in README.md and the manual page; the players' README's line"
}

check_deb() {
  local build=$1 deb root output menus
  deb=$(ls "$build"/tovamir_*.deb)
  echo "== lintian $deb"
  local answered
  answered=$(answered_tags "$deb")
  lintian --fail-on error,warning,info --display-info ${answered:+--suppress-tags "$answered"} "$deb"
  [[ -z $answered ]] || echo "lintian: $answered left out, as the README explains"
  echo "== mandoc -Tlint"
  mandoc -Tlint -W warning "$build/tovamir.6" "$build/zh_CN/tovamir.6"
  echo "== contents"
  root=$scratch/root
  dpkg-deb -x "$deb" "$root"
  [[ -f $root/usr/games/tovamir && ! -L $root/usr/games/tovamir && -x $root/usr/games/tovamir ]] ||
    fail "the program is not /usr/games/tovamir"
  [[ ! -e $root/usr/bin ]] || fail "the package has /usr/bin"
  [[ -f $root/usr/share/man/man6/tovamir.6.gz ]] || fail "no manual page in section 6"
  ! readelf -S "$root/usr/games/tovamir" | grep -Eq '\.(symtab|debug)' || fail "the program is not stripped"
  check_architecture "$deb" "$root/usr/games/tovamir"
  [[ $(dpkg-deb -f "$deb" Architecture) != arm64 ]] || check_pages "$root/usr/games/tovamir"
  check_glibc "$deb" "$root/usr/games/tovamir"
  check_hardening "$build" "$root/usr/games/tovamir"
  local installed program padding
  installed=$(dpkg-deb -f "$deb" Installed-Size)
  program=$(stat -c %s "$root/usr/games/tovamir")
  padding=$(page_padding "$root/usr/games/tovamir")
  echo "Installed-Size: $installed KiB; program $program bytes, $padding of them padding between its segments"
  # The bounds the README states, on what the package holds besides that
  # padding. dpkg counts 4 KiB for each folder: the icon's fourteen cost 56, the
  # zh_CN manual page's two 8.
  ((installed - padding / 1024 <= 200)) || fail "Installed-Size is $installed KiB, $((padding / 1024)) KiB of it padding"
  ((program - padding < 64 * 1024)) || fail "the program is $program bytes, $padding of them padding"
  [[ $(dpkg-deb -f "$deb" Architecture) != amd64 ]] || check_readme_sizes "$program" "$installed"
  local runs
  runs=$(program_runs "$root/usr/games/tovamir")
  [[ -n $runs ]] || fail "no Chinese text found in the program"
  echo "== desktop entry"
  check_desktop "$root"
  echo "== README"
  check_readme "$root" "$runs"
  echo "== manual pages, in English and in Chinese, through man and its cache"
  check_manual "$root" "$runs"
  echo "== install line"
  check_install_line "$deb" "$root"
  echo "== unpacked run"
  output=$(cd "$scratch" && printf '4\n3\n' | "$root/usr/games/tovamir")
  menus=$(grep -c '请选择：' <<<"$output" || true)
  [[ $menus == 2 ]] || fail "expected two menus, got: $output"
  echo "package: lintian clean, manual page clean, /usr/games/tovamir stripped, hardened and runs"
}

# The amd64 package's sizes as the README gives them: "N bytes and an
# Installed-Size of N KiB as built on Debian 12".
check_readme_sizes() {
  local program=$1 installed=$2 stated
  stated=$(tr '\n' ' ' <"$source_root/README.md" | grep -oP '[0-9,]+ bytes and an Installed-Size of [0-9]+ KiB as built' | tr -d ,)
  [[ $stated == "$program bytes and an Installed-Size of $installed KiB as built" ]] ||
    fail "the README says '${stated:-nothing}'; measured: $program bytes and an Installed-Size of $installed KiB"
  echo "README: the program's $program bytes and the Installed-Size of $installed KiB"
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

# The lintian tag that the README answers for the package DEB, if any: a
# static position-independent program (the ARMv6 one) has the ELF type of a
# shared library and names none, which lintian takes for a shared library
# without its prerequisites.
answered_tags() {
  dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/games/tovamir >"$scratch/answered"
  if is_static "$scratch/answered"; then echo shared-library-lacks-prerequisites; fi
}

# The bytes of zeros in PROGRAM between the end of each LOAD segment and the
# start of the next, which only their alignment puts there: with 64 KiB pages
# (arm64) up to 64 KiB of the file holds nothing.
page_padding() {
  local program=$1 offset size end=-1 gap padding=0
  while read -r offset size; do
    offset=$((offset)) size=$((size))
    if ((end >= 0 && offset > end)); then
      gap=$((offset - end))
      [[ -z $(tail -c +$((end + 1)) "$program" | head -c "$gap" | tr -d '\0') ]] ||
        fail "the $gap bytes before the LOAD segment at offset $offset are not padding"
      padding=$((padding + gap))
    fi
    end=$((offset + size))
  done < <(readelf -lW "$program" | awk '$1 == "LOAD" { print $2, $5 }')
  echo "$padding"
}

# Every LOAD segment of an arm64 program aligned for 64 KiB pages, its file
# offset and its address equal modulo 64 KiB, as Debian links them: a kernel
# with 64 KiB pages (some arm64 distributions and servers use them) cannot
# map a program laid out for smaller pages.
check_pages() {
  local program=$1 page=$((64 * 1024)) type offset address align rest segments=0
  while read -r type offset _ address _ _ rest; do
    [[ $type == LOAD ]] || continue
    align=${rest##* }
    ((align >= page)) || fail "a LOAD segment at offset $offset is aligned to $align, below 64 KiB"
    (((offset - address) % page == 0)) ||
      fail "a LOAD segment at offset $offset has address $address, not equal modulo 64 KiB"
    ((++segments))
  done < <(readelf -lW "$program" | awk '$1 == "LOAD"')
  ((segments)) || fail "no LOAD segment in $program"
  echo "pages: $segments LOAD segments aligned for 64 KiB pages"
}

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

# The texts of the Windows PROGRAM: the Chinese runs of its read-only data,
# which holds them in GBK, cut out where objdump says it lies: each string
# between NULs that is all ASCII and GBK pairs. (A few byte pairs of its tables
# pass for Chinese too: they only widen what a text may be.)
exe_runs() {
  local offset size
  read -r size offset < <(x86_64-w64-mingw32-objdump -h "$1" | awk '$2 == ".rdata" { print $3, $6 }')
  [[ -n $offset && -n $size ]] || fail "no .rdata in $1"
  head -c $((16#$offset + 16#$size)) "$1" | tail -c $((16#$size)) | tr '\0' '\n' |
    { LC_ALL=C grep -aP '^(?:[\t\r\x20-\x7e]|[\x81-\xfe][\x40-\x7e\x80-\xfe])+$' || true; } |
    { iconv -c -f GBK -t UTF-8 2>/dev/null || true; } | chinese_runs
}

# README.txt as Notepad shows it: UTF-8 with a byte-order mark, CR LF line
# ends. Its first screen says where a lab puts the board; it says to extract
# the zip, how to save a board edited by hand, and the font; it lists every
# message of the program beside its English meaning, as the manual page's
# source pairs them, and has no Chinese text but the program's.
check_windows_readme() {
  local readme=$1 exe=$2 text first_screen runs glossed chinese english missing word
  [[ $(head -c 3 "$readme" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "README.txt does not start with a UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "README.txt is not UTF-8"
  ! LC_ALL=C grep -q $'[\x01-\x08\x0b\x0c\x0e-\x1f\x7f]' "$readme" || fail "README.txt holds control characters"
  [[ $(grep -c $'\r$' "$readme") == $(wc -l <"$readme") && -z $(tail -c 1 "$readme") ]] ||
    fail "README.txt does not end every line with CR LF"
  text=$(tr -d '\r' <"$readme" | tail -c +4)
  first_screen=$(head -n 35 <<<"$text" | tr -s ' \t\n' ' ')
  for word in 'Start in' 'setx TOVAMIR_BOARD' ' /M' 'System Properties' '.cmd' 'set TOVAMIR_BOARD=' 'never sees it' 'Extract'; do
    [[ $first_screen == *"$word"* ]] || fail "README.txt's first screen does not say '$word'"
  done
  for word in ranking.txt font 'saved as ANSI (GBK' 'not as UTF-8' 'attrib +r' 'attrib +h' 'does not share it for writing'; do
    [[ $(tr -s ' \t\n' ' ' <<<"$text") == *"$word"* ]] || fail "README.txt does not say '$word'"
  done
  runs=$(exe_runs "$exe")
  [[ -n $runs ]] || fail "no Chinese text found in tovamir.exe"
  printf '%s\n' "$text" >"$scratch/README.txt"
  only_program_texts "$scratch/README.txt" "$runs"
  glossed=$(glossed_texts "$source_root/docs/tovamir.6.in")
  text=$(tr -s ' \t\n' ' ' <<<"$text")
  while IFS=$'\t' read -r chinese english; do
    [[ $text == *" $chinese ($english) "* ]] || fail "README.txt does not list '$chinese ($english)'"
  done <<<"$glossed"
  # The texts the manual page pairs (every one of the program's, as the Debian
  # package's check shows) are the Windows program's too.
  missing=$(LC_ALL=C comm -23 <(cut -f1 <<<"$glossed" | chinese_runs) <(printf '%s\n' "$runs"))
  [[ -z $missing ]] || fail "tovamir.exe does not show what README.txt lists: $missing"
  echo "README.txt: UTF-8 with a byte-order mark, CR LF, the lab's board first, $(wc -l <<<"$glossed") messages"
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
  check_windows_readme "$readme" "$exe"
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
  # The size the README gives: "`tovamir.exe` (N bytes as built here".
  local stated
  stated=$(tr '\n' ' ' <"$source_root/README.md" | grep -oP '`tovamir\.exe` \(\K[0-9,]+(?= bytes as built here)' | tr -d ,)
  [[ $stated == "$size" ]] || fail "the README says tovamir.exe is ${stated:-no number of} bytes; measured: $size"
  echo "package: $name.zip holds a stripped tovamir.exe that runs under Wine and a CR LF README"
}

if [[ ${1:-} == --windows ]]; then
  check_zip "${2:-build-package-windows}"
else
  check_deb "${1:-build-package}"
fi
