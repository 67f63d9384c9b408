#!/usr/bin/env bash
# tests/qemu_binfmt.sh ARCH (aarch64, arm): makes the kernel run ARCH's
# programs under qemu-user-static, so that the cross-built tests can start the
# program, and commands that start it in turn, as on the board itself. Needs
# root, once per boot; on a system whose qemu-user-static registered the
# handler at boot, nothing to do. The static qemu leaves LD_PRELOAD, and so
# the fault shim, to the program it runs.
set -euo pipefail
arch=$1
handlers=/proc/sys/fs/binfmt_misc
[[ -e $handlers/qemu-$arch ]] && exit 0
if ((EUID != 0)); then
  echo "the $arch tests need qemu-user-static registered with binfmt_misc: run as root once" >&2
  exit 1
fi
[[ -e $handlers/register ]] || mount -t binfmt_misc binfmt_misc "$handlers"
cat "/usr/lib/binfmt.d/qemu-$arch.conf" >"$handlers/register"
