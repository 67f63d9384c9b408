#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: lintian finds no error,
# the manual page is lint-clean, and the unpacked program runs a menu pass.
set -euo pipefail
build=${1:-build-package}
deb=$(ls "$build"/tovamir_*_amd64.deb)
echo "== lintian $deb"
lintian --fail-on error "$deb"
echo "== mandoc -Tlint"
mandoc -Tlint -W warning "$build/tovamir.6"
echo "== unpacked run"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
cd "$root"
output=$(printf '4\n3\n' | "$root/usr/bin/tovamir")
menus=$(grep -c '请选择：' <<<"$output" || true)
[[ $menus == 2 ]] || { echo "expected two menus, got: $output"; exit 1; }
[[ -L $root/usr/games/tovamir && -f $root/usr/share/man/man6/tovamir.6.gz ]]
echo "package: lintian clean, manual page clean, unpacked program runs"
