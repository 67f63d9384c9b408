#!/usr/bin/env bash
# Prints why each test of the last CTest run in BUILD was skipped, one line a
# test, as GoogleTest gave the reason: CTest itself names them only.
#   tests/skip_reasons.sh BUILD
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '
  /^\[ RUN      \] / { name = $4; reason = ""; skipping = 0; next }
  / Skipped$/ { skipping = 1; next }
  skipping && /^\[  SKIPPED \] / { printf "skipped %s: %s\n", name, reason; skipping = 0; next }
  skipping { reason = reason (reason == "" ? "" : " ") $0 }
' "$log"
