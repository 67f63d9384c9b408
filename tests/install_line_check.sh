#!/usr/bin/env bash
# Checks that each install line read from standard input (one command a line,
# as the README and `make test` without GoogleTest print them) works in a root
# shell that has no sudo, as on a minimal Debian or in a container, and for a
# user with sudo: in the first, apt-get is run itself; in the second, through
# sudo. Stand-ins for apt-get and sudo on an otherwise empty PATH record how
# they were called, so nothing is installed.
#   { grep ... README.md; ...; } | tests/install_line_check.sh
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install line check: $*" >&2; exit 1; }

mkdir "$scratch/root" "$scratch/user"
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho %s "$@" >>"$CALLS"\n' "$tool" >"$scratch/user/$tool"
  chmod +x "$scratch/user/$tool"
done
cp "$scratch/user/apt-get" "$scratch/root/apt-get"
bash=$(command -v bash)

# What LINE runs when the shell's PATH is DIR: the calls, one a line.
calls() {
  local line=$1 dir=$2
  : >"$scratch/calls"
  env -i PATH="$dir" CALLS="$scratch/calls" "$bash" --norc -c "$line" || fail "'$line' failed with PATH=$dir"
  cat "$scratch/calls"
}

checked=0
while IFS= read -r line; do
  [[ -n $line ]] || continue
  packages=${line##*apt-get install }
  [[ $packages != "$line" && -n $packages ]] || fail "not an apt-get install line: '$line'"
  as_root=$(calls "$line" "$scratch/root")
  [[ $as_root == "apt-get install $packages" ]] ||
    fail "'$line' in a root shell without sudo ran: ${as_root:-nothing}"
  as_user=$(calls "$line" "$scratch/user")
  [[ $as_user == "sudo apt-get install $packages" ]] ||
    fail "'$line' for a user with sudo ran: ${as_user:-nothing}"
  echo "works as root and with sudo: $line"
  checked=$((checked + 1))
done
((checked > 0)) || fail "no install line given"
